#pragma once

#include "ui/preferences/settings_view.h"

namespace mivolk {

class ServiceContainer;

// The Projects tab's page, over the container's project registry, worktree syncer, tools, install status, toasts
// and Trash.
SettingsTabFactory makeProjectsTabFactory(ServiceContainer &container);

} // namespace mivolk
