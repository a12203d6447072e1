/*
 * Builds the "Remove Project Source" sheet for one library entry: a header, the entry's name,
 * provider and category, a Trash block when there is a project source, an optional warning and the
 * Cancel and Remove buttons. The SourceRemovalConfirmation built once in the constructor decides
 * which blocks exist, whether Remove is enabled and how tall the sheet is. Buttons and keys both
 * lead to confirm() and cancel(), which pass the result to the caller's callbacks through
 * callPresenter; the view never closes itself or removes anything. Widgets for blocks that were
 * not built stay null, and the getters report that.
 */
#include "ui/library/source_removal_view.h"

#include "config/tool_model.h"
#include "ui/components/elided_label.h"
#include "ui/components/plain_text.h"
#include "ui/library/library_sheet.h"
#include "ui/pickers/picker_keys.h"
#include "ui/pickers/picker_style.h"
#include "ui/preferences/projects/projects_tab_style.h"
#include "ui/style/symbol_icons.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {

using Text = PickerStyle::Text;
using Tone = PickerStyle::Tone;

// Changes only the weight of the label's current font, so the size and family set by
// PickerStyle::label stay. It returns the same label so a creation call can be wrapped inline.
QLabel *weighted(QLabel *label, QFont::Weight weight)
{
    QFont font = label->font();
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

// A tinted box: the symbol at the top left of the text, on the colour at 10 %.
QFrame *warningBox(const QString &symbol, const QColor &color, QLabel *text, QWidget *parent)
{
    // The object name scopes the "#warningBox" selector to this frame, so the tinted fill and
    // rounded corners are not passed down to the symbol and text inside it.
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("warningBox"));
    QColor fill = color;
    fill.setAlphaF(0.1);
    // HexArgb keeps the 10 % alpha in the colour name; the plain hex form would drop it and paint
    // the fill fully opaque.
    box->setStyleSheet(
        QStringLiteral("#warningBox { background: %1; border-radius: 8px; }").arg(fill.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    // Top alignment keeps the symbol level with the first line when the text wraps to several
    // lines.
    row->addWidget(PickerStyle::symbol(symbol, 14, color, box), 0, Qt::AlignTop);
    // The text label was created with another parent, so it is moved into the box; stretch 1 then
    // gives it all the width the symbol leaves.
    text->setParent(box);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return box;
}

} // namespace

// m_confirmation is the first member and is initialised first, so makeWarning(), canRemove() and
// height() can read it later in the body.
SourceRemovalView::SourceRemovalView(const LibraryManagementItem &item,
                                     std::function<void(const LibraryManagementSource &)> onConfirm,
                                     std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent), m_confirmation(SourceRemovalConfirmation::of(item)), m_onConfirm(std::move(onConfirm)),
      m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("SourceRemovalView"));
    // The fixed width is also the width the height calculation at the end of the constructor
    // assumes.
    setFixedWidth(SourceRemovalConfirmation::kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);

    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(8);
    // The same red is used for the header symbol and for the Remove button's text.
    const QColor red = SystemColors::named(QStringLiteral("red"));
    headerRow->addWidget(PickerStyle::symbol(QStringLiteral("trash"), 20, red, this));
    // At large fonts the title is wider than the sheet: it takes a second line rather than lose its end.
    QLabel *title = weighted(PickerStyle::label(SourceRemovalConfirmation::title, Text::title2, Tone::primary, this),
                             QFont::DemiBold);
    title->setWordWrap(true);
    headerRow->addWidget(title, 1);
    layout->addLayout(headerRow);
    layout->addSpacing(8);
    layout->addWidget(PickerStyle::divider(this));
    layout->addSpacing(16);

    auto *details = new QVBoxLayout;
    details->setSpacing(16);
    auto *entry = new QVBoxLayout;
    entry->setSpacing(8);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    m_categoryTile = SymbolLabel::categoryTile(item.matchKey.category, this);
    nameRow->addWidget(m_categoryTile);
    nameRow->addWidget(PickerStyle::label(item.matchKey.normalizedName, Text::headline, Tone::primary, this), 1);
    entry->addLayout(nameRow);
    // Adds a "name: value" row to the entry column: the name is secondary and the value is
    // primary, medium weight, stretched to the remaining width.
    const auto field = [this, entry](const QString &name, const QString &value) {
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(PickerStyle::label(name, Text::subheadline, Tone::secondary, this));
        row->addWidget(weighted(PickerStyle::label(value, Text::body, Tone::primary, this), QFont::Medium), 1);
        entry->addLayout(row);
    };
    field(QStringLiteral("Provider:"), item.matchKey.providerID);
    field(QStringLiteral("Category:"), displayName(item.matchKey.category));
    details->addLayout(entry);
    details->addWidget(PickerStyle::divider(this));

    // The Trash block is built only when the confirmation has a project source; otherwise
    // m_trashBlock and m_path stay null and showsTrashBlock() returns false.
    if (const auto &source = m_confirmation.projectSource) {
        m_trashBlock = new QWidget(this);
        auto *trash = new QVBoxLayout(m_trashBlock);
        trash->setContentsMargins(0, 0, 0, 0);
        trash->setSpacing(4);
        trash->addWidget(weighted(PickerStyle::label(QStringLiteral("Will be moved to Trash:"), Text::subheadline,
                                                     Tone::primary, m_trashBlock),
                                  QFont::Medium));
        auto *projectRow = new QHBoxLayout;
        projectRow->setSpacing(6);
        projectRow->addWidget(PickerStyle::symbol(QStringLiteral("folder"), 12,
                                                  SystemColors::named(QStringLiteral("green")), m_trashBlock));
        projectRow->addWidget(
            weighted(PickerStyle::label(source->projectDisplayName, Text::caption, Tone::primary, m_trashBlock),
                     QFont::Medium),
            1);
        trash->addLayout(projectRow);
        // The path as stored, wrapped at any character (a long name has no other break) and cut at the end of its
        // third line; the whole path is its tooltip and can be selected and copied.
        m_path = new ElidedLabel(source->sourcePath, 3, m_trashBlock);
        m_path->setObjectName(QStringLiteral("trashPath"));
        m_path->setWrap(ElidedLabel::Wrap::anywhere);
        m_path->setSelectable(true);
        m_path->setFont(PickerStyle::font(Text::caption, font()));
        m_path->setTextColor(PickerStyle::color(Tone::secondary, palette()));
        m_path->setToolTip(PlainText::toolTip(source->sourcePath));
        m_path->setAccessibleName(source->sourcePath);
        trash->addWidget(m_path);
        details->addWidget(m_trashBlock);
    }
    // makeWarning() returns null when there is no warning, so nothing is added and warningText()
    // stays empty.
    if (QWidget *warning = makeWarning()) {
        details->addWidget(warning);
    }
    layout->addLayout(details);
    layout->addSpacing(16);
    // When the fixed height is larger than the content, this stretch takes the extra space, so the
    // divider and buttons stay at the bottom.
    layout->addStretch(1);
    layout->addWidget(PickerStyle::divider(this));
    layout->addSpacing(8);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Neither button is auto-default. Return is handled by keyPressEvent, so focus moving between
    // buttons does not change which action Return triggers.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &SourceRemovalView::cancel);
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_remove->setAutoDefault(false);
    m_remove->setDefault(true);
    m_remove->setEnabled(m_confirmation.canRemove());
    // Red while it can act; a disabled "Remove" keeps the dimmed look.
    QPalette removePalette = m_remove->palette();
    // Only the Active and Inactive groups get red; the Disabled group keeps the style's dimmed
    // text.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        removePalette.setColor(group, QPalette::ButtonText, red);
    }
    m_remove->setPalette(removePalette);
    connect(m_remove, &QPushButton::clicked, this, &SourceRemovalView::confirm);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_remove);
    layout->addLayout(buttons);
    // Focus goes to Remove when it can act and to Cancel otherwise, so focusing the view never
    // lands on a disabled button.
    setFocusProxy(m_remove->isEnabled() ? m_remove : m_cancel);
    // The frame of the confirmation, taller where its wrapped texts need more room than that.
    setFixedHeight(
        std::max(m_confirmation.height(),
                 (layout->hasHeightForWidth() ? layout->totalHeightForWidth(SourceRemovalConfirmation::kWidth)
                                              : layout->totalSizeHint().height())));
}

