/*
 * Builds the bulk copy sheet's widgets once, sends user input on to the view model, and redraws
 * parts of the sheet whenever the model signals a change. The constructor lays out header,
 * scrolling middle and footer, connects every toggle, tree and button signal to a model method,
 * connects each model signal to one or more refresh methods, then runs all the refreshes once.
 * Most refreshes overwrite text and state in place, while the warnings and failure lists are torn
 * down and rebuilt from the model each time. The only state the view keeps itself is which target
 * groups are open and the conflict sheet, which is created on demand and released with
 * deleteLater. The read-back accessors at the end report what is on screen rather than what the
 * model holds.
 */
#include "ui/bulkcopy/bulk_copy_sheet_view.h"

#include "bulkcopy/bulk_copy_sheet_view_model.h"
#include "ui/bulkcopy/conflict_resolution_view.h"
#include "ui/bulkcopy/filter_toggle_button.h"
#include "ui/bulkcopy/sheet_style.h"
#include "ui/components/elided_label.h"
#include "ui/launcher/results/result_style.h"
#include "ui/pickers/picker_style.h"
#include "ui/pickers/terminal_tree.h"
#include "ui/style/symbol_icons.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace mivolk {

// The small spinner of the Copy button while a copy runs.
class BusyIndicator final : public QWidget {
public:
    // Repaints every 50 ms, but only while shown: the timer is started and stopped by the show and
    // hide events, so a hidden spinner never wakes up.
    explicit BusyIndicator(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(12, 12);
        // It sits inside the Copy button, so clicks on it must reach the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_timer.setInterval(50);
        // qOverload<> selects the argument-free QWidget::update, which is overloaded and could not
        // be taken by address otherwise.
        connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }
    // Repaints at once so a colour change shows without waiting for the next tick.
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    // The spinner fills the whole fixed 12 by 12 rectangle.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ResultStyle::paintSpinner(painter, QRectF(rect()), m_color);
    }

private:
    QTimer m_timer;
    QColor m_color;
};

