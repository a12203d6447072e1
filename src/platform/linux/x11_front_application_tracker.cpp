#include "platform/linux/x11_front_application_tracker.h"

#include "base/app_logger.h"

#include <QtCore/QObject>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace mivolk {

namespace {

std::uint32_t activeWindowAtom(xcb_connection_t *connection)
{
    return internAtom(connection, "_NET_ACTIVE_WINDOW");
}

// Managed windows, topmost first: the stacking list when the window manager keeps one, else the mapping order.
std::vector<std::uint32_t> clientsTopmostFirst(xcb_connection_t *connection, std::uint32_t root)
{
    std::vector<std::uint32_t> clients = readWindowProperty32List(
        connection, root, internAtom(connection, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    if (clients.empty()) {
        clients =
            readWindowProperty32List(connection, root, internAtom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    }
    std::reverse(clients.begin(), clients.end());
    return clients;
}

qint64 processIdOf(xcb_connection_t *connection, std::uint32_t window)
{
    return readWindowProperty32(connection, window, internAtom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL)
        .value_or(0);
}

bool hasAtom(const std::vector<std::uint32_t> &atoms, xcb_connection_t *connection, const char *name)
{
    const std::uint32_t atom = internAtom(connection, name);
    return atom != 0 && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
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

    const std::vector<std::uint32_t> states =
        readWindowProperty32List(connection, window, internAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    const QByteArray type = windowTypeOf(connection, window);
    application.isDesktopShell = type == "_NET_WM_WINDOW_TYPE_DESKTOP" || type == "_NET_WM_WINDOW_TYPE_DOCK";
    application.isRegular = (type == "_NET_WM_WINDOW_TYPE_NORMAL" || type == "_NET_WM_WINDOW_TYPE_DIALOG") &&
                            !hasAtom(states, connection, "_NET_WM_STATE_SKIP_TASKBAR");
    return application;
}

} // namespace

// The second connection: root property notifications for activation changes, and a window of its own whose
// property changes tell the server's current time.
struct X11FrontApplicationTracker::Events {
    std::mutex mutex; // the connection's event queue is read when it is readable and by serverTime()
    std::unique_ptr<X11EventConnection> events;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_window_t clockWindow = XCB_WINDOW_NONE;
    std::uint32_t activeAtom = 0;
    std::uint32_t clockAtom = 0;
    bool opened = false;

    std::map<ObserverId, ActivationHandler> observers;
    ObserverId nextId = 1;
    bool changePending = false;
    bool dispatchQueued = false;
    QObject context; // queued reports run on its thread and end with it
    const X11FrontApplicationTracker *tracker = nullptr;

    bool open()
    {
        if (opened) {
            return connection != nullptr;
        }
        opened = true;
        events = X11EventConnection::open([this] { readEvents(); });
        if (!events) {
            qCWarning(AppLogger::permissionManager(), "⚠️ Cannot open a second X11 connection for activations");
            return false;
        }
        xcb_connection_t *c = events->connection();
        connection = c;
        root = events->root();
        activeAtom = activeWindowAtom(c);
        clockAtom = internAtom(c, "_MIVOLK_SERVER_TIME");

        const std::uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
        clockWindow = xcb_generate_id(c);
        const std::uint32_t clockMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, 0, clockWindow, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &clockMask);
        xcb_flush(c);
        return true;
    }

    // Notes an activation change in the event; answers the time of a change on the clock window, else 0.
    // Called with the mutex held.
    std::uint32_t take(xcb_generic_event_t *event)
    {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
            return 0;
        }
        const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
        if (property->window == root && property->atom == activeAtom) {
            changePending = true;
        } else if (property->window == clockWindow && property->atom == clockAtom) {
            return property->time;
        }
        return 0;
    }

    void readEvents()
    {
        {
            std::lock_guard lock(mutex);
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                take(event);
                std::free(event);
            }
            if (xcb_connection_has_error(connection) != 0) {
                events->stopReading();
                qCWarning(AppLogger::permissionManager(), "❌ The X11 connection for activations was lost");
                return;
            }
        }
        dispatch();
    }

    // Reports the active window to every observer after a change.
    void dispatch()
    {
        {
            std::lock_guard lock(mutex);
            dispatchQueued = false;
            if (!changePending) {
                return;
            }
            changePending = false;
        }
        // Reported even when the window is the one reported last: it may have changed and changed back since
        // (the launcher took the focus and handed it back), and the observers compare with what they know.
        const std::optional<RunningApplication> front = tracker->frontApplication();
        // A handler may add or remove observers: call a copy, skipping those removed meanwhile.
        const std::map<ObserverId, ActivationHandler> current = observers;
        for (const auto &[id, handler] : current) {
            if (observers.contains(id)) {
                handler(front);
            }
        }
    }

    // The server's current time: the time stamp of a property change made now (one round trip).
    std::uint32_t serverTime()
    {
        std::unique_lock lock(mutex);
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, clockWindow, clockAtom, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(connection);
        std::uint32_t time = XCB_CURRENT_TIME;
        while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
            time = take(event);
            std::free(event);
            if (time != 0) {
                break;
            }
        }
        // Events read along with the answer wait in the connection's queue, where no readiness of the socket reports
        // them.
        while (xcb_generic_event_t *event = xcb_poll_for_queued_event(connection)) {
            take(event);
            std::free(event);
        }
        // Activation changes read here are reported from the event loop, as if read there.
        if (changePending && !dispatchQueued) {
            dispatchQueued = true;
            QMetaObject::invokeMethod(
                &context, [this] { dispatch(); }, Qt::QueuedConnection);
        }
        return time;
    }
};

