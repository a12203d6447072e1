/*
 * Gives the rest of the program its way to X11: Qt's own connection and its root window, a
 * separate connection whose socket wakes the event loop, and helpers that intern atoms through one
 * process-wide cache and read window properties. X11EventConnection::open makes the connection and
 * its socket notifier together, and the destructor drops the notifier before closing the
 * connection. The remaining functions say whether X11 is usable at all, why not, and whether a
 * compositing manager runs.
 */
#include "platform/linux/x11_connection.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace mivolk {

std::optional<X11Connection> qtX11Connection()
{
    // Without a QGuiApplication, or on a platform other than xcb where the native interface is
    // null, there is no connection to lend.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (app == nullptr) {
        return std::nullopt;
    }
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return std::nullopt;
    }
    xcb_connection_t *connection = x11->connection();

    // The screen number comes from DISPLAY (":0.1" is screen 1); Qt uses the same default screen.
    int screenNumber = 0;
    char *host = nullptr;
    int display = 0;
    // xcb_parse_display returns 0 when DISPLAY is unset or malformed, and screenNumber is then
    // reset so the first screen is used; host is allocated by the call and freed right after.
    if (xcb_parse_display(nullptr, &host, &display, &screenNumber) == 0) {
        screenNumber = 0;
    }
    std::free(host);

    return X11Connection{connection, rootWindowOfScreen(connection, screenNumber)};
}

std::unique_ptr<X11EventConnection> X11EventConnection::open(std::function<void()> onReadable)
{
    int screenNumber = 0;
    // A connection of its own, apart from Qt's, so its events are read here and not by Qt;
    // xcb_connect sets screenNumber from DISPLAY.
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns a connection object even when it fails, and that object must still be
    // disconnected to be freed.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<X11EventConnection> opened(
        new X11EventConnection(connection, rootWindowOfScreen(connection, screenNumber)));
    // The notifier fires when the connection's socket has bytes to read; it is also the lambda's
    // context object, so onReadable can run no more once the notifier is gone.
    opened->m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(opened->m_notifier.get(), &QSocketNotifier::activated, opened->m_notifier.get(),
                     [onReadable = std::move(onReadable)] { onReadable(); });
    return opened;
}

X11EventConnection::X11EventConnection(xcb_connection_t *connection, std::uint32_t root)
    : m_connection(connection), m_root(root)
{
}

X11EventConnection::~X11EventConnection()
{
    // The notifier goes first, so nothing still watches the descriptor that xcb_disconnect closes.
    m_notifier.reset();
    xcb_disconnect(m_connection);
}

void X11EventConnection::stopReading()
{
    // Only stops the wake-ups; the connection stays open until the object is destroyed.
    m_notifier->setEnabled(false);
}

std::uint32_t rootWindowOfScreen(xcb_connection_t *connection, int screenNumber)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the requested screen; a number past the last one runs rem down to 0, so the first
    // screen is used. With two screens, screen 1 stops after one step with rem 1, and screen 3
    // ends with rem 0 and falls back.
    for (int i = 0; it.rem > 0 && i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0) {
        it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    }
    return it.data->root;
}

bool x11DisplayAnswers()
{
    // A throwaway connection that only tests whether the display in DISPLAY accepts clients,
    // whatever platform Qt runs on.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

QString x11UnavailableReason()
{
    if (qtX11Connection().has_value()) {
        return {};
    }
    // An unset DISPLAY with WAYLAND_DISPLAY set means a Wayland session without XWayland; a set
    // DISPLAY with no Qt connection means Qt chose another platform, which is named.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            return QStringLiteral("Global hot keys need X11: this is a Wayland session without XWayland (DISPLAY is "
                                  "not set)");
        }
        return QStringLiteral("Global hot keys need an X11 display: DISPLAY is not set");
    }
    return QStringLiteral("Global hot keys need X11: Qt does not run on the xcb platform here (%1)")
        .arg(QGuiApplication::platformName());
}

