/*
 * Builds the modal sheet that asks before a copy overwrites a component in the target project, and
 * sends every way of answering it to the two callbacks given at construction. The constructor
 * stacks a title row, the item's name, provider and category, the source and target projects, a
 * red warning box and a Cancel/Overwrite row. Overwrite calls the confirm callback. Cancel, Escape
 * (through reject) and the window's close button call the cancel callback. None of these paths
 * closes the dialog, so whoever receives the answer must close it. categoryIcon pairs a category's
 * symbol name with its colour name.
 */
#include "ui/preferences/projects/overwrite_confirmation_view.h"

#include "library/library_entry_row.h"
#include "ui/preferences/projects/projects_tab_style.h"
#include "ui/style/symbol_icons.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

using namespace ProjectsTabStyle;
using Tone = ToneLabel::Tone;
using Weight = ResultStyle::Weight;

namespace {

// The red-tinted box that says what overwriting means.
class WarningBox : public QWidget {
public:
    // The icon is aligned to the top so it stays beside the first line once the texts wrap; the
    // text column takes stretch 1, so the wrapped lines get all the width the icon leaves.
    explicit WarningBox(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(8);
        layout->addWidget(
            new SymbolLabel(QStringLiteral("exclamationmark.circle.fill"), 15, QStringLiteral("red"), this), 0,
            Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        ToneLabel *warning = label(QStringLiteral("This will overwrite the existing component in the target project."),
                                   kSubheadline, Tone::primary, this, Weight::medium);
        warning->setWordWrap(true);
        ToneLabel *detail = label(QStringLiteral("The existing version will be moved to Trash and cannot be recovered "
                                                 "unless restored from Trash."),
                                  kCaption, Tone::secondary, this);
        detail->setWordWrap(true);
        texts->addWidget(warning);
        texts->addWidget(detail);
        layout->addLayout(texts, 1);
    }

protected:
    // A plain QWidget paints no background of its own, so the red tint is drawn here on every
    // paint, behind the two labels.
    void paintEvent(QPaintEvent *) override { paintTintedPanel(this, QStringLiteral("red"), 0.08, 8); }
};

// "Provider:" and its value, or "Source:" with its arrow and the project's name.
QHBoxLayout *pair(QWidget *parent, const QString &symbol, const QString &title, const QString &value)
{
    // An empty symbol leaves the row without an icon, as in the Provider and Category rows; the
    // trailing stretch keeps title and value packed to the left at the label spacing.
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    if (!symbol.isEmpty()) {
        row->addWidget(new SymbolLabel(symbol, kCaption, QStringLiteral("secondary"), parent));
    }
    row->addWidget(label(title, kSubheadline, Tone::secondary, parent));
    row->addWidget(label(value, kBody, Tone::primary, parent, Weight::medium));
    row->addStretch();
    return row;
}

} // namespace

// Builds the pair from the category's symbol name and colour name, so callers can compare a
// category's look with the struct's defaulted ==, which checks both strings.
OverwriteConfirmationView::CategoryIcon OverwriteConfirmationView::categoryIcon(ToolCategory category)
{
    return {categorySymbolName(category), categoryColorName(category)};
}

// The callbacks are moved into members and only reached through this, so the button lambdas stay
// valid for the dialog's whole life.
OverwriteConfirmationView::OverwriteConfirmationView(const LibraryManagementItem &item, const QString &sourceProject,
                                                     const QString &targetProject, std::function<void()> onConfirm,
                                                     std::function<void()> onCancel, QWidget *parent)
    : QDialog(parent), m_onConfirm(std::move(onConfirm)), m_onCancel(std::move(onCancel))
{
    setWindowTitle(QStringLiteral("Overwrite Existing"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);

    // The rows set their own spacing: a nested layout would take the column's none.
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(
        new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), kTitle2, QStringLiteral("orange"), this));
    title->addWidget(label(QStringLiteral("Overwrite Existing"), kTitle2, Tone::primary, this, Weight::semibold));
    title->addStretch();
    layout->addLayout(title);
    layout->addSpacing(8);
    layout->addWidget(new DividerLine(this));
    layout->addSpacing(16);

    auto *body = new QVBoxLayout;
    body->setSpacing(16);
    auto *itemBlock = new QVBoxLayout;
    itemBlock->setSpacing(8);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    // The tile is kept in a member so categorySymbol() can return the same widget that the name
    // row shows.
    m_categorySymbol = SymbolLabel::categoryTile(item.matchKey.category, this);
    nameRow->addWidget(m_categorySymbol);
    nameRow->addWidget(label(item.matchKey.normalizedName, kHeadline, Tone::primary, this, Weight::semibold));
    nameRow->addStretch();
    itemBlock->addLayout(nameRow);
    itemBlock->addLayout(pair(this, {}, QStringLiteral("Provider:"), item.matchKey.providerID));
    itemBlock->addLayout(pair(this, {}, QStringLiteral("Category:"), displayName(item.matchKey.category)));
    body->addLayout(itemBlock);
    body->addWidget(new DividerLine(this));
    auto *route = new QVBoxLayout;
    route->setSpacing(8);
    route->addLayout(pair(this, QStringLiteral("arrow.right"), QStringLiteral("Source:"), sourceProject));
    route->addLayout(pair(this, QStringLiteral("arrow.down"), QStringLiteral("Target:"), targetProject));
    body->addLayout(route);
    body->addWidget(new DividerLine(this));
    body->addWidget(new WarningBox(this));
    layout->addLayout(body);
    layout->addSpacing(16);
    layout->addStretch();
    layout->addWidget(new DividerLine(this));
    layout->addSpacing(8);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // With autoDefault off, focusing Cancel never makes it the default button, so Return keeps
    // answering Overwrite.
    m_cancel->setAutoDefault(false);
    m_overwrite = new QPushButton(QStringLiteral("Overwrite"), this);
    makeProminent(m_overwrite, SystemColors::named(QStringLiteral("orange")));
    // Neither click accepts nor rejects the dialog; each only runs its callback, and the sheet
    // stays open until its presenter removes it.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_onCancel(); });
    connect(m_overwrite, &QPushButton::clicked, this, [this] { m_onConfirm(); });
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_overwrite);
    layout->addLayout(buttons);
    // The fixed frame, taller when this desktop's fonts need more room than the wrapped warning leaves.
    setFixedSize(kWidth, std::max(kHeight, layout->heightForWidth(kWidth)));
}

void OverwriteConfirmationView::reject()
{
    // Escape answers "Cancel"; the presenter decides when the sheet goes.
    m_onCancel();
}

void OverwriteConfirmationView::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open, so the close button only reports Cancel, the same
    // as Escape does through reject.
    event->ignore();
    m_onCancel();
}

} // namespace mivolk
