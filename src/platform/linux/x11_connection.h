#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace mivolk {

// Qt's own connection to the X server, with the root window of its default screen. Every X11 service of the
// application shares it, so grabs and window properties belong to this client.
struct X11Connection {
    xcb_connection_t *connection = nullptr;
    std::uint32_t root = 0;
};

// A connection of a service's own to the X server: events it selects there leave what Qt's connection selects
// untouched, and Qt's event loop never reads them. onReadable runs on the opening thread whenever the server has
// sent something; it reads the events itself.
class X11EventConnection {
public:
    // Nothing when no connection can be made.
    static std::unique_ptr<X11EventConnection> open(std::function<void()> onReadable);
    ~X11EventConnection();
    X11EventConnection(const X11EventConnection &) = delete;
    X11EventConnection &operator=(const X11EventConnection &) = delete;

    xcb_connection_t *connection() const { return m_connection; }
    // The root window of the connection's default screen.
    std::uint32_t root() const { return m_root; }
    // After the connection broke: nothing more to read.
    void stopReading();

private:
    X11EventConnection(xcb_connection_t *connection, std::uint32_t root);

    xcb_connection_t *m_connection;
    std::uint32_t m_root;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Answers nothing when the application does not run on the xcb platform (no DISPLAY, a pure Wayland session, or
// the offscreen platform).
std::optional<X11Connection> qtX11Connection();

// Whether an X server answers at the display DISPLAY names, tried on a connection of its own that is closed again:
// Qt aborts the process when it cannot open its display, so this is asked first.
bool x11DisplayAnswers();

// Why the X11 services are unavailable, as one line for logs and messages; empty when they are available.
QString x11UnavailableReason();

// True when a compositing manager runs (it owns the _NET_WM_CM_S0 selection): only then can windows be see-through.
bool x11CompositingActive();

// The root window of the given screen; the first screen's when there is no such screen.
std::uint32_t rootWindowOfScreen(xcb_connection_t *connection, int screenNumber);

// Interns an atom on the connection (cached per name); 0 when the server does not answer.
std::uint32_t internAtom(xcb_connection_t *connection, const QByteArray &name);

// Reads a window property of the given type (AnyPropertyType when type is 0) as raw bytes; nothing when the window
// or the property does not exist.
std::optional<QByteArray> readWindowProperty(xcb_connection_t *connection, std::uint32_t window, std::uint32_t property,
                                             std::uint32_t type);
// Every 32-bit value of a WINDOW, ATOM or CARDINAL list property (empty when it does not exist).
std::vector<std::uint32_t> readWindowProperty32List(xcb_connection_t *connection, std::uint32_t window,
                                                    std::uint32_t property, std::uint32_t type);
// The first 32-bit value of a WINDOW or CARDINAL property.
std::optional<std::uint32_t> readWindowProperty32(xcb_connection_t *connection, std::uint32_t window,
                                                  std::uint32_t property, std::uint32_t type);

// The window's type as a window manager reads it: the first of its _NET_WM_WINDOW_TYPE list that is a type of the
// desktop's standard ("_NET_WM_WINDOW_TYPE_DOCK", ...). Toolkits add _NET_WM_WINDOW_TYPE_NORMAL after a special type
// of their own for window managers that know no better; no type at all means a normal window.
QByteArray windowTypeOf(xcb_connection_t *connection, std::uint32_t window);

} // namespace mivolk
