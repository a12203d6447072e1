/*
 * Stacks the filter bar above the library list and feeds both from one presenter snapshot.
 * setContent() passes the filter values and providers to the bar, then the title, actions, items,
 * filter and loading flag to the list.
 */
#include "ui/library/global_library_browser.h"

#include <QtWidgets/QVBoxLayout>

namespace mivolk {

GlobalLibraryBrowser::GlobalLibraryBrowser(GlobalLibraryFilterBar::Callbacks callbacks, bool hideSourceKindFilter,
                                           ProviderTargetPaths paths, QWidget *parent)
    : QWidget(parent), m_bar(new GlobalLibraryFilterBar(std::move(callbacks), hideSourceKindFilter, this)),
      m_list(new GlobalLibrarySettingsListView(std::move(paths), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(m_bar);
    // Stretch factor 1 gives the list all spare height, while the bar keeps its own height.
    column->addWidget(m_list, 1);
}

void GlobalLibraryBrowser::setContent(const GlobalLibraryBrowserContent &content, GlobalLibraryListActions actions)
{
    m_bar->setState(content.filter.searchText, content.providers, content.filter.provider, content.filter.category,
                    content.filter.sourceKind);
    m_list->setTitle(content.title);
    m_list->setActions(std::move(actions));
    // Equal item lists are not handed over again, so a change of filter or loading flag alone
    // leaves the list's items as they are.
    if (content.items != m_list->model().items()) {
        m_list->setItems(content.items);
    }
    m_list->setFilter(content.filter);
    m_list->setLoading(content.isLoading);
}

} // namespace mivolk
