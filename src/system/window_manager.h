#pragma once

#include "platform/front_application_tracker.h"
#include "system/window_position.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <cstdint>
#include <functional>
#include <optional>

namespace mivolk {

class ActiveApplicationMemory;
class WindowMover;

// Why a window operation did not run or did not work.
enum class WindowManagementError { permissionDenied, noTargetApp, noWindows, operationFailed };

// The toast text for the user: title, ": " and message. Empty for permissionDenied, which shows no toast.
QString windowManagementErrorText(WindowManagementError error);

// Moves the window of the application in front (or, while Mivolk itself is in front, of the application that was
// in front before it) to a placement. Main thread only.
class WindowManager {
public:
    using ShowError = std::function<void(const QString &text)>;

    // All references must outlive the manager. ownProcessId: this application, never a target. showError shows
    // an error toast.
    WindowManager(WindowMover &mover, FrontApplicationTracker &tracker, ActiveApplicationMemory &memory,
                  qint64 ownProcessId, ShowError showError);

    void applyWindowPosition(WindowPosition position);

private:
    // Finds the target window and runs the operation on it; calls exactly one of the two callbacks.
    void performWindowOperation(const std::function<bool(std::uint32_t window)> &operation,
                                const std::function<void()> &onSuccess,
                                const std::function<void(WindowManagementError)> &onFailure);
    std::optional<RunningApplication> findTargetApplication() const;
    void showWindowManagementError(WindowManagementError error);
    bool repositionWindow(std::uint32_t window, WindowPosition position);
    bool setWindowFrame(std::uint32_t window, const QRectF &frame);
    bool toggleFullScreen(std::uint32_t window);

    WindowMover &m_mover;
    FrontApplicationTracker &m_tracker;
    ActiveApplicationMemory &m_memory;
    qint64 m_ownProcessId;
    ShowError m_showError;
};

} // namespace mivolk