bool x11CompositingActive()
{
    const std::optional<X11Connection> x11 = qtX11Connection();
    if (!x11) {
        return false;
    }
    // A compositing manager owns this EWMH selection for screen 0; an atom of 0 means the intern
    // failed and nothing can be asked.
    const std::uint32_t selection = internAtom(x11->connection, "_NET_WM_CM_S0");
    if (selection == 0) {
        return false;
    }
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(x11->connection, xcb_get_selection_owner(x11->connection, selection), nullptr);
    const bool owned = reply != nullptr && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

std::uint32_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    // The lookup and the insert each hold the lock, but the server round trip does not, so two
    // threads may intern the same name at once and store the same atom; a failed request is not
    // cached and is tried again later.
    static QMutex mutex;
    static QHash<QByteArray, std::uint32_t> cache; // atoms are server-wide, so one cache serves every connection
    {
        QMutexLocker lock(&mutex);
        if (auto it = cache.constFind(name); it != cache.constEnd()) {
            return *it;
        }
    }
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.constData());
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) {
        return 0;
    }
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    QMutexLocker lock(&mutex);
    cache.insert(name, atom);
    return atom;
}

std::optional<QByteArray> readWindowProperty(xcb_connection_t *connection, std::uint32_t window, std::uint32_t property,
                                             std::uint32_t type)
{
    // A zero window or property makes no request at all.
    if (connection == nullptr || window == 0 || property == 0) {
        return std::nullopt;
    }
    // 64 KiB of 32-bit units is far more than any property read here holds.
    xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, property,
                         type == 0 ? static_cast<std::uint32_t>(XCB_GET_PROPERTY_TYPE_ANY) : type, 0, 16384);
    // A null reply is an error such as a window that is gone; a reply of type None means the
    // property is absent. A present property of another type than asked gives its real type and no
    // bytes, so an empty array comes back.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    std::optional<QByteArray> value;
    if (reply->type != XCB_NONE) {
        const int length = xcb_get_property_value_length(reply);
        value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), length);
    }
    std::free(reply);
    return value;
}

std::vector<std::uint32_t> readWindowProperty32List(xcb_connection_t *connection, std::uint32_t window,
                                                    std::uint32_t property, std::uint32_t type)
{
    std::vector<std::uint32_t> values;
    if (const std::optional<QByteArray> bytes = readWindowProperty(connection, window, property, type)) {
        // Trailing bytes that do not fill a whole value are dropped: 10 bytes give 2 values.
        values.resize(static_cast<std::size_t>(bytes->size()) / sizeof(std::uint32_t));
        // A property can be present but empty (a window manager sets an empty _NET_WM_STATE on plain windows):
        // the empty vector then has no storage, and memcpy must not be given its null pointer.
        if (!values.empty()) {
            std::memcpy(values.data(), bytes->constData(), values.size() * sizeof(std::uint32_t));
        }
    }
    return values;
}

std::optional<std::uint32_t> readWindowProperty32(xcb_connection_t *connection, std::uint32_t window,
                                                  std::uint32_t property, std::uint32_t type)
{
    const std::optional<QByteArray> bytes = readWindowProperty(connection, window, property, type);
    // An absent or empty property gives no value; from a longer one only the first 32-bit value is
    // taken.
    if (!bytes || bytes->size() < static_cast<qsizetype>(sizeof(std::uint32_t))) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, bytes->constData(), sizeof value);
    return value;
}

QByteArray windowTypeOf(xcb_connection_t *connection, std::uint32_t window)
{
    // Each name is interned once through internAtom's cache, then compared with the window's
    // atoms.
    static const std::array<QByteArray, 14> known{
        "_NET_WM_WINDOW_TYPE_NORMAL",     "_NET_WM_WINDOW_TYPE_DIALOG",  "_NET_WM_WINDOW_TYPE_DESKTOP",
        "_NET_WM_WINDOW_TYPE_DOCK",       "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR",
        "_NET_WM_WINDOW_TYPE_MENU",       "_NET_WM_WINDOW_TYPE_SPLASH",  "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
        "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
        "_NET_WM_WINDOW_TYPE_COMBO",      "_NET_WM_WINDOW_TYPE_DND"};
    const std::vector<std::uint32_t> types =
        readWindowProperty32List(connection, window, internAtom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    // The first of the window's types that is in the list wins, so the property's own order
    // decides.
    for (const std::uint32_t atom : types) {
        const auto it =
            std::ranges::find_if(known, [&](const QByteArray &name) { return internAtom(connection, name) == atom; });
        if (it != known.end()) {
            return *it;
        }
    }
    // A window without the property, or with no type listed here, counts as a normal window.
    return known.front();
}

} // namespace mivolk
