#include "system/window_manager.h"

#include "base/app_logger.h"
#include "launcher/active_application_memory.h"
#include "platform/window_mover.h"

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::windowManager();
}

} // namespace

QString windowManagementErrorText(WindowManagementError error)
{
    const auto text = [](const char *title, const char *message) -> QString {
        return QString::fromLatin1(title) + QStringLiteral(": ") + QString::fromLatin1(message);
    };
    switch (error) {
    case WindowManagementError::permissionDenied:
        return {};
    case WindowManagementError::noTargetApp:
        return text("No Target Application", "Please click on another application's window first, then try the "
                                             "window management command.");
    case WindowManagementError::noWindows:
        return text("No Windows Available", "The target application doesn't have any windows to manage.");
    case WindowManagementError::operationFailed:
        return text("Operation Failed", "The window management operation could not be completed. The target window "
                                        "may not support this operation.");
    }
    return {};
}

WindowManager::WindowManager(WindowMover &mover, FrontApplicationTracker &tracker, ActiveApplicationMemory &memory,
                             qint64 ownProcessId, ShowError showError)
    : m_mover(mover), m_tracker(tracker), m_memory(memory), m_ownProcessId(ownProcessId),
      m_showError(std::move(showError))
{
}

void WindowManager::applyWindowPosition(WindowPosition position)
{
    qCInfo(log(), "Applying window position: %s", qUtf8Printable(toString(position)));
    performWindowOperation(
        [this, position](std::uint32_t window) {
            return position == WindowPosition::fullScreen ? toggleFullScreen(window)
                                                          : repositionWindow(window, position);
        },
        [position] {
            qCInfo(log(), "Successfully applied window position: %s", qUtf8Printable(displayName(position)));
        },
        [this](WindowManagementError error) { showWindowManagementError(error); });
}

std::optional<RunningApplication> WindowManager::findTargetApplication() const
{
    // The application in front is the one the user is working in; while Mivolk's own window is in front, the
    // one that was in front before it.
    if (const auto front = m_tracker.frontApplication(); front && front->processId != m_ownProcessId) {
        return front;
    }
    return m_memory.lastActiveApplication();
}

void WindowManager::performWindowOperation(const std::function<bool(std::uint32_t window)> &operation,
                                           const std::function<void()> &onSuccess,
                                           const std::function<void(WindowManagementError)> &onFailure)
{
    qCInfo(AppLogger::permissionManager(), "Testing window management capability...");
    if (const QString reason = m_mover.unavailableReason(); !reason.isEmpty()) {
        qCCritical(AppLogger::permissionManager(), "Window management is not available: %s", qUtf8Printable(reason));
        onFailure(WindowManagementError::permissionDenied);
        return;
    }
    const std::optional<RunningApplication> target = findTargetApplication();
    if (!target) {
        qCInfo(AppLogger::permissionManager(),
               "No suitable target application found - permissions granted but no target");
        onFailure(WindowManagementError::noTargetApp);
        return;
    }
    if (!m_mover.isManagedWindow(target->windowId)) {
        qCInfo(AppLogger::permissionManager(), "App has no accessible windows - permissions granted but no windows");
        onFailure(WindowManagementError::noWindows);
        return;
    }
    qCInfo(AppLogger::permissionManager(), "Window management capability test passed for app: %s",
           qUtf8Printable(target->displayName()));
    if (!operation(target->windowId)) {
        onFailure(WindowManagementError::operationFailed);
        return;
    }
    m_tracker.activate(*target);
    qCDebug(AppLogger::permissionManager(), "Restored focus to app: %s", qUtf8Printable(target->displayName()));
    m_memory.clearLastActiveApplication();
    onSuccess();
}

void WindowManager::showWindowManagementError(WindowManagementError error)
{
    // Nothing to grant on this desktop: the reason is in the log, and the permission row of the settings says it.
    const QString text = windowManagementErrorText(error);
    if (!text.isEmpty() && m_showError) {
        m_showError(text);
    }
}

bool WindowManager::repositionWindow(std::uint32_t window, WindowPosition position)
{
    const std::optional<QRectF> visible = m_mover.visibleFrame();
    if (!visible) {
        qCCritical(log(), "Could not get main screen");
        return false;
    }
    std::optional<QRectF> current;
    if (readsCurrentFrame(position)) {
        current = m_mover.windowFrame(window);
    }
    const std::optional<QRectF> frame = calculateFrame(position, *visible, current);
    return frame && setWindowFrame(window, *frame);
}

bool WindowManager::setWindowFrame(std::uint32_t window, const QRectF &frame)
{
    if (!frame.isValid()) {
        qCCritical(log(), "Failed to create AXValue for position or size");
        return false;
    }
    const WindowMover::FrameWrite written = m_mover.setWindowFrame(window, frame);
    if (written.positionSet) {
        qCDebug(log(), "Position set successfully to (%f, %f)", frame.x(), frame.y());
    } else {
        qCDebug(log(), "Position setting failed with result: %d", -1);
    }
    if (written.sizeSet) {
        qCDebug(log(), "Size set successfully to %fx%f", frame.width(), frame.height());
    } else {
        qCDebug(log(), "Size setting failed with result: %d", -1);
    }
    if (!written.positionSet && !written.sizeSet) {
        qCCritical(log(), "Both position and size setting failed");
        return false;
    }
    return true;
}

bool WindowManager::toggleFullScreen(std::uint32_t window)
{
    const std::optional<bool> fullScreen = m_mover.isFullScreen(window);
    if (m_mover.setFullScreen(window, !fullScreen.value_or(false))) {
        qCInfo(log(), "Successfully toggled fullscreen using AXFullScreen attribute");
        return true;
    }
    qCCritical(log(), "Unable to toggle fullscreen");
    return false;
}

} // namespace mivolk
