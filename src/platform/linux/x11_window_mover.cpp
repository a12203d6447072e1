/*
 * Reads and changes other applications' window placement through an EWMH window manager, using the
 * Qt xcb connection taken at construction. Geometry reads go straight to the server: window
 * geometry, coordinate translation, _NET_FRAME_EXTENTS and _NET_WORKAREA. Every change is a client
 * message sent to the root window for the window manager to carry out. Public calls first check
 * the connection, and the changing calls and isFullScreen also check membership in
 * _NET_CLIENT_LIST, so the private helpers can use m_x11 unchecked.
 */
#include "platform/linux/x11_window_mover.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mivolk {

namespace {

// _NET_MOVERESIZE_WINDOW flags: north-west gravity (x and y place the frame's top-left corner), all four values
// given, sent as a pager so that the window manager does not treat it as the application's own wish.
constexpr std::uint32_t kNorthWestGravity = 1;
// Bits 8 to 11 tell the manager that x, y, width and height are all present.
constexpr std::uint32_t kAllValues = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11);
// Placed in bits 12-13 of the move/resize flags, and in data[3] of a _NET_WM_STATE request.
constexpr std::uint32_t kSourcePager = 2;

std::uint32_t asCardinal(double value)
{
    // Goes through int32 so a negative coordinate keeps its 32-bit two's complement pattern: -20.4
    // rounds to -20 and reads back as -20 when taken as signed.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value)));
}

} // namespace

X11WindowMover::X11WindowMover() : m_x11(qtX11Connection()) {}

QString X11WindowMover::unavailableReason() const
{
    if (!m_x11) {
        return x11UnavailableReason();
    }
    xcb_connection_t *c = m_x11->connection;
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(c, &xcb_test_id);
    // Without XTEST the mover reports itself unavailable, whatever window manager runs.
    if (xtest == nullptr || xtest->present == 0) {
        return QStringLiteral("the X server has no XTEST extension");
    }
    // An EWMH window manager names its check window on the root window and on that window itself.
    const std::uint32_t check = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
    const auto child = readWindowProperty32(c, m_x11->root, check, XCB_ATOM_WINDOW);
    // Compares optionals: a missing property on the child, or one naming another window, means no
    // live manager.
    if (!child || readWindowProperty32(c, *child, check, XCB_ATOM_WINDOW) != child) {
        return QStringLiteral("no EWMH window manager is running");
    }
    return {};
}