X11FrontApplicationTracker::X11FrontApplicationTracker()
    : m_x11(qtX11Connection()), m_events(std::make_unique<Events>())
{
    m_events->tracker = this;
}

X11FrontApplicationTracker::~X11FrontApplicationTracker() = default;

std::optional<RunningApplication> X11FrontApplicationTracker::frontApplication() const
{
    if (!m_x11) {
        return std::nullopt;
    }
    xcb_connection_t *connection = m_x11->connection;
    const std::optional<std::uint32_t> active =
        readWindowProperty32(connection, m_x11->root, activeWindowAtom(connection), XCB_ATOM_WINDOW);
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
    const std::vector<std::uint32_t> clients = clientsTopmostFirst(connection, m_x11->root);
    std::uint32_t target = 0;
    if (std::find(clients.begin(), clients.end(), application.windowId) != clients.end()) {
        target = application.windowId;
    } else if (application.processId != 0) {
        // The remembered window is gone: fall back to the topmost other window of the same process.
        for (std::uint32_t window : clients) {
            if (processIdOf(connection, window) == application.processId) {
                target = window;
                break;
            }
        }
    }
    return target != 0 && requestActivation(target);
}

bool X11FrontApplicationTracker::activateOwnWindow(std::uint32_t windowId)
{
    return m_x11 && windowId != 0 && requestActivation(windowId);
}

bool X11FrontApplicationTracker::requestActivation(std::uint32_t window)
{
    xcb_connection_t *connection = m_x11->connection;
    // Window managers weigh an activation request by its time stamp against the user's last action; the
    // server's current time is later than anything the user did (the hot key that opened the launcher too), so the
    // request is honoured, and the focus change it brings is never older than the last one.
    const std::uint32_t time = m_events->open() ? m_events->serverTime() : XCB_CURRENT_TIME;
    const std::optional<std::uint32_t> current =
        readWindowProperty32(connection, m_x11->root, activeWindowAtom(connection), XCB_ATOM_WINDOW);
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = activeWindowAtom(connection);
    message.data.data32[0] = 2; // source: a pager, which window managers obey without focus-stealing checks
    message.data.data32[1] = time;
    message.data.data32[2] = current.value_or(0);
    xcb_send_event(connection, 0, m_x11->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    return true;
}

FrontApplicationTracker::ObserverId X11FrontApplicationTracker::addActivationObserver(ActivationHandler handler)
{
    if (!m_x11 || !m_events->open()) {
        return 0;
    }
    const ObserverId id = m_events->nextId++;
    m_events->observers.emplace(id, std::move(handler));
    return id;
}

void X11FrontApplicationTracker::removeActivationObserver(ObserverId id)
{
    m_events->observers.erase(id);
}

std::vector<RunningApplication> X11FrontApplicationTracker::runningApplications() const
{
    std::vector<RunningApplication> applications;
    if (!m_x11) {
        return applications;
    }
    xcb_connection_t *connection = m_x11->connection;
    for (std::uint32_t window : clientsTopmostFirst(connection, m_x11->root)) {
        const RunningApplication described = describe(connection, window);
        auto same = std::find_if(applications.begin(), applications.end(),
                                 [&](const RunningApplication &known) { return isSameApplication(known, described); });
        if (same == applications.end()) {
            applications.push_back(described);
            continue;
        }
        // Described by its topmost ordinary window; any desktop or dock window makes the process a shell.
        const bool shell = same->isDesktopShell || described.isDesktopShell;
        if (!same->isRegular && described.isRegular) {
            *same = described;
        }
        same->isDesktopShell = shell;
    }
    return applications;
}

std::vector<std::uint32_t> X11FrontApplicationTracker::windowsOf(const RunningApplication &application) const
{
    std::vector<std::uint32_t> windows;
    if (!m_x11) {
        return windows;
    }
    xcb_connection_t *connection = m_x11->connection;
    for (std::uint32_t window : clientsTopmostFirst(connection, m_x11->root)) {
        const bool owned = application.processId != 0 ? processIdOf(connection, window) == application.processId
                                                      : window == application.windowId;
        if (owned) {
            windows.push_back(window);
        }
    }
    return windows;
}

} // namespace mivolk
