/*
 * Builds the conflict sheet's content from three widgets that pass decisions upward and take new
 * state only from the model. ConflictRowView shows one conflict and, when Skip, Overwrite or Undo
 * is pressed, emits actionChosen with the conflict it last received; it never changes its own
 * look. ConflictListView keeps one row widget per on-screen conflict, places them from the scroll
 * bar's value, reuses them as the list scrolls, and forwards their signals. ConflictResolutionView
 * stacks the title, the counts, the list and the sheet buttons. It hands every choice to its
 * callbacks, and it redraws from the model's pending conflicts only when the model emits
 * conflictsChanged.
 */
#include "ui/bulkcopy/conflict_resolution_view.h"

#include "bulkcopy/bulk_copy_sheet_view_model.h"
#include "ui/bulkcopy/sheet_style.h"
#include "ui/components/elided_label.h"
#include "ui/pickers/picker_style.h"
#include "ui/style/symbol_icons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

namespace mivolk {

namespace {

using Text = PickerStyle::Text;
using Tone = PickerStyle::Tone;

// The title is what the button shows; name and hint are what a screen reader announces. The parent
// owns the button.
QPushButton *button(const QString &title, const QString &name, const QString &hint, QWidget *parent)
{
    auto *made = new QPushButton(title, parent);
    made->setAccessibleName(name);
    made->setAccessibleDescription(hint);
    return made;
}

} // namespace

ConflictRowView::ConflictRowView(QWidget *parent) : QWidget(parent)
{
    const QPalette &pal = palette();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new QHBoxLayout;
    // A one-line ElidedLabel: a long component name is cut with an ellipsis rather than widening
    // the row.
    m_name = new ElidedLabel(QString(), 1, this);
    m_name->setFont(SheetStyle::sized(font(), 14, QFont::Medium));
    // Preferred replaces ElidedLabel's default Expanding, so the name takes only its text's width
    // and the badge sits right after it; the stretch added below takes the spare room.
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    title->addWidget(m_name, 0);
    m_category = new QLabel(this);
    m_category->setTextFormat(Qt::PlainText);
    m_category->setFont(PickerStyle::font(Text::caption, font()));
    // The badge background is the accent at 15% of its alpha, written as #AARRGGBB, which Qt style
    // sheets read with alpha.
    m_category->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; padding: 2px 6px; }")
                                  .arg(SheetStyle::css(SheetStyle::accent(pal, 0.15))));
    title->addWidget(m_category, 0, Qt::AlignVCenter);
    title->addStretch(1);
    texts->addLayout(title);
    m_provider = new ElidedLabel(QString(), 1, this);
    m_provider->setFont(PickerStyle::font(Text::caption, font()));
    m_provider->setTextColor(PickerStyle::color(Tone::secondary, pal));
    texts->addWidget(m_provider);
    row->addLayout(texts, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_skip = button(QStringLiteral("Skip"), QStringLiteral("Skip"), QStringLiteral("Skip copying this file"), this);
    SheetStyle::makeBordered(m_skip, SheetStyle::ButtonSize::small);
    m_overwrite = button(QStringLiteral("Overwrite"), QStringLiteral("Overwrite"),
                         QStringLiteral("Overwrite the existing file with source version"), this);
    SheetStyle::makeProminent(m_overwrite, SheetStyle::ButtonSize::small);
    // The icon and text share one container, so setConflict shows or hides the whole status with a
    // single call.
    m_status = new QWidget(this);
    auto *status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(4);
    m_statusIcon = new QLabel(m_status);
    m_statusIcon->setFixedSize(12, 12);
    m_statusText = new QLabel(m_status);
    m_statusText->setTextFormat(Qt::PlainText);
    QFont caption = PickerStyle::font(Text::caption, font());
    caption.setWeight(QFont::Medium);
    m_statusText->setFont(caption);
    status->addWidget(m_statusIcon);
    status->addWidget(m_statusText);
    m_undo = new QPushButton(QStringLiteral("Undo"), this);
    SheetStyle::makePlain(m_undo);
    m_undo->setFont(PickerStyle::font(Text::caption, font()));
    // Appends to the sheet makePlain set rather than replacing it, so the accent colour and flat
    // look stay; only a left padding is added.
    m_undo->setStyleSheet(m_undo->styleSheet() + QStringLiteral(" QPushButton { padding-left: 4px; }"));
    actions->addWidget(m_skip);
    actions->addWidget(m_overwrite);
    actions->addWidget(m_status);
    actions->addWidget(m_undo);
    row->addLayout(actions, 0);

    // The lambdas read m_conflict when clicked, not when connected. A reused row therefore always
    // reports the conflict it currently shows. Undo reports the pending action.
    connect(m_skip, &QPushButton::clicked, this, [this] { Q_EMIT actionChosen(m_conflict, ConflictAction::skip); });
    connect(m_overwrite, &QPushButton::clicked, this,
            [this] { Q_EMIT actionChosen(m_conflict, ConflictAction::overwrite); });
    connect(m_undo, &QPushButton::clicked, this, [this] { Q_EMIT actionChosen(m_conflict, ConflictAction::pending); });
    // Fills the labels and sets every part's visibility once, so a fresh row never shows both
    // button sets.
    setConflict({});
}