bool X11WindowMover::isManagedWindow(std::uint32_t window) const
{
    if (!m_x11 || window == 0) {
        return false;
    }
    const std::vector<std::uint32_t> clients = readWindowProperty32List(
        m_x11->connection, m_x11->root, internAtom(m_x11->connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    return std::find(clients.cbegin(), clients.cend(), window) != clients.cend();
}

std::optional<QRectF> X11WindowMover::visibleFrame() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!m_x11 || screen == nullptr) {
        return std::nullopt;
    }
    // The main screen in device pixels, as the window manager counts.
    const qreal ratio = screen->devicePixelRatio();
    const QRect logical = screen->geometry();
    // Example: ratio 2 and logical 0,0 1920×1080 gives 0,0 3840×2160 in device pixels.
    const QRectF main(logical.x() * ratio, logical.y() * ratio, logical.width() * ratio, logical.height() * ratio);

    xcb_connection_t *c = m_x11->connection;
    const std::uint32_t desktop =
        readWindowProperty32(c, m_x11->root, internAtom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL).value_or(0);
    const std::vector<std::uint32_t> areas =
        readWindowProperty32List(c, m_x11->root, internAtom(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    // _NET_WORKAREA holds four values per desktop; desktop 1 starts at index 4 and needs at least
    // 8 values, else the whole main screen is used.
    const std::size_t at = static_cast<std::size_t>(desktop) * 4;
    if (areas.size() < at + 4) {
        return main;
    }
    // The work area spans every monitor; the main screen's share of it is what a placement fills.
    const QRectF work(static_cast<std::int32_t>(areas[at]), static_cast<std::int32_t>(areas[at + 1]), areas[at + 2],
                      areas[at + 3]);
    // An empty overlap, such as a work area lying on another monitor, falls back to the whole main
    // screen.
    const QRectF visible = work.intersected(main);
    return visible.isEmpty() ? main : visible;
}

X11WindowMover::Extents X11WindowMover::frameExtents(std::uint32_t window) const
{
    const std::vector<std::uint32_t> values = readWindowProperty32List(
        m_x11->connection, window, internAtom(m_x11->connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    // Values are left, right, top, bottom; a missing or short property gives zero extents.
    if (values.size() < 4) {
        return {};
    }
    return {static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[1]),
            static_cast<std::int32_t>(values[2]), static_cast<std::int32_t>(values[3])};
}

std::optional<QRectF> X11WindowMover::windowFrame(std::uint32_t window) const
{
    if (!m_x11 || window == 0) {
        return std::nullopt;
    }
    xcb_connection_t *c = m_x11->connection;
    // Both requests go out before either reply is awaited; geometry gives the client's size,
    // translation its origin in root coordinates.
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t *origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, m_x11->root, 0, 0), nullptr);
    std::optional<QRectF> frame;
    if (geometry != nullptr && origin != nullptr) {
        // Example: client origin 100,80 and size 800×600 with extents left 2, right 2, top 30,
        // bottom 2 gives the frame 98,50 804×632.
        const Extents e = frameExtents(window);
        frame = QRectF(origin->dst_x - e.left, origin->dst_y - e.top, geometry->width + e.left + e.right,
                       geometry->height + e.top + e.bottom);
    }
    // free on a null reply does nothing, so both replies are freed whichever request failed.
    std::free(geometry);
    std::free(origin);
    return frame;
}

void X11WindowMover::sendToWindowManager(std::uint32_t window, const char *type, const std::uint32_t (&data)[5])
{
    xcb_connection_t *c = m_x11->connection;
    xcb_client_message_event_t message;
    // Zeroed so the sequence field and unused data slots go out as 0.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = internAtom(c, type);
    std::copy(std::begin(data), std::end(data), message.data.data32);
    // EWMH requests go to the root window with both substructure masks, which is where the window
    // manager listens; propagation is off.
    xcb_send_event(c, 0, m_x11->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
}

bool X11WindowMover::hasState(std::uint32_t window, const char *state) const
{
    xcb_connection_t *c = m_x11->connection;
    const std::vector<std::uint32_t> states =
        readWindowProperty32List(c, window, internAtom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    return std::find(states.cbegin(), states.cend(), internAtom(c, state)) != states.cend();
}

void X11WindowMover::changeState(std::uint32_t window, std::uint32_t action, const char *first, const char *second)
{
    xcb_connection_t *c = m_x11->connection;
    // Data: the action, the first state atom, the second atom or 0 for none, then the pager
    // source.
    sendToWindowManager(
        window, "_NET_WM_STATE",
        {action, internAtom(c, first), second != nullptr ? internAtom(c, second) : 0u, kSourcePager, 0});
}

WindowMover::FrameWrite X11WindowMover::setWindowFrame(std::uint32_t window, const QRectF &frame)
{
    if (!isManagedWindow(window)) {
        return {};
    }
    // A maximised window keeps its maximised size whatever it is asked to take.
    if (hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") || hasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ")) {
        // One message clears both axes even when only one was set; it is sent before the move so
        // it reaches the manager first.
        changeState(window, 0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    }
    // The size asked for is the client's: the frame less the decorations.
    const Extents e = frameExtents(window);
    // Example: an 800-wide frame with extents left 2 and right 2 asks for a 796-wide client; max
    // keeps the size at least 1 when the extents exceed the frame.
    const double width = std::max(1.0, frame.width() - e.left - e.right);
    const double height = std::max(1.0, frame.height() - e.top - e.bottom);
    sendToWindowManager(window, "_NET_MOVERESIZE_WINDOW",
                        {kNorthWestGravity | kAllValues | (kSourcePager << 12), asCardinal(frame.x()),
                         asCardinal(frame.y()), asCardinal(width), asCardinal(height)});
    // Success means the requests were sent; the manager applies them later, so an immediate
    // windowFrame may still return the old frame.
    return {true, true};
}

std::optional<bool> X11WindowMover::isFullScreen(std::uint32_t window) const
{
    if (!isManagedWindow(window)) {
        return std::nullopt;
    }
    return hasState(window, "_NET_WM_STATE_FULLSCREEN");
}

bool X11WindowMover::setFullScreen(std::uint32_t window, bool fullScreen)
{
    if (!isManagedWindow(window)) {
        return false;
    }
    changeState(window, fullScreen ? 1 : 0, "_NET_WM_STATE_FULLSCREEN");
    return true;
}

} // namespace mivolk
