#pragma once

// STAND-IN for the library's own filter bar and list, which the Projects tab shows in its detail: plain widgets
// with the same inputs and actions, until those views are plugged in.

#include "config/tool_model.h"
#include "projects/library_management_model.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace mivolk {

class ToneLabel;

// The search field, the provider and category menus and the refresh button over a library list.
class LibraryFilterBarStandIn : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString &)> onSearchText;
        std::function<void(const std::optional<QString> &)> onProvider;
        std::function<void(const std::optional<ToolCategory> &)> onCategory;
        std::function<void()> onRefresh;
    };

    explicit LibraryFilterBarStandIn(Callbacks callbacks, QWidget *parent = nullptr);

    void setState(const QString &searchText, const QStringList &providers, const std::optional<QString> &provider,
                  const std::optional<ToolCategory> &category);

    QLineEdit *searchField() const { return m_search; }
    QComboBox *providerMenu() const { return m_providers; }
    QComboBox *categoryMenu() const { return m_categories; }
    QToolButton *refreshButton() const { return m_refresh; }

private:
    Callbacks m_callbacks;
    QLineEdit *m_search;
    QComboBox *m_providers;
    QComboBox *m_categories;
    QToolButton *m_refresh;
    bool m_updating = false;
};

// One configuration of the library list: what it shows and which entries pass.
struct LibraryListContent {
    QString title;
    QList<LibraryManagementItem> items;
    bool isLoading = false;
    LibraryManagementItemState sourceKind = LibraryManagementItemState::globalIntake;
    std::optional<QString> provider;
    std::optional<ToolCategory> category;
    QString searchText;
};

enum class LibraryRowAction { move, copy, manage, remove };

// Actions a row offers; an absent one is not offered.
struct LibraryListActions {
    std::function<void(const LibraryManagementItem &)> onMoveToProject;
    std::function<void(const LibraryManagementItem &)> onCopyToProject;
    std::function<void(const LibraryManagementItem &)> onManageCombinedItem;
    std::function<void(const LibraryManagementItem &)> onRemoveFromProject;
};

// The title with the count, then "Loading library...", "No components found" or the entries in pages of 100.
class LibraryListStandIn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;

    explicit LibraryListStandIn(QWidget *parent = nullptr);
    ~LibraryListStandIn() override;

    void setContent(LibraryListContent content, LibraryListActions actions);

    // What a person sees: the names of the rows built, and the actions of a row.
    QStringList shownNames() const;
    QList<LibraryRowAction> actions(int row) const;
    // The area of a row's action button, in the list's viewport.
    QRect actionRect(int row, LibraryRowAction action) const;
    QListWidget *list() const { return m_list; }
    QPushButton *loadNextButton() const { return m_loadNext; }
    QLabel *countLabel() const;

private:
    class RowDelegate;

    void rebuild();
    void run(int row, LibraryRowAction action);

    LibraryListContent m_content;
    LibraryListActions m_actions;
    QList<LibraryManagementItem> m_displayItems;
    int m_visibleLimit = kPageSize;
    ToneLabel *m_title;
    ToneLabel *m_count;
    QStackedWidget *m_stack;
    QListWidget *m_list;
    QPushButton *m_loadNext;
    RowDelegate *m_delegate;
};

} // namespace mivolk