// Each part's visibility is set both ways on every call. This matters because the list hands one
// row widget different conflicts as it scrolls. When pending, the icon and status text keep their
// old values but stay hidden.
void ConflictRowView::setConflict(const ResolvedCopyConflict &conflict)
{
    m_conflict = conflict;
    m_name->setText(conflict.displayName());
    m_category->setText(conflict.displayCategory());
    m_provider->setText(conflict.providerText());
    const bool pending = conflict.action == ConflictAction::pending;
    m_skip->setVisible(pending);
    m_overwrite->setVisible(pending);
    m_status->setVisible(!pending);
    m_undo->setVisible(!pending);
    if (!pending) {
        // Any decided action other than overwrite shows as "Will Skip" in the secondary colour;
        // overwrite shows in the accent.
        const bool overwrite = conflict.action == ConflictAction::overwrite;
        const QColor color = overwrite ? SheetStyle::accent(palette()) : PickerStyle::color(Tone::secondary, palette());
        m_statusIcon->setPixmap(
            SymbolIcons::pixmap(QStringLiteral("checkmark.circle.fill"), 12, color, devicePixelRatioF()));
        m_statusText->setText(overwrite ? QStringLiteral("Will Overwrite") : QStringLiteral("Will Skip"));
        PickerStyle::setTextColor(m_statusText, color);
    }
    setAccessibleName(conflict.displayName());
}

QString ConflictRowView::nameText() const
{
    return m_name->text();
}

QString ConflictRowView::categoryText() const
{
    return m_category->text();
}

QString ConflictRowView::providerText() const
{
    return m_provider->text();
}

QString ConflictRowView::statusText() const
{
    // isVisibleTo asks whether the status would show if this row were shown, so the answer is
    // right even before the row is on screen. While pending it returns empty, even though the
    // hidden label still holds its old text.
    return m_status->isVisibleTo(this) ? m_statusText->text() : QString();
}

// The row's card: a rounded rectangle of 8-pixel radius in the primary colour at 4% alpha. Child
// widgets paint over it.
void ConflictRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, PickerStyle::color(Tone::primary, palette(), 0.04));
}

ConflictListView::ConflictListView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Rows are always sized to the viewport's width, so nothing ever scrolls sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Leaves the viewport unfilled, so the sheet's background shows between and around the rows.
    viewport()->setAutoFillBackground(false);
    // One row, measured in both looks, gives every row's height.
    ConflictRowView probe;
    probe.setConflict({});
    // The pending look has two buttons and the decided look has a status and Undo. Taking the
    // larger height lets either look fit the one height every row gets. The probe has no parent
    // and is destroyed when the constructor returns.
    int height = probe.sizeHint().height();
    ResolvedCopyConflict decided;
    decided.action = ConflictAction::overwrite;
    probe.setConflict(decided);
    m_rowHeight = qMax(height, probe.sizeHint().height());
}

