/*
 * Returns a factory whose each call builds a fresh About view model and view over the container's
 * services, wrapped in a settings page whose shown hook calls the view's viewShown.
 */
#include "app/about_tab_assembly.h"

#include "app/service_container.h"
#include "ui/preferences/about_settings_view.h"

namespace mivolk {

SettingsTabFactory makeAboutTabFactory(ServiceContainer &container)
{
    // The container is captured by reference and must outlive the factory and every page it makes;
    // the search manager and usage tracker are fetched only when the view model calls their
    // getters.
    return [&container] {
        AboutSettingsViewModel::Services services{
            container.options().settingsLocations.appDataDirectory,
            container.settingsManager(),
            container.urlOpener(),
            [&container]() -> AppSearchManager & { return container.appSearchManager(); },
            [&container]() -> UsageTracker & { return container.usageTracker(); },
        };
        auto view = std::make_unique<AboutSettingsView>(std::make_unique<AboutSettingsViewModel>(std::move(services)));
        AboutSettingsView *shown = view.get();
        SettingsTabPage page;
        page.widget = std::move(view);
        page.shown = [shown] { shown->viewShown(); };
        return page;
    };
}

} // namespace mivolk
