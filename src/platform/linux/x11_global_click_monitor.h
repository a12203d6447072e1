#pragma once

#include "platform/global_click_monitor.h"

#include <memory>

namespace mivolk {

// Clicks anywhere on the X server, read as XInput 2 raw button events on the root window: they reach every client
// that asks, whichever window takes the click, without grabbing the pointer. A connection of its own keeps these
// events away from Qt's event handling. What a click landed on is read off the window under the pointer when the
// click is read: the window manager's client there, its type and whether it takes the keyboard.
class X11GlobalClickMonitor final : public GlobalClickMonitor {
public:
    X11GlobalClickMonitor();
    ~X11GlobalClickMonitor() override;
    X11GlobalClickMonitor(const X11GlobalClickMonitor &) = delete;
    X11GlobalClickMonitor &operator=(const X11GlobalClickMonitor &) = delete;

    bool start(std::function<void(ClickTarget)> onMouseDown) override;
    void stop() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mivolk
