#pragma once

#include "platform/linux/x11_connection.h"
#include "support/event_loop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRect>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

namespace mivolk::test {

// A round trip on the connection: once it returns, the server has carried out every request sent on it before (an
// ungrab, a property change, a focus request), and whatever events they caused are on their way to their clients.
inline void x11RoundTrip(xcb_connection_t *connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Asks the window manager to act on a window, as a pager or a click on the window's frame does: a client message of
// the given type to the root window. Sent on this process's own lasting connection, never on one opened for it: the
// X server drops the requests it has not read yet from a connection that has gone, so a message sent just before its
// connection closes is lost whenever the server was not scheduled in between.
inline void askWindowManager(std::uint32_t window, const char *type, const std::array<std::uint32_t, 5> &data)
{
    const std::optional<X11Connection> x11 = qtX11Connection();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = internAtom(x11->connection, type);
    std::copy(data.begin(), data.end(), message.data.data32);
    xcb_send_event(x11->connection, 0, x11->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(x11->connection);
}

// Where a window is on the X server now, in root coordinates: what a person sees, whatever the toolkit believes.
// Empty when the window is gone.
inline QRect windowOnRoot(std::uint32_t window)
{
    const std::optional<X11Connection> x11 = qtX11Connection();
    xcb_connection_t *c = x11->connection;
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t *origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x11->root, 0, 0), nullptr);
    QRect rect;
    if (geometry != nullptr && origin != nullptr) {
        rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }
    std::free(geometry);
    std::free(origin);
    return rect;
}

// The window that has the keyboard focus on the X server now (what typing reaches, whatever the toolkit believes).
inline std::uint32_t x11InputFocus()
{
    const std::optional<X11Connection> x11 = qtX11Connection();
    if (!x11) {
        return 0;
    }
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(x11->connection, xcb_get_input_focus(x11->connection), nullptr);
    const std::uint32_t focus = reply != nullptr ? reply->focus : 0;
    std::free(reply);
    return focus;
}

// Waits until the window manager has handled what was sent to it before (a window's moves and sizes, a window that
// went away and the focus falling back from it): it is asked for the frame extents of a new window it does not manage,
// and answers by writing them after what came first. What its answer came after has reached this process too and is
// delivered. Answers whether it answered; false without an X server.
inline bool windowManagerRoundTrip()
{
    const std::optional<X11Connection> x11 = qtX11Connection();
    if (!x11) {
        return false;
    }
    xcb_connection_t *c = x11->connection;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, x11->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    askWindowManager(probe, "_NET_REQUEST_FRAME_EXTENTS", {0, 0, 0, 0, 0});
    const std::uint32_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    const bool answered =
        runEventsUntil([&] { return !readWindowProperty32List(c, probe, extents, XCB_ATOM_CARDINAL).empty(); });
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    x11RoundTrip(c);
    processPendingEvents();
    return answered;
}

// Runs xdotool (key strokes through XTest, window queries) and answers what it printed.
inline QString runXdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// A visible window of the process whose title is exactly the given one; 0 when there is none.
inline quint32 visibleWindow(qint64 pid, const QString &title)
{
    return runXdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                       QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')})
        .section(QLatin1Char('\n'), 0, 0)
        .toUInt();
}

// A program with a window, in its own process: a real other application with a managed window.
class ClientWindow {
public:
    // opener, when given, runs once the program has started, to ask it for a window (a terminal server opens one
    // for each client that asks).
    ClientWindow(const QString &program, const QStringList &arguments, const std::function<void()> &opener = {})
    {
        m_process.start(program, arguments);
        m_process.waitForStarted(5000);
        if (opener) {
            opener();
        }
        // The mapped window: toolkits also make unmapped leader windows that carry the process id.
        runEventsUntil(
            [this] {
                m_window = runXdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--pid"), QString::number(m_process.processId())})
                               .section(QLatin1Char('\n'), 0, 0)
                               .toUInt();
                return m_window != 0;
            },
            10000);
    }
    ~ClientWindow()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    ClientWindow(const ClientWindow &) = delete;
    ClientWindow &operator=(const ClientWindow &) = delete;

    qint64 pid() const { return m_process.processId(); }
    std::uint32_t window() const { return m_window; }
    void activate() const
    {
        runXdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(m_window)});
    }
    bool isActive() const { return runXdotool({QStringLiteral("getactivewindow")}).toUInt() == m_window; }
    // A left click inside the window, as a person clicks into another application: done once the server has the
    // button up again. (The server may take the next program's requests before the rest of this one's; a key sent
    // with --clearmodifiers while the button still looks held would press it again after the key.)
    void click() const
    {
        runXdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(m_window),
                    QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("click"), QStringLiteral("1")});
        const std::optional<X11Connection> x11 = qtX11Connection();
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            xcb_query_pointer_reply_t *pointer =
                xcb_query_pointer_reply(x11->connection, xcb_query_pointer(x11->connection, x11->root), nullptr);
            const bool held = pointer != nullptr && (pointer->mask & XCB_BUTTON_MASK_1) != 0;
            std::free(pointer);
            if (!held) {
                return;
            }
            QThread::msleep(1);
        }
    }

private:
    QProcess m_process;
    std::uint32_t m_window = 0;
};

// An xterm, optionally running a command (given as its words) in place of a shell.
class XtermWindow : public ClientWindow {
public:
    explicit XtermWindow(const QStringList &command = {})
        : ClientWindow(QStringLiteral("xterm"),
                       QStringList{QStringLiteral("-geometry"), QStringLiteral("40x10+10+10")} +
                           (command.isEmpty() ? QStringList{} : QStringList{QStringLiteral("-e")} + command))
    {
    }
};

