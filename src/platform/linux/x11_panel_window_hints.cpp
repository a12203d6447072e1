#include "platform/linux/x11_panel_window_hints.h"

#include "platform/linux/x11_connection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

namespace mivolk {

void X11PanelWindowHints::applyFloatingPanelHints(quintptr windowId)
{
    const std::optional<X11Connection> x11 = qtX11Connection();
    if (!x11 || windowId == 0) {
        return;
    }
    xcb_connection_t *c = x11->connection;
    const auto window = static_cast<xcb_window_t>(windowId);
    const xcb_atom_t wmState = internAtom(c, "_NET_WM_STATE");

    std::vector<xcb_atom_t> states = readWindowProperty32List(c, window, wmState, XCB_ATOM_ATOM);
    for (const char *name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t atom = internAtom(c, name);
        if (atom != 0 && std::find(states.begin(), states.end(), atom) == states.end()) {
            states.push_back(atom);
        }
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, wmState, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, internAtom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_flush(c);
}

bool X11PanelWindowHints::givesKeyboardFocus(const QByteArray &eventType, const void *message) const
{
    if (eventType != "xcb_generic_event_t" || message == nullptr) {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_FOCUS_IN) {
        return false;
    }
    const auto *focus = static_cast<const xcb_focus_in_event_t *>(message);
    return focus->detail != XCB_NOTIFY_DETAIL_POINTER;
}

} // namespace mivolk
