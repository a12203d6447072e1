#pragma once

#include "app/startup_services.h"

#include <functional>
#include <memory>

namespace mivolk {

class ServiceContainer;

// The welcome window as start-up shows it, teaching the launcher key the settings hold.
std::unique_ptr<OnboardingWindowHost>
makeOnboardingWindowHost(ServiceContainer &container, std::function<void()> onComplete, std::function<void()> onClosed);

} // namespace mivolk
