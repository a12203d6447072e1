#include "platform/linux/x11_front_application_tracker.h"

#include <xcb/xcb.h>

#include <cstring>
#include <vector>

namespace mivolk {

namespace {

std::vector<std::uint32_t> clientList(xcb_connection_t *connection, std::uint32_t root)
{
    return readWindowProperty32List(connection, root, internAtom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
}

qint64 processIdOf(xcb_connection_t *connection, std::uint32_t window)
{
    return readWindowProperty32(connection, window, internAtom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL)
        .value_or(0);
}

RunningApplication describe(xcb_connection_t *connection, std::uint32_t window)
{
    RunningApplication application;
    application.windowId = window;
    application.processId = processIdOf(connection, window);
    // WM_CLASS holds two NUL-terminated strings: the instance name, then the class name.
    if (const auto wmClass = readWindowProperty(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
        const QList<QByteArray> parts = wmClass->split('\0');
        if (!parts.isEmpty()) {
            application.identifier = QString::fromLocal8Bit(parts.value(0));
            application.name = QString::fromLocal8Bit(parts.value(1));
        }
    }
    if (application.name.isEmpty()) {
        const auto title = readWindowProperty(connection, window, internAtom(connection, "_NET_WM_NAME"),
                                              internAtom(connection, "UTF8_STRING"));
        if (title) {
            application.name = QString::fromUtf8(*title);
        }
    }
    return application;
}

} // namespace

X11FrontApplicationTracker::X11FrontApplicationTracker() : m_x11(qtX11Connection()) {}

std::optional<RunningApplication> X11FrontApplicationTracker::frontApplication() const
{
    if (!m_x11) {
        return std::nullopt;
    }
    xcb_connection_t *connection = m_x11->connection;
    const std::optional<std::uint32_t> active =
        readWindowProperty32(connection, m_x11->root, internAtom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    return describe(connection, *active);
}

bool X11FrontApplicationTracker::activate(const RunningApplication &application)
{
    if (!m_x11 || application.windowId == 0) {
        return false;
    }
    xcb_connection_t *connection = m_x11->connection;
    const std::vector<std::uint32_t> clients = clientList(connection, m_x11->root);
    std::uint32_t target = 0;
    for (std::uint32_t window : clients) {
        if (window == application.windowId) {
            target = window;
            break;
        }
    }
    if (target == 0 && application.processId != 0) {
        // The remembered window is gone: fall back to the newest other window of the same process.
        for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
            if (processIdOf(connection, *it) == application.processId) {
                target = *it;
                break;
            }
        }
    }
    if (target == 0) {
        return false;
    }

    const std::optional<std::uint32_t> current =
        readWindowProperty32(connection, m_x11->root, internAtom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = internAtom(connection, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // source: a pager, which window managers obey without focus-stealing checks
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = current.value_or(0);
    xcb_send_event(connection, 0, m_x11->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    return true;
}

} // namespace mivolk
