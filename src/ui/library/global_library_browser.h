#pragma once

#include "ui/library/global_library_filter_bar.h"
#include "ui/library/global_library_list_view.h"

#include <QtWidgets/QWidget>

namespace mivolk {

// One configuration of the library as its presenter shows it: the list's title, every entry, the loading flag and
// the filter values, with the providers the filter bar offers.
struct GlobalLibraryBrowserContent {
    QString title;
    QList<LibraryManagementItem> items;
    bool isLoading = false;
    GlobalLibraryListFilter filter;
    QStringList providers;
};

// The filter bar over the library list, as the Projects tab shows them: the bar's choices go to the presenter through
// its callbacks, and the presenter hands the new values back with setContent(). The bar's source-kind menu is hidden
// when asked (the presenter then fixes the source kind in the filter).
class GlobalLibraryBrowser final : public QWidget {
    Q_OBJECT
public:
    GlobalLibraryBrowser(GlobalLibraryFilterBar::Callbacks callbacks, bool hideSourceKindFilter,
                         ProviderTargetPaths paths = ProviderTargetPaths(), QWidget *parent = nullptr);

    // Items are handed to the list only when they changed.
    void setContent(const GlobalLibraryBrowserContent &content, GlobalLibraryListActions actions);

    GlobalLibraryFilterBar *filterBar() const { return m_bar; }
    GlobalLibrarySettingsListView *list() const { return m_list; }

private:
    GlobalLibraryFilterBar *m_bar;
    GlobalLibrarySettingsListView *m_list;
};

} // namespace mivolk
