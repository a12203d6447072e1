#pragma once

#include "platform/installed_app_catalog.h"

#include <QtCore/QAbstractNativeEventFilter>

#include <cstdint>

namespace mivolk {

// Running applications from the window manager's client list (_NET_CLIENT_LIST): each window's WM_CLASS and
// _NET_WM_PID, and the desktop file GIO launched its process from (GIO_LAUNCHED_DESKTOP_FILE in the process's
// environment, when it is ours to read). Changes of the list are seen as property changes on the root window.
class X11RunningAppMonitor final : public RunningAppMonitor, private QAbstractNativeEventFilter {
public:
    X11RunningAppMonitor();
    ~X11RunningAppMonitor() override;

    QList<RunningWindow> runningWindows() const override;
    bool start(std::function<void()> onChange) override;
    void stop() override;

    // GIO_LAUNCHED_DESKTOP_FILE of a process, read from /proc; empty when unknown.
    static QString launchedDesktopFile(qint64 processId);

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    std::function<void()> m_onChange;
    bool m_filterInstalled = false;
    std::uint32_t m_clientListAtom = 0;
};

} // namespace mivolk