void ConflictListView::setConflicts(const QList<ResolvedCopyConflict> &conflicts)
{
    // The range is updated before the rows are placed. Shrinking the list clamps the scroll bar's
    // value first, and layoutRows then reads a value that fits the new content.
    m_conflicts = conflicts;
    updateScrollRange();
    layoutRows();
}

QList<ConflictRowView *> ConflictListView::visibleRows() const
{
    // layoutRows always puts the on-screen conflicts, top to bottom, into the first m_visibleCount
    // built rows; the rest are hidden.
    return m_rows.mid(0, m_visibleCount);
}

void ConflictListView::scrollToConflict(int index)
{
    // Example with a row height of 60, so a pitch of 68: index 3 gives top 16 + 3 × 68 = 220 and
    // bottom 220 + 60 + 16 = 296. Above the view, the value becomes 204, leaving the padding above
    // the row. Below it, the value becomes 296 minus the viewport height. Otherwise nothing moves.
    // The scroll bar clamps any value to its range, and the change re-places the rows through
    // scrollContentsBy.
    const int top = kPadding + index * (m_rowHeight + kSpacing);
    const int bottom = top + m_rowHeight + kPadding;
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value()) {
        bar->setValue(top - kPadding);
    } else if (bottom > bar->value() + viewport()->height()) {
        bar->setValue(bottom - viewport()->height());
    }
}

void ConflictListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutRows();
}

void ConflictListView::scrollContentsBy(int, int)
{
    // dx and dy are ignored: layoutRows reads the scroll bar's value directly.
    layoutRows(); // the rows are placed again rather than the viewport's pixels moved
}

void ConflictListView::updateScrollRange()
{
    const int count = static_cast<int>(m_conflicts.size());
    // Padding above and below, the rows, and a gap between each pair. Example: 3 rows of 60 give
    // 32 + 180 + 16 = 228; with a 200-pixel viewport the range is 0 to 28. With no conflicts the
    // content is 32 and the range is 0.
    const int content = 2 * kPadding + count * m_rowHeight + qMax(0, count - 1) * kSpacing;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, qMax(0, content - viewport()->height()));
    bar->setPageStep(viewport()->height());
    // One arrow step moves half a row pitch; one page moves a viewport height.
    bar->setSingleStep((m_rowHeight + kSpacing) / 2);
}

void ConflictListView::layoutRows()
{
    const int pitch = m_rowHeight + kSpacing;
    const int offset = verticalScrollBar()->value();
    const int height = viewport()->height();
    const int count = static_cast<int>(m_conflicts.size());
    // The first and last conflict indices whose slots reach into the view. Example: pitch 68,
    // offset 100, viewport 200 gives first = 84 / 68 = 1 and last = 284 / 68 = 4, so four rows.
    // With no conflicts, last is -1 and the count is 0.
    const int first = qBound(0, (offset - kPadding) / pitch, count);
    const int last = qMin(count - 1, (offset + height - kPadding) / pitch);
    m_visibleCount = qMax(0, last - first + 1);
    // Row widgets are only ever added, never deleted. Scrolling back to a shorter window reuses
    // them, and the extras are hidden. Each new row's signal is forwarded as the list's own.
    while (m_rows.size() < m_visibleCount) {
        auto *row = new ConflictRowView(viewport());
        connect(row, &ConflictRowView::actionChosen, this, &ConflictListView::actionChosen);
        m_rows.append(row);
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        ConflictRowView *row = m_rows.at(i);
        if (i >= m_visibleCount) {
            row->hide();
            continue;
        }
        const int index = first + i;
        row->setConflict(m_conflicts.at(index));
        // The y position is the conflict's place in the whole content minus the scroll offset. In
        // the example, index 1 sits at 16 + 68 − 100 = −16, cut off by the viewport's top edge.
        row->setGeometry(kPadding, kPadding + index * pitch - offset, viewport()->width() - 2 * kPadding, m_rowHeight);
        row->show();
    }
}

