/*
 * Builds the launcher's result area. It shows one of three pages, or none: the search results with
 * their header and footer, the grouped catalog for the empty query, or the empty state. rebuild()
 * runs on each view-model change and result publication. It picks the page, pushes results,
 * selection and compact mode into the page widgets, and adds up the section's height from the
 * visible parts. That height reaches the layout through sizeHint() and heightChanged(). A click on
 * a row in either list selects that row in the view model and executes it.
 */
#include "ui/launcher/results/launcher_results_section.h"

#include "launcher/launcher_view_model.h"
#include "search/action_executor.h"
#include "ui/launcher/results/empty_state_view.h"
#include "ui/launcher/results/grouped_catalog_view.h"
#include "ui/launcher/results/launcher_footer.h"
#include "ui/launcher/results/result_list_model.h"
#include "ui/launcher/results/result_list_view.h"
#include "ui/launcher/results/result_row_delegate.h"
#include "ui/launcher/results/result_style.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

using namespace ResultStyle;

namespace {

// A one-pixel line across the section.
class Divider : public QWidget {
public:
    // The one-pixel height is what rebuild() adds as 1 when it computes the results and
    // empty-state heights.
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // A 0.12 alpha of the primary colour.
        painter.fillRect(rect(), primary(palette(), 0.2 * 0.6));
    }
};

// The "Results" title strip above the list.
class ResultsHeader : public QWidget {
public:
    static constexpr int kInsetH = 16;
    static constexpr int kInsetV = 8;

    explicit ResultsHeader(QWidget *parent) : QWidget(parent)
    {
        // Fixed to the header font's line height plus both vertical insets, so rebuild() can read
        // the actual height from the widget.
        setFixedHeight(qCeil(QFontMetricsF(makeFont(12, Weight::medium)).height()) + 2 * kInsetV);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), primary(palette(), 0.02));
        painter.setFont(makeFont(12, Weight::medium));
        painter.setPen(secondary(palette()));
        painter.drawText(rect().adjusted(kInsetH, 0, -kInsetH, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Results"));
    }
};

} // namespace

LauncherResultsSection::LauncherResultsSection(LauncherViewModel &viewModel, Services services, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_services(std::move(services)), m_model(new ResultListModel(this)),
      m_delegate(new ResultRowDelegate(*m_model, this)), m_resultsPage(new QWidget(this)),
      m_list(new ResultListView(*m_model, *m_delegate, m_resultsPage)), m_footer(new LauncherFooter(m_resultsPage)),
      m_catalog(new GroupedCatalogView(this)), m_emptyPage(new QWidget(this)),
      m_empty(new EmptyStateView({m_services.openProviderFolder, m_services.refresh}, m_emptyPage))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_delegate->setAppIconLookup(m_services.appIcon);
    m_catalog->setAppIconLookup(m_services.appIcon);

    auto *results = new QVBoxLayout(m_resultsPage);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(0);
    results->addWidget(new Divider(m_resultsPage));
    results->addWidget(new ResultsHeader(m_resultsPage));
    results->addWidget(m_list, 1);
    results->addWidget(m_footer);
    m_list->setMaximumHeight(ResultListView::kMaxHeight);

    auto *empty = new QVBoxLayout(m_emptyPage);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(0);
    empty->addWidget(new Divider(m_emptyPage));
    empty->addWidget(m_empty);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_resultsPage);
    column->addWidget(m_catalog);
    column->addWidget(m_emptyPage);
    // Every page is hidden here; rebuild() shows the one it picks.
    column->addStretch(0);
    m_resultsPage->hide();
    m_catalog->hide();
    m_emptyPage->hide();

    connect(m_list, &ResultListView::resultClicked, this, &LauncherResultsSection::runRow);
    connect(m_catalog, &GroupedCatalogView::selected, this, &LauncherResultsSection::runRow);
    connect(&m_viewModel, &LauncherViewModel::changed, this, &LauncherResultsSection::rebuild);
    connect(&m_viewModel, &LauncherViewModel::resultsPublished, this, &LauncherResultsSection::rebuild);
    // The executor is optional; without it no row is ever marked as loading.
    if (m_services.actionExecutor) {
        connect(m_services.actionExecutor, &ActionExecutor::loadingActionsChanged, this,
                &LauncherResultsSection::updateLoadingActions);
    }
    updateLoadingActions();
    // Runs once at construction so the section matches the view model before any change signal
    // arrives.
    rebuild();
}

LauncherResultsSection::~LauncherResultsSection() = default;

bool LauncherResultsSection::isCompact() const
{
    return m_delegate->isCompact();
}

QSize LauncherResultsSection::sizeHint() const
{
    // Width comes from the layout; height is the value rebuild() last computed, not the children's
    // hints.
    return {QWidget::sizeHint().width(), m_preferredHeight};
}

QSize LauncherResultsSection::minimumSizeHint() const
{
    // A zero minimum lets the layout squeeze the section all the way down, so its height follows
    // sizeHint() alone.
    return {0, 0};
}

