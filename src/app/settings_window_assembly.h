#pragma once

#include "app/startup_services.h"

#include <memory>

namespace mivolk {

class ServiceContainer;
struct SettingsTabFactories;

// The tabs of the settings window, each made from the container's services when it first comes on screen. A tab
// whose part is not there yet has no factory and stays out of the bar.
SettingsTabFactories makeSettingsTabFactories(ServiceContainer &container, const SettingsWindowRequests &requests);

// The settings window as the application runs it: made once, shown at every request.
std::unique_ptr<SettingsWindowHost> makeSettingsWindowHost(ServiceContainer &container,
                                                           SettingsWindowRequests requests);

} // namespace mivolk
