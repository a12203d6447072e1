#pragma once

#include "ui/preferences/settings_view.h"

namespace mivolk {

class ServiceContainer;

// The settings window's Providers tab over the container's provider store, settings, toasts and file revealer; a
// change that reaches providers.json hands the new list to the install flow.
SettingsTabFactory makeProvidersTabFactory(ServiceContainer &container);

} // namespace mivolk