namespace {

using Text = PickerStyle::Text;
using Tone = PickerStyle::Tone;

// Toggles fill the grids row by row: toggle i goes to row i / 3, column i % 3, so the seventh
// toggle (i = 6) starts row 2 in column 0.
constexpr int kGridColumns = 3;

// A box in the primary colour at 4 %, clipped to a rounded rectangle.
class TintedBox final : public QWidget {
public:
    // The colour is painted as given, so the caller sets its alpha: 0.04 primary for the source
    // box and 0.08 orange for the warnings.
    TintedBox(QColor color, qreal radius, QWidget *parent) : QWidget(parent), m_color(color), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        // Fills the whole widget, so children placed inside its layout margins sit on the tint.
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    QColor m_color;
    qreal m_radius;
};

// lines is the label's line limit; the warnings pass 1000 so long messages wrap instead of being
// cut.
ElidedLabel *elided(const QString &text, const QFont &font, const QColor &color, QWidget *parent, int lines = 1)
{
    auto *label = new ElidedLabel(text, lines, parent);
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

} // namespace

// Widgets are built before any model signal is connected, and the refreshes at the end fill them,
// so the first frame already shows the model's state.
BulkCopySheetView::BulkCopySheetView(BulkCopySheetViewModel &viewModel, std::function<void()> onDismiss,
                                     QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_onDismiss(std::move(onDismiss))
{
    // The sheet is fixed at kWidth by kHeight (600 by 500); only the middle area scrolls.
    setFixedSize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(PickerStyle::divider(this));

    // Only the middle scrolls; nothing in it may widen the sheet.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A resizable scroll widget follows the viewport's width, so with the horizontal bar off the
    // content wraps or elides instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget(m_scroll);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(20, 20, 20, 20);
    sections->setSpacing(20);
    sections->addWidget(makeSourceSection());
    // makeFilterSection fills these out-parameters; they are usable only after the two calls
    // below.
    QWidget *providersGrid = nullptr;
    QWidget *categoriesGrid = nullptr;
    sections->addWidget(makeFilterSection(QStringLiteral("PROVIDERS"), m_providersSelectAll, providersGrid));
    sections->addWidget(makeFilterSection(QStringLiteral("CATEGORIES"), m_categoriesSelectAll, categoriesGrid));
    // The static_cast holds because makeFilterSection gives each grid a QGridLayout.
    auto *providerCells = static_cast<QGridLayout *>(providersGrid->layout());
    auto *categoryCells = static_cast<QGridLayout *>(categoriesGrid->layout());
    // Provider buttons are made once from the model's list at this moment; refreshFilters later
    // pairs them with the model's toggles by index.
    const QList<BulkCopyToggle> providers = m_viewModel.providerToggles();
    for (int i = 0; i < providers.size(); ++i) {
        auto *toggle = new ProviderToggleButton(providersGrid);
        // The key is copied into the lambda so each button toggles its own provider.
        const QString key = providers.at(i).key;
        connect(toggle, &QAbstractButton::clicked, this, [this, key] { m_viewModel.toggleProvider(key); });
        providerCells->addWidget(toggle, i / kGridColumns, i % kGridColumns);
        m_providerToggles.append(toggle);
    }
    // Category buttons follow kAllToolCategories' order and are paired by index with the model's
    // categoryToggles() in refreshFilters.
    for (int i = 0; i < static_cast<int>(kAllToolCategories.size()); ++i) {
        auto *toggle = new CategoryToggleButton(categoriesGrid);
        const ToolCategory category = kAllToolCategories[i];
        connect(toggle, &QAbstractButton::clicked, this, [this, category] { m_viewModel.toggleCategory(category); });
        categoryCells->addWidget(toggle, i / kGridColumns, i % kGridColumns);
        m_categoryToggles.append(toggle);
    }
    connect(m_providersSelectAll, &QPushButton::clicked, this, [this] { m_viewModel.toggleAllProviders(); });
    connect(m_categoriesSelectAll, &QPushButton::clicked, this, [this] { m_viewModel.toggleAllCategories(); });

    m_tree = new TerminalTree(TerminalTree::ListMode::growing, content);
    connect(m_tree, &TerminalTree::selectAllClicked, this, [this] { m_viewModel.selectAllTargets(); });
    connect(m_tree, &TerminalTree::searchEdited, this,
            [this](const QString &text) { m_viewModel.setSearchText(text); });
    connect(m_tree, &TerminalTree::toggleRequested, this, [this](const QUuid &id) { m_viewModel.toggleTarget(id); });
    // Expansion stays in the view: it changes m_expandedGroupIDs and redraws the tree without
    // telling the model.
    connect(m_tree, &TerminalTree::expandRequested, this, &BulkCopySheetView::setGroupExpanded);
    sections->addWidget(m_tree);

    QColor warningTint = SystemColors::named(QStringLiteral("orange"));
    warningTint.setAlphaF(0.08);
    m_warnings = new TintedBox(warningTint, 8, content);
    m_warningRows = new QVBoxLayout(m_warnings);
    m_warningRows->setContentsMargins(12, 12, 12, 12);
    m_warningRows->setSpacing(8);
    sections->addWidget(m_warnings);
    // The trailing stretch keeps the sections at the top when they are shorter than the viewport.
    sections->addStretch(1);
    m_scroll->setWidget(content);
    // Stretch factor 1 gives the scroll area all the height that the header and footer leave.
    layout->addWidget(m_scroll, 1);

    layout->addWidget(PickerStyle::divider(this));
    layout->addWidget(makeFooter());

    connect(&m_viewModel, &BulkCopySheetViewModel::sourceChanged, this, [this] {
        refreshSource();
        refreshFilters();
    });
    connect(&m_viewModel, &BulkCopySheetViewModel::selectionChanged, this, [this] {
        refreshFilters();
        refreshTargets();
    });
    connect(&m_viewModel, &BulkCopySheetViewModel::countsChanged, this, &BulkCopySheetView::refreshFilters);
    connect(&m_viewModel, &BulkCopySheetViewModel::targetGroupsChanged, this, &BulkCopySheetView::refreshTargets);
    connect(&m_viewModel, &BulkCopySheetViewModel::searchTextChanged, this,
            [this] { m_tree->setSearchText(m_viewModel.searchText()); });
    connect(&m_viewModel, &BulkCopySheetViewModel::previewsChanged, this, [this] {
        refreshTargets();
        refreshFooter();
    });
    // If the last conflict disappears while the conflict sheet is up, the sheet closes itself.
    connect(&m_viewModel, &BulkCopySheetViewModel::conflictsChanged, this, [this] {
        refreshFooter();
        if (m_showingConflicts && m_viewModel.pendingConflicts().isEmpty()) {
            setShowingConflicts(false); // the sheet has nothing left to show
        }
    });
    connect(&m_viewModel, &BulkCopySheetViewModel::warningsChanged, this, &BulkCopySheetView::refreshWarnings);
    // Execution, progress and Copy button changes all end in the same footer redraw.
    for (const auto signal : {&BulkCopySheetViewModel::executionChanged, &BulkCopySheetViewModel::progressChanged,
                              &BulkCopySheetViewModel::copyButtonChanged}) {
        connect(&m_viewModel, signal, this, &BulkCopySheetView::refreshFooter);
    }
    connect(&m_viewModel, &BulkCopySheetViewModel::lastOutcomeChanged, this, &BulkCopySheetView::refreshOutcome);
    connect(&m_viewModel, &BulkCopySheetViewModel::dismissRequested, this, &BulkCopySheetView::dismiss);

    // The same refreshes the signals trigger, run once to fill the freshly built widgets.
    refreshSource();
    refreshFilters();
    refreshTargets();
    refreshWarnings();
    refreshFooter();
    refreshOutcome();
    // The sheet opens with the cursor in the target search, where typing narrows the tree.
    m_tree->searchField()->setFocus(Qt::OtherFocusReason);
}

// The conflict sheet's parent is the window, not this view, so it would outlive the view without
// this delete; setShowingConflicts(false) nulls the pointer before its deleteLater, so nothing is
// deleted twice.
BulkCopySheetView::~BulkCopySheetView()
{
    delete m_conflictSheet;
}

QWidget *BulkCopySheetView::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->addWidget(PickerStyle::label(QStringLiteral("Copy All Components"), Text::headline, Tone::primary, header));
    row->addStretch(1);
    m_close = new QPushButton(header);
    m_close->setFlat(true);
    // Without autoDefault the close button never becomes the dialog's default, so Enter does not
    // close the sheet.
    m_close->setAutoDefault(false);
    m_close->setCursor(Qt::PointingHandCursor);
    // The border appears only on keyboard focus, in the accent colour substituted for %1;
    // otherwise the button is a bare icon.
    m_close->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px; background: transparent; }"
                                          " QPushButton:focus { border: 1px solid %1; border-radius: 4px; }")
                               .arg(SheetStyle::css(SheetStyle::accent(palette()))));
    m_close->setIcon(SymbolIcons::icon(QStringLiteral("xmark"), PickerStyle::color(Tone::primary, palette())));
    m_close->setIconSize(QSize(12, 12));
    m_close->setAccessibleName(QStringLiteral("Close Copy All Components sheet"));
    m_close->setAccessibleDescription(QStringLiteral("Closes the bulk copy sheet"));
    // The close button and the model's dismissRequested share dismiss, so both reach onDismiss the
    // same way.
    connect(m_close, &QPushButton::clicked, this, &BulkCopySheetView::dismiss);
    row->addWidget(m_close);
    return header;
}

