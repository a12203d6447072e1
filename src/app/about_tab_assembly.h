#pragma once

#include "ui/preferences/settings_view.h"

namespace mivolk {

class ServiceContainer;

// The About tab's page, over the container's settings, application index, usage statistics and URL opener.
SettingsTabFactory makeAboutTabFactory(ServiceContainer &container);

} // namespace mivolk
