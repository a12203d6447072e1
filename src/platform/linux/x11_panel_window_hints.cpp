/*
 * Helpers for a floating panel window on X11. applyFloatingPanelHints merges the EWMH sticky and
 * skip states into the window's existing _NET_WM_STATE and places it on all desktops.
 * givesKeyboardFocus classifies native FocusIn events. isWithdrawn and holdsKeyboardFocus ask the
 * server about the window's current parent, WM_STATE and focus. The calls taking a window id fetch
 * Qt's xcb connection themselves and treat a missing connection or id 0 as no window.
 */
#include "platform/linux/x11_panel_window_hints.h"

#include "platform/linux/x11_connection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace mivolk {

namespace {

// The window's parent, or nothing when the window is gone.
std::optional<xcb_window_t> parentOf(xcb_connection_t *c, xcb_window_t window)
{
    // A failed query, such as on a destroyed window, gives no reply, which callers read as a gone
    // window.
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (tree == nullptr) {
        return std::nullopt;
    }
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    return parent;
}

} // namespace

void X11PanelWindowHints::applyFloatingPanelHints(quintptr windowId)
{
    const std::optional<X11Connection> x11 = qtX11Connection();
    if (!x11 || windowId == 0) {
        return;
    }
    xcb_connection_t *c = x11->connection;
    const auto window = static_cast<xcb_window_t>(windowId);
    const xcb_atom_t wmState = internAtom(c, "_NET_WM_STATE");

    // REPLACE overwrites the whole list, so the existing states are read and only missing atoms
    // appended; an atom that could not be interned (0) is skipped.
    std::vector<xcb_atom_t> states = readWindowProperty32List(c, window, wmState, XCB_ATOM_ATOM);
    for (const char *name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t atom = internAtom(c, name);
        if (atom != 0 && std::find(states.begin(), states.end(), atom) == states.end()) {
            states.push_back(atom);
        }
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, wmState, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    // The EWMH all-desktops value, written as one 32-bit CARDINAL.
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
    // A NotifyPointer FocusIn goes to the window under the pointer without the focus moving to it.
    return focus->detail != XCB_NOTIFY_DETAIL_POINTER;
}

bool X11PanelWindowHints::isWithdrawn(quintptr windowId) const
{
    const std::optional<X11Connection> x11 = qtX11Connection();
    if (!x11 || windowId == 0) {
        return true;
    }
    xcb_connection_t *c = x11->connection;
    const auto window = static_cast<xcb_window_t>(windowId);
    // A gone window gives nothing, which differs from the root and so counts as not withdrawn.
    if (parentOf(c, window) != x11->root) {
        return false; // still in the manager's frame (or gone)
    }
    const xcb_atom_t wmState = internAtom(c, "WM_STATE");
    // WM_STATE is typed by its own atom; a missing property and state 0 both count as withdrawn.
    const std::optional<std::uint32_t> state = readWindowProperty32(c, window, wmState, wmState);
    constexpr std::uint32_t kWithdrawnState = 0;
    return !state || *state == kWithdrawnState;
}

bool X11PanelWindowHints::holdsKeyboardFocus(quintptr windowId) const
{
    const std::optional<X11Connection> x11 = qtX11Connection();
    if (!x11 || windowId == 0) {
        return false;
    }
    xcb_connection_t *c = x11->connection;
    xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (focus == nullptr) {
        return false;
    }
    std::optional<xcb_window_t> window = focus->focus;
    std::free(focus);
    // The focus may sit on a window inside the panel: walk up to the root.
    // None and PointerRoot are no windows.
    for (int depth = 0; window && *window > XCB_INPUT_FOCUS_POINTER_ROOT && *window != x11->root && depth < 64;
         ++depth) {
        if (*window == static_cast<xcb_window_t>(windowId)) {
            return true;
        }
        window = parentOf(c, *window);
    }
    return false;
}

} // namespace mivolk