QWidget *BulkCopySheetView::makeSourceSection()
{
    auto *section = new QWidget(this);
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(PickerStyle::label(QStringLiteral("FROM"), Text::caption, Tone::secondary, section));
    auto *box = new TintedBox(PickerStyle::color(Tone::primary, palette(), 0.04), 8, section);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->addWidget(PickerStyle::symbol(QStringLiteral("folder.fill"), 14, SheetStyle::accent(palette()), box));
    // Starts empty; refreshSource sets the text from the model.
    m_source = elided(QString(), SheetStyle::sized(font(), 14, QFont::Medium),
                      PickerStyle::color(Tone::primary, palette()), box);
    row->addWidget(m_source, 1);
    stack->addWidget(box);
    return section;
}

// Returns the section, hands back its select-all button and empty grid widget through the
// references so the constructor can fill and wire them.
QWidget *BulkCopySheetView::makeFilterSection(const QString &title, QPushButton *&selectAll, QWidget *&grid)
{
    auto *section = new QWidget(this);
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(PickerStyle::label(title, Text::caption, Tone::secondary, section));
    titleRow->addStretch(1);
    selectAll = new QPushButton(section);
    SheetStyle::makePlain(selectAll);
    selectAll->setFont(PickerStyle::font(Text::caption, font()));
    titleRow->addWidget(selectAll);
    stack->addLayout(titleRow);
    grid = new QWidget(section);
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(8);
    cells->setVerticalSpacing(8);
    // Three equal-stretch columns with a 10 px minimum split the width evenly, so a long toggle
    // label cannot widen the sheet.
    for (int column = 0; column < kGridColumns; ++column) {
        cells->setColumnStretch(column, 1);
        cells->setColumnMinimumWidth(column, 10);
    }
    stack->addWidget(grid);
    return section;
}

