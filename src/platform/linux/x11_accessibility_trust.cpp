/*
 * Decides whether pasting and window management can work by asking Qt's own X11 connection, on
 * each call, for the XTEST extension and an EWMH window manager; the first missing one gives the
 * reason, and an empty reason means trusted.
 */
#include "platform/linux/x11_accessibility_trust.h"

#include "platform/linux/x11_connection.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace mivolk {

namespace {

bool hasXTest(xcb_connection_t *connection)
{
    // xcb_get_extension_data keeps the answer per connection after its first query, so later
    // checks make no new round trip.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_test_id);
    return extension != nullptr && extension->present != 0;
}

// An EWMH window manager names its check window on the root window, and that window names itself.
bool hasEwmhWindowManager(xcb_connection_t *connection, std::uint32_t root)
{
    const std::uint32_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    const std::optional<std::uint32_t> window = readWindowProperty32(connection, root, check, XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE) {
        return false;
    }
    // A property left behind by a manager that has exited points at a window that is gone or no
    // longer names itself, so the two reads differ and no manager is reported.
    return readWindowProperty32(connection, *window, check, XCB_ATOM_WINDOW) == window;
}

} // namespace

bool X11AccessibilityTrust::isProcessTrusted() const
{
    return notTrustedReason().isEmpty();
}

QString X11AccessibilityTrust::notTrustedReason() const
{
    const std::optional<X11Connection> x11 = qtX11Connection();
    if (!x11) {
        return QStringLiteral("Pasting and window management need an X11 display");
    }
    if (!hasXTest(x11->connection)) {
        return QStringLiteral("Pasting and window management need the XTEST extension of the X server");
    }
    if (!hasEwmhWindowManager(x11->connection, x11->root)) {
        return QStringLiteral("Pasting and window management need a window manager that follows EWMH");
    }
    return {};
}

} // namespace mivolk
