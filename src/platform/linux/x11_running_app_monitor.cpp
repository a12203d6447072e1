/*
 * Lists other applications' top-level windows on X11 and reports when that list changes.
 * runningWindows reads _NET_CLIENT_LIST from the root window and, for each window, its process id,
 * its WM_CLASS pair and the desktop file named in its process's /proc environment. start selects
 * property-change events on the root window and installs a native event filter, which calls the
 * stored callback whenever _NET_CLIENT_LIST changes. stop clears the callback and removes the
 * filter, and the destructor calls stop.
 */
#include "platform/linux/x11_running_app_monitor.h"

#include "platform/linux/x11_connection.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <xcb/xcb.h>

#include <cstdlib>

namespace mivolk {

X11RunningAppMonitor::X11RunningAppMonitor() = default;

X11RunningAppMonitor::~X11RunningAppMonitor()
{
    stop();
}

QString X11RunningAppMonitor::launchedDesktopFile(qint64 processId)
{
    if (processId <= 0) {
        return {};
    }
    // Another user's process usually cannot be read here, which gives an empty result.
    QFile file(QStringLiteral("/proc/%1/environ").arg(processId));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QByteArray key = QByteArrayLiteral("GIO_LAUNCHED_DESKTOP_FILE=");
    const QByteArray environment = file.read(1 << 20); // a bound, for a process with a huge environment
    // Entries are NUL separated; the first one starting with the key wins, and its value is
    // decoded as a local file name.
    for (const QByteArray &variable : environment.split('\0')) {
        if (variable.startsWith(key)) {
            return QFile::decodeName(variable.mid(key.size()));
        }
    }
    return {};
}

QList<RunningWindow> X11RunningAppMonitor::runningWindows() const
{
    const auto x11 = qtX11Connection();
    if (!x11) {
        return {};
    }
    xcb_connection_t *connection = x11->connection;
    QList<RunningWindow> windows;
    const std::vector<std::uint32_t> clients =
        readWindowProperty32List(connection, x11->root, internAtom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    const std::uint32_t pidAtom = internAtom(connection, "_NET_WM_PID");
    for (const std::uint32_t window : clients) {
        RunningWindow running;
        // A window without _NET_WM_PID keeps processId 0, and launchedDesktopFile(0) then returns
        // empty.
        running.processId = readWindowProperty32(connection, window, pidAtom, XCB_ATOM_CARDINAL).value_or(0);
        if (running.processId == QCoreApplication::applicationPid()) {
            continue; // our own windows are not another application
        }
        // WM_CLASS holds two NUL-terminated strings: the instance name, then the class name.
        if (const auto wmClass = readWindowProperty(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
            const QList<QByteArray> parts = wmClass->split('\0');
            // value() returns an empty array for a missing part, so a short WM_CLASS leaves the
            // class name empty.
            running.instanceName = QString::fromLocal8Bit(parts.value(0));
            running.className = QString::fromLocal8Bit(parts.value(1));
        }
        running.launchedDesktopFile = launchedDesktopFile(running.processId);
        windows.append(running);
    }
    return windows;
}

bool X11RunningAppMonitor::start(std::function<void()> onChange)
{
    // The callback is stored even when start fails, but without the filter it is never called.
    m_onChange = std::move(onChange);
    const auto x11 = qtX11Connection();
    if (!x11 || QCoreApplication::instance() == nullptr) {
        return false;
    }
    xcb_connection_t *connection = x11->connection;
    m_clientListAtom = internAtom(connection, "_NET_CLIENT_LIST");
    // Ask for property changes on the root window, keeping whatever this client already selected there.
    const auto cookie = xcb_get_window_attributes(connection, x11->root);
    if (xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(connection, cookie, nullptr)) {
        // The event mask is kept per client and this request replaces it, so the OR keeps the
        // events this connection already receives on the root window.
        const std::uint32_t mask = reply->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(reply);
        xcb_change_window_attributes(connection, x11->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }
    // Installed once across repeated starts; start also returns true when the attribute query
    // failed and no root events were selected.
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return true;
}

void X11RunningAppMonitor::stop()
{
    m_onChange = nullptr;
    if (m_filterInstalled && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    m_filterInstalled = false;
}

bool X11RunningAppMonitor::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || message == nullptr || !m_onChange) {
        return false;
    }
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
        // An atom of 0, before start has interned it, matches no property.
        if (property->atom == m_clientListAtom && m_clientListAtom != 0) {
            m_onChange();
        }
    }
    return false; // others may want the event too
}

} // namespace mivolk