// Stacks, top to bottom, the conflict button, the outcome block and the Copy button; refreshFooter
// and refreshOutcome decide which are visible.
QWidget *BulkCopySheetView::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *stack = new QVBoxLayout(footer);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);

    m_conflictButton = new QPushButton(footer);
    SheetStyle::makeBordered(m_conflictButton);
    m_conflictButton->setAccessibleName(QStringLiteral("Resolve conflicts"));
    m_conflictButton->setAccessibleDescription(QStringLiteral("Tap to open conflict resolution dialog"));
    connect(m_conflictButton, &QPushButton::clicked, this, [this] { setShowingConflicts(true); });
    stack->addWidget(m_conflictButton, 0, Qt::AlignHCenter);

    // After a copy with failures: its summary line and one row per failure.
    m_outcome = new QWidget(footer);
    auto *outcome = new QVBoxLayout(m_outcome);
    outcome->setContentsMargins(0, 0, 0, 0);
    outcome->setSpacing(6);
    auto *summary = new QHBoxLayout;
    summary->setSpacing(6);
    summary->addWidget(PickerStyle::symbol(QStringLiteral("exclamationmark.triangle.fill"), 12,
                                           SystemColors::named(QStringLiteral("orange")), m_outcome));
    m_outcomeSummary = PickerStyle::label(QString(), Text::caption, Tone::primary, m_outcome);
    summary->addWidget(m_outcomeSummary, 1);
    outcome->addLayout(summary);
    auto *failures = new QScrollArea(m_outcome);
    failures->setFrameShape(QFrame::NoFrame);
    failures->setWidgetResizable(true);
    failures->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // At most 64 px of failure rows are shown; more scroll inside this area.
    failures->setMaximumHeight(64);
    auto *failureList = new QWidget(failures);
    m_failureRows = new QVBoxLayout(failureList);
    m_failureRows->setContentsMargins(0, 0, 0, 0);
    m_failureRows->setSpacing(2);
    // This stretch stays the last item: refreshOutcome inserts rows before it and removes every
    // item but it.
    m_failureRows->addStretch(1);
    failures->setWidget(failureList);
    // Both the viewport and the list are left unpainted so the footer's background shows through.
    failures->viewport()->setAutoFillBackground(false);
    failureList->setAutoFillBackground(false);
    outcome->addWidget(failures);
    stack->addWidget(m_outcome);

    m_copy = new QPushButton(footer);
    SheetStyle::makeProminent(m_copy);
    // The label is a layout inside the button, so the spinner can sit beside the text, centred
    // between two stretches.
    auto *label = new QHBoxLayout(m_copy);
    label->setContentsMargins(8, 0, 8, 0);
    label->setSpacing(8);
    label->addStretch(1);
    m_busy = new BusyIndicator(m_copy);
    m_busy->setColor(palette().color(QPalette::Active, QPalette::HighlightedText));
    label->addWidget(m_busy);
    m_copyLabel = new QLabel(m_copy);
    m_copyLabel->setTextFormat(Qt::PlainText);
    // The label passes clicks through to the Copy button it sits on.
    m_copyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(m_copyLabel);
    label->addStretch(1);
    // Leaves 7 px above and below the label text.
    m_copy->setMinimumHeight(m_copyLabel->sizeHint().height() + 14);
    connect(m_copy, &QPushButton::clicked, this, [this] { m_viewModel.pressCopyButton(); });
    stack->addWidget(m_copy);
    return footer;
}

