/*
 * Builds the factory the settings window calls for the Projects tab. Each call gathers the tab
 * model's services and the library and bulk-copy presenters from one container, then wraps the new
 * view in a page whose shown hook reaches that view.
 */
#include "app/projects_tab_assembly.h"

#include "app/service_container.h"
#include "ui/bulkcopy/bulk_copy_sheet_presenter.h"
#include "ui/library/library_views.h"
#include "ui/preferences/projects/projects_settings_view.h"

namespace mivolk {

SettingsTabFactory makeProjectsTabFactory(ServiceContainer &container)
{
    // The container is captured by reference, so it must outlive every call of the factory and
    // every page the factory makes.
    return [&container] {
        ProjectsTabModel::Services services{
            container.projectRegistryStore(), container.projectWorktreeSyncer(),
            container.toolsManager(),         container.projectInstallStatusRepository(),
            container.toastManager(),         container.trash(),
            container.providerTargetPaths()};
        ProjectsTabPresenters presenters = ProjectsTabPresenters::make(
            LibraryViewServices{container.projectRegistryStore(), container.settingsManager(),
                                container.providerTargetPaths(), nullptr},
            BulkCopySheetServices{container.trash(), container.scheduler(), container.toastManager()});
        auto view = std::make_unique<ProjectsSettingsView>(std::move(services), std::move(presenters));
        // The raw pointer is taken before ownership moves into the page, so the shown hook can
        // still reach the view; it stays valid only while page.widget holds the view.
        ProjectsSettingsView *shown = view.get();
        SettingsTabPage page;
        page.widget = std::move(view);
        page.shown = [shown] { shown->viewShown(); };
        return page;
    };
}

} // namespace mivolk
