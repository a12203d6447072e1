#include "app/settings_window_assembly.h"

#include "app/providers_tab_assembly.h"
#include "app/service_container.h"
#include "ui/preferences/settings_window.h"

namespace mivolk {

namespace {

class SettingsWindowService final : public SettingsWindowHost {
public:
    SettingsWindowService(SettingsTabFactories factories, std::function<void()> onClosed)
        : m_window(std::move(factories), std::move(onClosed))
    {
    }
    void show() override { m_window.showWindow(); }

private:
    SettingsWindow m_window;
};

} // namespace

SettingsTabFactories makeSettingsTabFactories(ServiceContainer &container, const SettingsWindowRequests &requests)
{
    (void)requests;
    SettingsTabFactories factories;
    factories.providers = makeProvidersTabFactory(container);
    return factories;
}

std::unique_ptr<SettingsWindowHost> makeSettingsWindowHost(ServiceContainer &container, SettingsWindowRequests requests)
{
    SettingsTabFactories factories = makeSettingsTabFactories(container, requests);
    return std::make_unique<SettingsWindowService>(std::move(factories), std::move(requests.onClosed));
}

} // namespace mivolk