void BulkCopySheetView::refreshSource()
{
    m_source->setText(m_viewModel.sourceDisplay());
}

// Buttons and model toggles are paired by index; if the lists differ in length, only the shorter
// count is updated.
void BulkCopySheetView::refreshFilters()
{
    const QList<BulkCopyToggle> providers = m_viewModel.providerToggles();
    for (int i = 0; i < m_providerToggles.size() && i < providers.size(); ++i) {
        m_providerToggles.at(i)->setToggle(providers.at(i));
    }
    const QList<BulkCopyToggle> categories = m_viewModel.categoryToggles();
    for (int i = 0; i < m_categoryToggles.size() && i < categories.size(); ++i) {
        m_categoryToggles.at(i)->setToggle(categories.at(i));
    }
    m_providersSelectAll->setText(m_viewModel.providersSelectAllTitle());
    m_providersSelectAll->setAccessibleName(m_viewModel.providersSelectAllAccessibilityLabel());
    m_categoriesSelectAll->setText(m_viewModel.categoriesSelectAllTitle());
    m_categoriesSelectAll->setAccessibleName(m_viewModel.categoriesSelectAllAccessibilityLabel());
}

// Flattens the model's filtered groups into tree rows: one row per parent, and worktree rows under
// a group only when it is open or any search text is set, so matches in closed groups still show.
void BulkCopySheetView::refreshTargets()
{
    QList<TerminalTreeRowRecord> records;
    const auto add = [&](const SelectableProject &project, bool isChild, bool hasChildren, bool isExpanded,
                         const QUuid &groupId) {
        const BulkCopyTargetRow row = m_viewModel.targetRow(project);
        TerminalTreeRowRecord record;
        record.id = project.id();
        record.groupId = groupId;
        record.title = row.title;
        record.accessibleName = project.project.displayName;
        record.isChild = isChild;
        record.hasChildren = hasChildren;
        record.isExpanded = isExpanded;
        record.isSelected = row.isSelected;
        record.selectable = row.isAvailable;
        // A row with no unavailable text gets an empty string.
        record.unavailableText = row.unavailableText.value_or(QString());
        // The new-items badge comes first and passes false; the conflicts badge follows and passes
        // true.
        if (row.newItemsText) {
            record.badges.append({*row.newItemsText, false});
        }
        if (row.conflictsText) {
            record.badges.append({*row.conflictsText, true});
        }
        records.append(std::move(record));
    };
    const bool searching = !m_viewModel.searchText().isEmpty();
    for (const SelectableProjectGroup &group : m_viewModel.filteredTargetGroups()) {
        const bool open = m_expandedGroupIDs.contains(group.id());
        // A parent is marked as having children only when it has worktrees.
        add(group.parent, false, !group.worktrees.isEmpty(), open, group.id());
        if (open || searching) {
            for (const SelectableProject &worktree : group.worktrees) {
                add(worktree, true, false, false, group.id());
            }
        }
    }
    m_tree->setRows(records);
}

// Each warning row is a layout, and deleting a layout item does not delete the widgets the layout
// holds, so the inner loop deletes the icon and message before the row.
void BulkCopySheetView::refreshWarnings()
{
    while (QLayoutItem *item = m_warningRows->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *part = row->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        }
        delete item;
    }
    for (const BulkCopyWarning &warning : m_viewModel.warnings()) {
        auto *row = new QHBoxLayout;
        row->addWidget(PickerStyle::symbol(QStringLiteral("exclamationmark.triangle.fill"), 12,
                                           SystemColors::named(QStringLiteral("yellow")), m_warnings),
                       0, Qt::AlignTop);
        // No line limit: a long message wraps inside the box.
        auto *message = elided(warning.message, PickerStyle::font(Text::caption, font()),
                               PickerStyle::color(Tone::primary, palette()), m_warnings, 1000);
        message->setObjectName(QStringLiteral("warningMessage"));
        row->addWidget(message, 1);
        m_warningRows->addLayout(row);
    }
    // With no warnings the tinted box is hidden, so no empty box shows.
    m_warnings->setVisible(!m_viewModel.warnings().isEmpty());
}

