#pragma once

#include "platform/front_application_tracker.h"
#include "platform/linux/x11_connection.h"

namespace mivolk {

// The front application through EWMH: _NET_ACTIVE_WINDOW and the window's _NET_WM_PID and WM_CLASS; activation
// by a _NET_ACTIVE_WINDOW client message to the root window. Off X11 it reports nothing and activates nothing.
class X11FrontApplicationTracker final : public FrontApplicationTracker {
public:
    X11FrontApplicationTracker();

    std::optional<RunningApplication> frontApplication() const override;
    bool activate(const RunningApplication &application) override;

private:
    std::optional<X11Connection> m_x11;
};

} // namespace mivolk
