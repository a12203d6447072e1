#pragma once

#include "platform/front_application_tracker.h"
#include "platform/linux/x11_connection.h"

#include <memory>

namespace mivolk {

// The front application through EWMH: _NET_ACTIVE_WINDOW and the window's _NET_WM_PID and WM_CLASS; activation
// by a _NET_ACTIVE_WINDOW client message to the root window, stamped with the X server's current time; changes of
// the active window from the root window's property notifications, read on a second connection of its own so
// that Qt's event selection on the root window stays untouched. Off X11 it reports nothing and activates nothing.
class X11FrontApplicationTracker final : public FrontApplicationTracker {
public:
    X11FrontApplicationTracker();
    ~X11FrontApplicationTracker() override;

    std::optional<RunningApplication> frontApplication() const override;
    bool activate(const RunningApplication &application) override;
    bool activateOwnWindow(std::uint32_t windowId) override;
    ObserverId addActivationObserver(ActivationHandler handler) override;
    void removeActivationObserver(ObserverId id) override;
    std::vector<RunningApplication> runningApplications() const override;
    std::vector<std::uint32_t> windowsOf(const RunningApplication &application) const override;

private:
    struct Events;

    // The pager's request for the window, whether or not the window manager has taken it in yet.
    bool requestActivation(std::uint32_t window);

    std::optional<X11Connection> m_x11;
    std::unique_ptr<Events> m_events;
};

} // namespace mivolk
