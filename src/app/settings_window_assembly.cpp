/*
 * Builds the settings window from the service container. Each tab is a factory that closes over
 * the container, so a tab's services are looked up only when its factory runs. The host wraps a
 * SettingsWindow that asks the front-application tracker to bring it to front.
 */
#include "app/settings_window_assembly.h"

#include "app/about_tab_assembly.h"
#include "app/projects_tab_assembly.h"
#include "app/providers_tab_assembly.h"
#include "app/service_container.h"
#include "platform/front_application_tracker.h"
#include "system/permission_manager.h"
#include "ui/preferences/general_settings_view.h"
#include "ui/preferences/settings_window.h"

namespace mivolk {

namespace {

class SettingsWindowService final : public SettingsWindowHost {
public:
    SettingsWindowService(SettingsTabFactories factories, std::function<void()> onClosed,
                          FrontApplicationTracker &tracker)
        : m_window(std::move(factories), std::move(onClosed))
    {
        // Opened from the launcher or the tray while another application has the keyboard: asked for as the
        // launcher asks, so that a strict focus-stealing setting lets it come to front.
        m_window.setActivation(
            [&tracker](WId window) { return tracker.activateOwnWindow(static_cast<std::uint32_t>(window)); });
    }
    void show() override { m_window.showWindow(); }

private:
    SettingsWindow m_window;
};

SettingsTabFactory generalTab(ServiceContainer &container, const SettingsWindowRequests &requests)
{
    // Captures the container by reference and the requests by copy, so the request callbacks stay
    // held after this call; a missing installNetwork gives a default CodeHostConfig.
    return [&container, requests] {
        GeneralSettingsModel::Services services{
            container.settingsManager(),
            container.loginItem(),
            container.permissionManager(),
            container.urlOpener(),
            container.fileRevealer(),
            container.scheduler(),
            container.options().installNetwork ? container.options().installNetwork->hosts : CodeHostConfig{},
            requests.updateLauncherHotkey,
            requests.reloadHotkeys,
            requests.restart};
        auto view = std::make_unique<GeneralSettingsView>(std::move(services));
        // The model pointer is taken before the view moves into the page. Moving the unique_ptr
        // leaves the view where it is, so the shown and hidden callbacks still reach the model.
        GeneralSettingsModel *model = &view->model();
        SettingsTabPage page;
        page.widget = std::move(view);
        page.shown = [model] { model->tabShown(); };
        page.hidden = [model] { model->tabHidden(); };
        return page;
    };
}

} // namespace

SettingsTabFactories makeSettingsTabFactories(ServiceContainer &container, const SettingsWindowRequests &requests)
{
    SettingsTabFactories factories;
    factories.general = generalTab(container, requests);
    factories.providers = makeProvidersTabFactory(container);
    factories.projects = makeProjectsTabFactory(container);
    factories.about = makeAboutTabFactory(container);
    return factories;
}

std::unique_ptr<SettingsWindowHost> makeSettingsWindowHost(ServiceContainer &container, SettingsWindowRequests requests)
{
    // Builds the factories while requests is whole, since generalTab copies it; only then is
    // onClosed moved out for the window.
    SettingsTabFactories factories = makeSettingsTabFactories(container, requests);
    return std::make_unique<SettingsWindowService>(std::move(factories), std::move(requests.onClosed),
                                                   container.frontApplicationTracker());
}

} // namespace mivolk
