#pragma once

#include <functional>

namespace mivolk {

// What a click landed on, as far as the window manager's answer to it goes: what is under the pointer tells.
enum class ClickTarget {
    // Another application's window that the window manager makes active when it is clicked: a normal window, a
    // dialog or a utility window that takes the keyboard.
    activatedWindow,
    // Anything else outside this application: the bare background, a dock or panel, the desktop's own window, a
    // window that takes no keyboard, a pop-up no window manager handles.
    nothingActivated,
    // One of this application's own windows (the launcher, a toast, the tray icon).
    ownWindow,
};

// Reports presses of the left or right mouse button anywhere on the desktop, with what they landed on, on the main
// thread.
class GlobalClickMonitor {
public:
    virtual ~GlobalClickMonitor() = default;

    // Starts reporting to onMouseDown, replacing an earlier callback; clicks made before the call are not reported,
    // also when it was running already. False when the desktop cannot report such clicks; nothing is reported then.
    virtual bool start(std::function<void(ClickTarget)> onMouseDown) = 0;
    // Stops reporting; harmless when not started.
    virtual void stop() = 0;
};

} // namespace mivolk
