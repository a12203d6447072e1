#pragma once

#include "library/global_library_list_model.h"

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace mivolk {

// What the rows' buttons do; an absent action shows no button.
struct GlobalLibraryListActions {
    std::function<void(const LibraryManagementItem &)> onMoveToProject;
    std::function<void(const LibraryManagementItem &)> onCopyToProject;
    std::function<void(const LibraryManagementItem &)> onManageCombinedItem;
    std::function<void(const LibraryManagementItem &)> onRemoveFromProject;
};

// The library list: the title with the count of entries that pass the filter, then "Loading library...", the empty
// placeholder, or the entries as rows of a list view drawn by a delegate (only the rows built, a page at a time) with
// "Load next %lld" under them. The presenter hands it every entry, the filter and the actions; it keeps only how many
// rows it builds.
class GlobalLibrarySettingsListView final : public QWidget {
    Q_OBJECT
public:
    enum class Page { loading, empty, list };

    explicit GlobalLibrarySettingsListView(ProviderTargetPaths paths = ProviderTargetPaths(),
                                           QWidget *parent = nullptr);
    ~GlobalLibrarySettingsListView() override;

    void setTitle(const QString &title);
    void setItems(const QList<LibraryManagementItem> &items);
    void setLoading(bool loading);
    void setFilter(const GlobalLibraryListFilter &filter);
    void setActions(GlobalLibraryListActions actions);

    GlobalLibraryListModel &model() const { return *m_model; }
    Page page() const;
    QListView *list() const { return m_list; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *loadNextButton() const { return m_loadNext; }
    // What a person sees: the names of the rows built while the list page is up, else none.
    QStringList shownNames() const;
    // Where a row's button is drawn, in the list's viewport; empty when the row has no such button.
    QRect actionRect(int row, LibraryEntryAction action) const;
    // Where a row's source path is drawn, in the list's viewport.
    QRect sourcePathRect(int row, int source) const;
    // The source path as drawn: shortened in the middle when too long.
    QString shownSourcePath(int row, int source) const;

private:
    class RowDelegate;

    void refresh();
    void run(const LibraryManagementItem &item, LibraryEntryAction action);

    GlobalLibraryListModel *m_model;
    GlobalLibraryListActions m_actions;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_loadNext = nullptr;
    RowDelegate *m_delegate = nullptr;
};

} // namespace mivolk