// A gnome-terminal window running a command (given as its words). Its windows belong to its server, which a client
// asks over the session bus: a server of this test's own, under a name of its own. Both refuse to run without a UTF-8
// locale.
class GnomeTerminalWindow : public ClientWindow {
public:
    explicit GnomeTerminalWindow(const QStringList &command)
        : ClientWindow(
              QStringLiteral("env"), utf8() + QStringList{server(), QStringLiteral("--app-id"), appId()}, [command] {
                  runEventsUntil(
                      [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(appId()).value(); });
                  QProcess::startDetached(QStringLiteral("env"),
                                          utf8() +
                                              QStringList{QStringLiteral("gnome-terminal"), QStringLiteral("--app-id"),
                                                          appId(), QStringLiteral("--")} +
                                              command);
              })
    {
    }

    static bool isInstalled()
    {
        return QFile::exists(server()) && !QStandardPaths::findExecutable(QStringLiteral("gnome-terminal")).isEmpty();
    }

private:
    static QString server() { return QStringLiteral("/usr/libexec/gnome-terminal-server"); }
    static QString appId()
    {
        return QStringLiteral("org.mivolk.TestTerminal%1").arg(QCoreApplication::applicationPid());
    }
    static QStringList utf8() { return {QStringLiteral("LANG=C.UTF-8"), QStringLiteral("LC_ALL=C.UTF-8")}; }
};

// A window of another application, made on a connection of its own (to the display given, or DISPLAY's) as that
// application would make it: with the type, input hints and protocols given, where it asks to be. Up once mapped,
// and, for one a window manager handles, once it handles it.
class ForeignWindow {
public:
    struct Shape {
        const char *type = nullptr; // _NET_WM_WINDOW_TYPE_...; none: no type
        std::optional<bool> input;  // WM_HINTS' input field; none: no WM_HINTS
        bool takeFocus = false;     // WM_TAKE_FOCUS among its protocols
        bool overrideRedirect = false;
    };

    explicit ForeignWindow(const Shape &shape, const QRect &where, const QString &display = {})
        : m_connection(xcb_connect(display.isEmpty() ? nullptr : display.toLocal8Bit().constData(), nullptr))
    {
        xcb_connection_t *c = m_connection;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        m_window = xcb_generate_id(c);
        const std::uint32_t values[] = {screen->white_pixel, shape.overrideRedirect ? 1u : 0u};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, std::int16_t(where.x()),
                          std::int16_t(where.y()), std::uint16_t(where.width()), std::uint16_t(where.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        // USPosition and USSize: window managers place it where it asks.
        const std::uint32_t sizeHints[18] = {1 | 2, std::uint32_t(where.x()), std::uint32_t(where.y()),
                                             std::uint32_t(where.width()), std::uint32_t(where.height())};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                            18, sizeHints);
        if (shape.type != nullptr) {
            const std::uint32_t type = atom(shape.type);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                                &type);
        }
        if (shape.input) {
            const std::uint32_t hints[9] = {1, *shape.input ? 1u : 0u};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        }
        if (shape.takeFocus) {
            const std::uint32_t protocol = atom("WM_TAKE_FOCUS");
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                                &protocol);
        }
        xcb_map_window(c, m_window);
        xcb_flush(c);
        const xcb_atom_t wmState = atom("WM_STATE");
        m_up = runEventsUntil([&] {
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_window), nullptr);
            const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            xcb_get_property_reply_t *state =
                xcb_get_property_reply(c, xcb_get_property(c, 0, m_window, wmState, wmState, 0, 1), nullptr);
            const bool handled = state != nullptr && state->type == wmState;
            std::free(state);
            return viewable && (shape.overrideRedirect || handled);
        });
    }
    ~ForeignWindow() { xcb_disconnect(m_connection); }
    ForeignWindow(const ForeignWindow &) = delete;
    ForeignWindow &operator=(const ForeignWindow &) = delete;

    std::uint32_t window() const { return m_up ? m_window : 0; }

private:
    // Asked of this window's server, uncached: servers number their atoms each their own way.
    std::uint32_t atom(const char *name) const
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const std::uint32_t value = reply != nullptr ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    xcb_connection_t *m_connection;
    std::uint32_t m_window = 0;
    bool m_up = false;
};

// Another X client on its own connection, for taking key grabs before the application does.
class OtherX11Client {
public:
    OtherX11Client() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    // Lets go of every grab before it goes: a grab freed only by the closing connection is freed whenever the server
    // gets round to it, which may be after the next grab someone else asks for.
    ~OtherX11Client()
    {
        xcb_ungrab_key(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
        x11RoundTrip(m_connection);
        xcb_disconnect(m_connection);
    }
    OtherX11Client(const OtherX11Client &) = delete;
    OtherX11Client &operator=(const OtherX11Client &) = delete;

    xcb_keycode_t keycode(xcb_keysym_t sym)
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sym);
        const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return code;
    }
    // Answers the X error code, 0 when the grab was granted.
    int grab(xcb_keycode_t code, std::uint16_t modifiers)
    {
        xcb_generic_error_t *error =
            xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, 0, m_root, modifiers, code,
                                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int status = error != nullptr ? error->error_code : 0;
        std::free(error);
        return status;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
};

} // namespace mivolk::test
