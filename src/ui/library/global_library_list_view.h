#pragma once

#include "library/global_library_list_model.h"

#include <QtWidgets/QListView>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace mivolk {

class GlobalLibrarySettingsListView;

// The rows of the library list. It takes the keyboard by Tab; Up and Down move between the rows, Left and Right
// between the current row's buttons (the one that has the keyboard wears a focus ring), and Return or Space presses
// that one, as a click would. A screen reader finds each row with its buttons (global_library_list_accessible.h).
class GlobalLibraryRowsView final : public QListView {
    Q_OBJECT
public:
    GlobalLibraryRowsView(GlobalLibrarySettingsListView &owner, QWidget *parent);

    GlobalLibrarySettingsListView &owner() const { return m_owner; }
    // The place, among the current row's buttons, of the one that has the keyboard; -1 when the row has none.
    int focusedActionIndex() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void focusAction(int index);

    GlobalLibrarySettingsListView &m_owner;
    int m_focusedAction = 0;
};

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
    // The current row's button that has the keyboard, if any.
    std::optional<LibraryEntryAction> focusedAction() const;
    // Presses a row's button: its action runs after the current event, as it does for a click, since it may change
    // the list.
    void trigger(int row, LibraryEntryAction action);

private:
    class RowDelegate;

    void refresh();
    void run(const LibraryManagementItem &item, LibraryEntryAction action);

    GlobalLibraryListModel *m_model;
    GlobalLibraryListActions m_actions;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QStackedWidget *m_stack = nullptr;
    GlobalLibraryRowsView *m_list = nullptr;
    QPushButton *m_loadNext = nullptr;
    RowDelegate *m_delegate = nullptr;
};

} // namespace mivolk