void LauncherResultsSection::updateLoadingActions()
{
    const QSet<QString> ids = m_services.actionExecutor ? m_services.actionExecutor->loadingActions() : QSet<QString>();
    m_model->setLoadingActions(ids);
    m_catalog->setLoadingActions(ids);
}

void LauncherResultsSection::runRow(int flatIndex)
{
    // The row is selected first because executeSelectedResult() acts on the view model's
    // selection.
    m_viewModel.setSelectedIndex(flatIndex);
    m_viewModel.executeSelectedResult();
}

void LauncherResultsSection::rebuild()
{
    const QString layout = m_services.resultsLayout ? m_services.resultsLayout() : QString();
    // Without a layout service, an empty string is passed to resultsLayoutFromString().
    const bool compact = resultsLayoutFromString(layout) == ResultsLayout::compact;
    if (compact != m_delegate->isCompact()) {
        m_delegate->setCompact(compact);
        m_list->doItemsLayout();
        m_list->viewport()->update();
    }
    // The catalog compares the mode itself and returns early when it is unchanged.
    m_catalog->setCompact(compact);

    // The catalog belongs to the empty query alone; a typed text shows its results, or the empty state once its
    // search found nothing. Until the first answer for a typed text, the section keeps its height and shows nothing
    // that could be taken for an answer.
    Content content = Content::nothing;
    bool keepHeight = false;
    if (m_viewModel.isShowingCatalog()) {
        // The empty query with no sections shows nothing, at zero height.
        if (!m_viewModel.catalogSections().isEmpty()) {
            content = Content::catalog;
        }
    } else if (m_viewModel.hasResults()) {
        content = Content::results;
    } else if (m_viewModel.isAwaitingResults()) {
        // While a typed query waits for its answer, an empty state already on screen stays;
        // otherwise nothing shows. In both cases the previous height is kept, so the panel does
        // not jump.
        content = m_content == Content::emptyState ? Content::emptyState : Content::nothing;
        keepHeight = true;
    } else if (m_viewModel.hasEmptyResults()) {
        content = Content::emptyState;
    }
    const int selected = m_viewModel.selectedIndex();
    int height = keepHeight ? m_preferredHeight : 0;

    if (content == Content::results) {
        const QList<SearchResult> results = m_viewModel.results();
        // Rows are treated as the same list when results were shown before and the count is
        // unchanged.
        const bool sameRows = m_content == Content::results && results.size() == m_model->resultCount();
        m_model->setResults(results);
        const int previous = m_model->selectedFlatIndex();
        m_model->setSelectedFlatIndex(selected);
        m_resultsPage->setVisible(true);
        if (!sameRows || !m_resultsSelectionShown) {
            // A new list starts with its selected row in view, without animation.
            m_list->centreOn(selected, false);
        } else if (previous != selected) {
            m_list->centreOn(selected);
        }
        m_resultsSelectionShown = true;
        std::optional<SearchResult> current;
        // A selection outside the results, such as -1, leaves the footer without a result, which
        // hides it.
        if (selected >= 0 && selected < results.size()) {
            current = results[selected];
        }
        m_footer->setSelection(current, m_viewModel.selectedActionIndex());
        // The list is fixed to its content height, at least 1, so the layout gives it exactly that
        // space.
        m_list->setFixedHeight(std::max(m_list->contentHeight(), 1));
        // Divider, header (item 1 of the page layout), list rows, and the footer when a result is
        // selected. A 32-pixel header and 300 pixels of rows with a selection give 1 + 32 + 300 +
        // 44 = 377.
        height = 1 + m_resultsPage->layout()->itemAt(1)->widget()->height() + m_list->contentHeight() +
                 (current ? LauncherFooter::kHeight : 0);
    } else {
        m_resultsPage->setVisible(false);
        m_resultsSelectionShown = false;
    }

    if (content == Content::catalog) {
        m_catalog->setSections(m_viewModel.catalogSections());
        // A missing isScanning service counts as not scanning.
        m_catalog->setLoading(m_services.isScanning && m_services.isScanning());
        m_catalog->setSelectedIndex(selected);
        m_catalog->setFixedHeight(std::max(m_catalog->preferredHeight(), 1));
        m_catalog->setVisible(true);
        height = m_catalog->preferredHeight();
    } else {
        m_catalog->setVisible(false);
    }

    if (content == Content::emptyState) {
        m_emptyPage->setVisible(true);
        // Divider plus the empty view's preferred height.
        height = 1 + m_empty->sizeHint().height();
    } else {
        m_emptyPage->setVisible(false);
    }

    // Stored only now, so the comparisons above saw the page that was shown before this rebuild.
    m_content = content;
    setPreferredHeight(height);
}

void LauncherResultsSection::setPreferredHeight(int height)
{
    // An unchanged height neither relayouts nor signals, which keeps repeated rebuilds cheap.
    if (height == m_preferredHeight) {
        return;
    }
    m_preferredHeight = height;
    updateGeometry();
    Q_EMIT heightChanged();
}

} // namespace mivolk
