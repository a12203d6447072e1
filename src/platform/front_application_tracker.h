#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mivolk {

// An application as the desktop sees it: the top-level window that was active, and the process that owns it.
struct RunningApplication {
    std::uint32_t windowId = 0;
    qint64 processId = 0; // 0 when the window does not say
    QString name;         // for log lines: the window class ("XTerm"), else the window title
    QString identifier;   // the window's instance name ("xterm")
    // Has an ordinary window (not only docks, desktops, splash screens or windows kept off the task bar).
    bool isRegular = true;
    // Draws the desktop or a panel (a desktop or dock window): never a target of its own.
    bool isDesktopShell = false;

    bool operator==(const RunningApplication &) const = default;

    // "localized name, else identifier, else Unknown", as log lines name an application.
    QString displayName() const
    {
        if (!name.isEmpty()) {
            return name;
        }
        return identifier.isEmpty() ? QStringLiteral("Unknown") : identifier;
    }
};

// Two descriptions name the same application when they name the same process; a window that names no process
// is an application of its own.
inline bool isSameApplication(const RunningApplication &a, const RunningApplication &b)
{
    if (a.processId != 0 || b.processId != 0) {
        return a.processId == b.processId;
    }
    return a.windowId == b.windowId;
}

// Which application is in front, which applications have windows, and bringing one back to the front.
class FrontApplicationTracker {
public:
    using ObserverId = std::uint64_t;
    // The new front application; nothing when no window is active.
    using ActivationHandler = std::function<void(const std::optional<RunningApplication> &front)>;

    virtual ~FrontApplicationTracker() = default;

    // The application whose window is active now; nothing when no window is active. Callable from any thread.
    virtual std::optional<RunningApplication> frontApplication() const = 0;
    // Asks the window manager to activate the application's window (or, when that window is gone, another
    // window of the same process). False when there is nothing to activate. Activation itself is asynchronous.
    virtual bool activate(const RunningApplication &application) = 0;
    // Asks the window manager to give one of Mivolk's own windows the keyboard, as a pager asks: window managers
    // grant that at any focus-stealing setting, where a request of the window's own may be turned down. May follow
    // the window's showing at once, before the manager has taken it in. False when the window system cannot be asked
    // that way; the window then asks through the toolkit. Activation itself is asynchronous.
    virtual bool activateOwnWindow(std::uint32_t windowId) = 0;

    // Reports every later change of the active window to handler, on the thread the tracker was made on (where
    // observers are also added and removed), until the observer is removed. A report may repeat the window last
    // reported: it can have changed and changed back in between. Answers 0 when changes cannot be observed here;
    // other ids are never 0.
    virtual ObserverId addActivationObserver(ActivationHandler handler) = 0;
    virtual void removeActivationObserver(ObserverId id) = 0;

    // The applications that have managed windows, one per process, topmost first; each described by its topmost
    // window. Callable from any thread.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    // The managed windows of the application, topmost first. Callable from any thread.
    virtual std::vector<std::uint32_t> windowsOf(const RunningApplication &application) const = 0;
};

} // namespace mivolk
