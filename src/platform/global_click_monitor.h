#pragma once

#include <functional>

namespace mivolk {

// Reports presses of the left or right mouse button in other applications' windows (clicks on this application's
// own windows are not reported), on the main thread.
class GlobalClickMonitor {
public:
    virtual ~GlobalClickMonitor() = default;

    // Starts reporting to onMouseDown, replacing an earlier callback; clicks made before the call are not reported,
    // also when it was running already. False when the desktop cannot report such clicks; nothing is reported then.
    virtual bool start(std::function<void()> onMouseDown) = 0;
    // Stops reporting; harmless when not started.
    virtual void stop() = 0;
};

} // namespace mivolk
