#pragma once

#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

#include <functional>

namespace mivolk {

class ActionExecutor;
class EmptyStateView;
class GroupedCatalogView;
class LauncherFooter;
class LauncherViewModel;
class ResultListModel;
class ResultListView;
class ResultRowDelegate;

// The part of the launcher panel below the search field: the result list with its header and footer, the grouped
// catalog, or the empty state, chosen from the view-model's state and rebuilt whenever it changes.
class LauncherResultsSection : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::function<QString()> resultsLayout;                // "compact" or anything else (normal); read per rebuild
        const ActionExecutor *actionExecutor = nullptr;        // rows whose action is running show a spinner
        std::function<bool()> isScanning;                      // a tool scan runs: the catalog shows its loading line
        std::function<void()> refresh;                         // the empty state's Refresh: starts a tool scan
        std::function<void()> openProviderFolder;              // the empty state's "Open ~/.claude"
        std::function<QIcon(const QString &bundleId)> appIcon; // an installed application's icon; null: placeholder
    };

    // Which content the section shows.
    enum class Content { nothing, results, catalog, emptyState };

    LauncherResultsSection(LauncherViewModel &viewModel, Services services, QWidget *parent = nullptr);
    ~LauncherResultsSection() override;

    // Reads the view-model and the services again. The view-model's signals call it; call it also when something
    // read through Services changes (the tool scan state, the results-layout setting).
    void rebuild();

    Content content() const { return m_content; }
    // The height the section wants now; heightChanged tells when it changes.
    int preferredHeight() const { return m_preferredHeight; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The parts, for the window's layout and for tests.
    ResultListView &resultList() const { return *m_list; }
    ResultListModel &resultModel() const { return *m_model; }
    LauncherFooter &footer() const { return *m_footer; }
    GroupedCatalogView &catalog() const { return *m_catalog; }
    EmptyStateView &emptyState() const { return *m_empty; }
    bool isCompact() const;

Q_SIGNALS:
    void heightChanged();

private:
    void runRow(int flatIndex);
    void updateLoadingActions();
    void setPreferredHeight(int height);

    LauncherViewModel &m_viewModel;
    Services m_services;
    ResultListModel *m_model;
    ResultRowDelegate *m_delegate;
    QWidget *m_resultsPage;
    ResultListView *m_list;
    LauncherFooter *m_footer;
    GroupedCatalogView *m_catalog;
    QWidget *m_emptyPage;
    EmptyStateView *m_empty;
    Content m_content = Content::nothing;
    bool m_resultsSelectionShown = false;
    int m_preferredHeight = 0;
};

} // namespace mivolk
