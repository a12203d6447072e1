#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <cstdint>
#include <optional>

namespace mivolk {

// An application as the desktop sees it: the top-level window that was active, and the process that owns it.
struct RunningApplication {
    std::uint32_t windowId = 0;
    qint64 processId = 0; // 0 when the window does not say
    QString name;         // for log lines: the window class ("XTerm"), else the window title
    QString identifier;   // the window's instance name ("xterm")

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

// Which application is in front, and bringing one back to the front.
class FrontApplicationTracker {
public:
    virtual ~FrontApplicationTracker() = default;

    // The application whose window is active now; nothing when no window is active.
    virtual std::optional<RunningApplication> frontApplication() const = 0;
    // Asks the window manager to activate the application's window (or, when that window is gone, another
    // window of the same process). False when there is nothing to activate. Activation itself is asynchronous.
    virtual bool activate(const RunningApplication &application) = 0;
};

} // namespace mivolk