// There are three cases: no warning gives null and leaves m_warning null; finalCopy gives a red
// box with a note under it; any other warning gives an orange box.
QWidget *SourceRemovalView::makeWarning()
{
    using Warning = SourceRemovalConfirmation::Warning;
    if (m_confirmation.warning == Warning::none) {
        return nullptr;
    }
    m_warning = PickerStyle::label(m_confirmation.warningText(), Text::caption, Tone::secondary, this);
    m_warning->setObjectName(QStringLiteral("warningText"));
    if (m_confirmation.warning != Warning::finalCopy) {
        return warningBox(QStringLiteral("exclamationmark.triangle.fill"),
                          SystemColors::named(QStringLiteral("orange")), m_warning, this);
    }
    // The finalCopy case stacks the red box and the wrapped note in one column, so the caller adds
    // a single widget either way.
    auto *column = new QWidget(this);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(warningBox(QStringLiteral("exclamationmark.triangle.fill"),
                                SystemColors::named(QStringLiteral("red")), m_warning, column));
    auto *note = PickerStyle::label(SourceRemovalConfirmation::finalCopyNote, Text::caption2, Tone::secondary, column);
    note->setObjectName(QStringLiteral("finalCopyNote"));
    note->setWordWrap(true);
    stack->addWidget(note);
    return column;
}

// Empty when makeWarning() built no label.
QString SourceRemovalView::warningText() const
{
    return m_warning ? m_warning->text() : QString();
}

void SourceRemovalView::confirm()
{
    // The Return key reaches confirm() whatever the button's enabled state, so it checks for a
    // project source itself; without one, nothing is handed back.
    if (!m_confirmation.projectSource) {
        return;
    }
    callPresenter(m_onConfirm, *m_confirmation.projectSource);
}

void SourceRemovalView::cancel()
{
    callPresenter(m_onCancel);
}

void SourceRemovalView::keyPressEvent(QKeyEvent *event)
{
    // answerPickerKey reports whether it handled the key; any other key goes to QWidget's default
    // handling.
    if (!answerPickerKey(
            *event, [this] { confirm(); }, [this] { cancel(); })) {
        QWidget::keyPressEvent(event);
    }
}

} // namespace mivolk