ConflictResolutionView::ConflictResolutionView(const BulkCopySheetViewModel &viewModel, Callbacks callbacks,
                                               QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_callbacks(std::move(callbacks))
{
    setFixedSize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(16, 16, 16, 16);
    titleBar->addWidget(PickerStyle::label(QStringLiteral("Resolve Conflicts"), Text::headline, Tone::primary, this));
    titleBar->addStretch(1);
    layout->addLayout(titleBar);
    layout->addWidget(PickerStyle::divider(this));

    auto *summary = new QHBoxLayout;
    summary->setContentsMargins(16, 16, 16, 16);
    m_found = PickerStyle::label(QString(), Text::subheadline, Tone::primary, this);
    m_affected = PickerStyle::label(QString(), Text::caption, Tone::secondary, this);
    summary->addWidget(m_found);
    summary->addStretch(1);
    summary->addWidget(m_affected);
    layout->addLayout(summary);
    layout->addWidget(PickerStyle::divider(this));

    m_list = new ConflictListView(this);
    // The list's decisions go only to onResolve. The rows change only after the model emits
    // conflictsChanged and refresh hands the list the new pending conflicts.
    connect(m_list, &ConflictListView::actionChosen, this,
            [this](const ResolvedCopyConflict &conflict, ConflictAction action) {
                // Copied before the call, like the button handlers below. An unset callback makes
                // the click do nothing.
                if (const auto onResolve = m_callbacks.onResolve) {
                    onResolve(conflict, action);
                }
            });
    layout->addWidget(m_list, 1);
    layout->addWidget(PickerStyle::divider(this));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 16, 16, 16);
    // Set here: a nested layout would take the column's spacing of none, and the buttons would touch.
    buttons->setSpacing(8);
    m_cancel = button(QStringLiteral("Cancel"), QStringLiteral("Cancel"),
                      QStringLiteral("Cancel conflict resolution and close dialog"), this);
    SheetStyle::makeBordered(m_cancel);
    m_skipAll = button(QStringLiteral("Skip Existing"), QStringLiteral("Skip existing files"),
                       QStringLiteral("Keep existing files and skip conflicts"), this);
    SheetStyle::makeBordered(m_skipAll);
    m_overwriteAll = button(QStringLiteral("Overwrite All"), QStringLiteral("Overwrite all files"),
                            QStringLiteral("Replace existing files with source versions"), this);
    SheetStyle::makeProminent(m_overwriteAll);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_skipAll);
    buttons->addWidget(m_overwriteAll);
    layout->addLayout(buttons);

    // Each callback may close the sheet and with it this view: the callbacks are copied before the call.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (const auto onCancel = m_callbacks.onCancel) {
            onCancel();
        }
    });
    connect(m_skipAll, &QPushButton::clicked, this, [this] {
        if (const auto onResolveAll = m_callbacks.onResolveAll) {
            onResolveAll(ConflictAction::skip);
        }
    });
    connect(m_overwriteAll, &QPushButton::clicked, this, [this] {
        if (const auto onResolveAll = m_callbacks.onResolveAll) {
            onResolveAll(ConflictAction::overwrite);
        }
    });
    // Connected before the first refresh, so no model change between the two can be missed.
    connect(&m_viewModel, &BulkCopySheetViewModel::conflictsChanged, this, &ConflictResolutionView::refresh);
    refresh();
}

// The counts' texts and the list all come from the model at the time of the call. setConflicts
// keeps the scroll position where the new range allows.
void ConflictResolutionView::refresh()
{
    m_found->setText(m_viewModel.conflictsFoundText());
    m_affected->setText(m_viewModel.targetsAffectedText());
    m_list->setConflicts(m_viewModel.pendingConflicts());
}

} // namespace mivolk