// Redraws the conflict button, the Copy button's text, hint and enabled state, and the spinner
// from the model.
void BulkCopySheetView::refreshFooter()
{
    m_conflictButton->setVisible(m_viewModel.hasUnresolvedConflicts());
    m_conflictButton->setText(m_viewModel.resolveConflictsTitle());
    const bool enabled = m_viewModel.isCopyButtonEnabled();
    m_copy->setEnabled(enabled);
    m_copyLabel->setText(m_viewModel.copyButtonText());
    m_copy->setAccessibleName(m_viewModel.copyButtonText());
    m_copy->setAccessibleDescription(m_viewModel.copyButtonHint());
    QColor onAccent = palette().color(QPalette::Active, QPalette::HighlightedText);
    // A disabled Copy button keeps its label colour but at alpha 170 of 255, so it reads as
    // dimmed.
    if (!enabled) {
        onAccent.setAlpha(170);
    }
    PickerStyle::setTextColor(m_copyLabel, onAccent);
    // Showing or hiding the spinner also starts or stops its timer.
    m_busy->setVisible(m_viewModel.isExecuting());
}

// Removes every failure row but the trailing stretch: with three rows the count is 4, and the loop
// takes index 0 three times.
void BulkCopySheetView::refreshOutcome()
{
    while (m_failureRows->count() > 1) {
        QLayoutItem *item = m_failureRows->takeAt(0);
        delete item->widget();
        delete item;
    }
    // The block shows only when the model says to and an outcome exists.
    const bool showing = m_viewModel.isShowingOutcome() && m_viewModel.lastOutcome();
    m_outcome->setVisible(showing);
    if (showing) {
        m_outcomeSummary->setText(m_viewModel.outcomeSummaryText());
        const QFont caption = PickerStyle::font(Text::caption, font());
        QFont medium = caption;
        medium.setWeight(QFont::Medium);
        // Rows are inserted at 0, 1, 2 and so on, keeping failure order and the stretch last.
        int index = 0;
        for (const BulkCopyFailure &failure : m_viewModel.lastOutcome()->failures) {
            auto *row = new QWidget(m_failureRows->parentWidget());
            row->setObjectName(QStringLiteral("failureRow"));
            auto *cells = new QHBoxLayout(row);
            cells->setContentsMargins(0, 0, 0, 0);
            cells->setSpacing(8);
            cells->addWidget(PickerStyle::symbol(QStringLiteral("xmark.circle.fill"), 11,
                                                 SystemColors::named(QStringLiteral("red")), row));
            // Name, project and message get stretch 2, 2 and 4, so the message takes half the row.
            cells->addWidget(elided(failure.component.name, medium, PickerStyle::color(Tone::primary, palette()), row),
                             2);
            cells->addWidget(
                elided(failure.project.displayName, caption, PickerStyle::color(Tone::secondary, palette()), row), 2);
            cells->addWidget(elided(failure.message, caption, SystemColors::named(QStringLiteral("red")), row), 4);
            m_failureRows->insertWidget(index++, row);
        }
    }
    // lastOutcomeChanged is connected only here, so the footer is redrawn along with the outcome.
    refreshFooter();
}

QStringList BulkCopySheetView::warningTexts() const
{
    QStringList texts;
    // Only labels named warningMessage are read, so the icons in each row are left out.
    for (const ElidedLabel *label : m_warnings->findChildren<ElidedLabel *>(QStringLiteral("warningMessage"))) {
        texts.append(label->text());
    }
    return texts;
}

QString BulkCopySheetView::copyButtonText() const
{
    return m_copyLabel->text();
}

