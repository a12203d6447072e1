#pragma once

#include "platform/front_application_tracker.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace mivolk {

class AccessibilityTrust;
class ToastManager;

// What the window-management test found: a window to act on and its application, or why there is none.
struct WindowManagementResult {
    enum class Kind { available, permissionDenied, noTargetApp, noWindows };

    Kind kind = Kind::noTargetApp;
    std::uint32_t window = 0;              // available: the application's topmost window
    std::optional<RunningApplication> app; // available: the target application

    static WindowManagementResult available(std::uint32_t window, RunningApplication app)
    {
        return {Kind::available, window, std::move(app)};
    }
    bool operator==(const WindowManagementResult &) const = default;
};

enum class WindowManagementError { permissionDenied, noTargetApp, noWindows, operationFailed };

struct WindowManagementErrorText {
    QString title;
    QString message;
};

// The title and message shown for an error (permissionDenied has none: the permission request runs instead).
WindowManagementErrorText userFriendlyDescription(WindowManagementError error);

// Remembers the application that was in front before this one (the target of window placement and the
// application the launcher hands focus back to), tests whether window management is possible at all, runs window
// operations behind that test and turns their failures into toasts. Lives on the GUI thread; the remembered
// application and the test may be read from any thread.
class PermissionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool windowManagementAvailable READ windowManagementAvailable NOTIFY windowManagementAvailableChanged)
public:
    // ownProcessId: this application's process; its own windows are never remembered or targeted.
    // toasts: where error toasts go; none: they are only logged.
    PermissionManager(FrontApplicationTracker &tracker, AccessibilityTrust &trust, qint64 ownProcessId,
                      ToastManager *toasts = nullptr, QObject *parent = nullptr);
    ~PermissionManager() override;

    bool windowManagementAvailable() const { return m_windowManagementAvailable; }
    std::optional<RunningApplication> lastActiveApplication() const;

    // Remembers the front application, unless there is none or it is this application.
    void updateLastActiveApplication();
    WindowManagementResult testWindowManagementCapability() const;
    void requestWindowManagementPermissions();
    // Runs operation on the target window; calls exactly one of the callbacks before it returns.
    void performWindowOperation(const std::function<bool(std::uint32_t window)> &operation,
                                const std::function<void()> &onSuccess,
                                const std::function<void(WindowManagementError)> &onFailure);
    // Returns at once; the toast (or the permission request) follows on the GUI thread.
    void showWindowManagementError(WindowManagementError error);

    FrontApplicationTracker &tracker() const { return m_tracker; }
    AccessibilityTrust &trust() const { return m_trust; }

Q_SIGNALS:
    void windowManagementAvailableChanged(bool available);

private:
    void setupAppActivationObserver();
    void handleAppActivation(const std::optional<RunningApplication> &application);
    std::optional<RunningApplication> findTargetApplication() const;
    bool isThisApplication(const RunningApplication &application) const;
    void setLastActiveApplication(std::optional<RunningApplication> application);
    void setWindowManagementAvailableLater(bool available);

    FrontApplicationTracker &m_tracker;
    AccessibilityTrust &m_trust;
    qint64 m_ownProcessId;
    ToastManager *m_toasts;
    bool m_windowManagementAvailable = false;
    mutable std::mutex m_mutex;
    std::optional<RunningApplication> m_lastActiveApplication;
    FrontApplicationTracker::ObserverId m_appActivationObserver = 0;
};

} // namespace mivolk
