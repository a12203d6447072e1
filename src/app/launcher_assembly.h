#pragma once

#include <functional>
#include <memory>

namespace mivolk {

class LauncherWindow;
class ServiceContainer;

// What the launcher asks of the application around it.
struct LauncherHooks {
    std::function<void()> showSettings;
    std::function<void()> terminate;
    std::function<void()> rescanTools; // a background tool scan, after a library operation
};

// The launcher as the application runs it: the window with its root view, the view-model over the real search
// providers, the action executor and the container's services. The window owns all of it.
std::unique_ptr<LauncherWindow> makeLauncherWindow(ServiceContainer &container, LauncherHooks hooks);

} // namespace mivolk