// Visibility relative to this view, so it answers even when the sheet is not on screen.
bool BulkCopySheetView::isBusyIndicatorShown() const
{
    return m_busy->isVisibleTo(this);
}

QString BulkCopySheetView::outcomeSummaryText() const
{
    return m_outcome->isVisibleTo(this) ? m_outcomeSummary->text() : QString();
}

// Empty when the outcome is hidden; the stretch item has no widget and is skipped.
QStringList BulkCopySheetView::failureRowTexts() const
{
    QStringList texts;
    if (!m_outcome->isVisibleTo(this)) {
        return texts;
    }
    for (int i = 0; i < m_failureRows->count(); ++i) {
        if (QWidget *row = m_failureRows->itemAt(i)->widget()) {
            QStringList cells;
            for (const ElidedLabel *cell : row->findChildren<ElidedLabel *>()) {
                cells.append(cell->text());
            }
            texts.append(cells.join(QStringLiteral(" | ")));
        }
    }
    return texts;
}

// Adds or removes the group id, then redraws the tree from the model with the new set.
void BulkCopySheetView::setGroupExpanded(const QUuid &groupId, bool open)
{
    if (open) {
        m_expandedGroupIDs.insert(groupId);
    } else {
        m_expandedGroupIDs.remove(groupId);
    }
    refreshTargets();
}

// Does nothing when already in the asked state, which also stops re-entry from the close paths
// below.
void BulkCopySheetView::setShowingConflicts(bool showing)
{
    if (showing == m_showingConflicts) {
        return;
    }
    if (!showing) {
        // The flag is cleared and the sheet disconnected before hiding, so its finished signal
        // cannot call back into this view.
        m_showingConflicts = false;
        // std::exchange clears the member first, so the destructor never deletes a sheet already
        // queued for deletion.
        QDialog *sheet = std::exchange(m_conflictSheet, nullptr);
        m_conflictView = nullptr;
        if (sheet) {
            sheet->disconnect(this);
            sheet->hide();
            sheet->deleteLater(); // this may run inside one of the sheet's own buttons
        }
        return;
    }
    // The conflict sheet has content only while there are conflicts.
    if (m_viewModel.pendingConflicts().isEmpty()) {
        return;
    }
    m_showingConflicts = true;
    // Parented to the sheet's own window, so window modality blocks that window while conflicts
    // are resolved.
    m_conflictSheet = new QDialog(window());
    m_conflictSheet->setWindowTitle(QStringLiteral("Resolve Conflicts"));
    m_conflictSheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(m_conflictSheet);
    layout->setContentsMargins(0, 0, 0, 0);
    ConflictResolutionView::Callbacks callbacks;
    // Resolving one conflict closes the sheet only once all conflicts are resolved.
    callbacks.onResolve = [this](const ResolvedCopyConflict &conflict, ConflictAction action) {
        m_viewModel.resolveConflict(conflict, action);
        if (m_viewModel.areAllConflictsResolved()) {
            setShowingConflicts(false);
        }
    };
    // Resolving all closes the sheet unconditionally.
    callbacks.onResolveAll = [this](ConflictAction action) {
        m_viewModel.resolveAllConflicts(action);
        setShowingConflicts(false);
    };
    callbacks.onCancel = [this] { setShowingConflicts(false); };
    m_conflictView = new ConflictResolutionView(m_viewModel, std::move(callbacks), m_conflictSheet);
    layout->addWidget(m_conflictView);
    m_conflictSheet->setFixedSize(ConflictResolutionView::kWidth, ConflictResolutionView::kHeight);
    // Escape or the window manager's close end the sheet like Cancel.
    connect(m_conflictSheet, &QDialog::finished, this, [this] { setShowingConflicts(false); });
    // open() shows the window-modal sheet and returns at once, unlike exec().
    m_conflictSheet->open();
}

// The callback is copied before it runs, so the call stays valid even if it destroys this view; an
// empty callback is skipped.
void BulkCopySheetView::dismiss()
{
    if (const auto onDismiss = m_onDismiss) {
        onDismiss();
    }
}

} // namespace mivolk
