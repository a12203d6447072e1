#pragma once

#include "library/global_library_list_model.h"

#include <QtCore/QList>
#include <QtWidgets/QListView>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace mivolk {

class GlobalLibrarySettingsListView;

// One text a library row draws, as it draws it: where (in the list's viewport) and in which font.
struct GlobalLibraryRowText {
    enum class Part { name, metadata, badge, sourceLabel, sourcePath };
    Part part = Part::name;
    int source = -1; // which source line, for the source texts
    QString text;
    QRect rect;
    QFont font;
};

// The rows of the library list. It takes the keyboard by Tab; Up and Down move between the rows, Left and Right
// between the current row's buttons (the one that has the keyboard wears a focus ring), and Return or Space presses
// that one, as a click would. A screen reader finds each row with its buttons (global_library_list_accessible.h).
// It has no scroll bar of its own: it is as tall as its rows at its width, and scrolls with the pane that holds it,
// which it asks to bring the current row into view.
class GlobalLibraryRowsView final : public QListView {
    Q_OBJECT
public:
    GlobalLibraryRowsView(GlobalLibrarySettingsListView &owner, QWidget *parent);

    GlobalLibrarySettingsListView &owner() const { return m_owner; }
    // The place, among the current row's buttons, of the one that has the keyboard; -1 when the row has none.
    int focusedActionIndex() const;

    // The rows, or what they show, changed: their heights may have too.
    void rowsChanged();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void focusAction(int index);

    GlobalLibrarySettingsListView &m_owner;
    int m_focusedAction = 0;
    // The height of the rows at the last few widths asked for, the latest first: {width, height}. A layout asks at
    // more than one width for each width the window takes.
    mutable QList<std::pair<int, int>> m_rowsHeights;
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
// "Load next %lld" under them; the rows scroll with the pane that holds the list. The presenter hands it every entry,
// the filter and the actions; it keeps only how many rows it builds.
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
    // Every text of a row, as drawn: the name, the lines of its provider and category, the badge, the lines of each
    // source's place and its path.
    QList<GlobalLibraryRowText> shownTexts(int row) const;
    // The source path as drawn: shortened in the middle when too long.
    QString shownSourcePath(int row, int source) const;
    // How tall a row is drawn at the given width, the gaps to the rows next to it included.
    int rowHeight(int row, int width) const;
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
