/*
 * Carries out one placement: applyWindowPosition gives PermissionManager an operation on the
 * target window plus success and failure callbacks. The operation either toggles full screen or
 * computes a frame with calculateFrame and writes it through WindowMover.
 */
#include "system/window_manager.h"

#include "base/app_logger.h"
#include "platform/window_mover.h"
#include "system/permission_manager.h"

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::windowManager();
}

} // namespace

WindowManager::WindowManager(WindowMover &mover, PermissionManager &permissions)
    : m_mover(mover), m_permissions(permissions)
{
}

bool WindowManager::applyWindowPosition(WindowPosition position)
{
    qCInfo(log(), "Applying window position: %s", qUtf8Printable(toString(position)));
    // Set only by the success callback, so true comes back only when that callback ran before
    // performWindowOperation returned.
    bool applied = false;
    m_permissions.performWindowOperation(
        [this, position](std::uint32_t window) {
            // fullScreen gets no frame from calculateFrame, so it toggles the window's state
            // instead.
            return position == WindowPosition::fullScreen ? toggleFullScreen(window)
                                                          : repositionWindow(window, position);
        },
        [position, &applied] {
            applied = true;
            qCInfo(log(), "Successfully applied window position: %s", qUtf8Printable(displayName(position)));
        },
        [this](WindowManagementError error) { m_permissions.showWindowManagementError(error); });
    return applied;
}

bool WindowManager::repositionWindow(std::uint32_t window, WindowPosition position)
{
    const std::optional<QRectF> visible = m_mover.visibleFrame();
    if (!visible) {
        qCCritical(log(), "Could not get main screen");
        return false;
    }
    std::optional<QRectF> current;
    // The window's frame is read only for the four placements that use it; when it is not read,
    // calculateFrame falls back to the centred 600 by 400 default.
    if (readsCurrentFrame(position)) {
        current = m_mover.windowFrame(window);
    }
    const std::optional<QRectF> frame = calculateFrame(position, *visible, current);
    return frame && setWindowFrame(window, *frame);
}

bool WindowManager::setWindowFrame(std::uint32_t window, const QRectF &frame)
{
    // A QRectF is invalid when its width or height is not positive, for instance a frame computed
    // from a zero-width visible area.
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
    // Setting only one of position and size still counts as success.
    if (!written.positionSet && !written.sizeSet) {
        qCCritical(log(), "Both position and size setting failed");
        return false;
    }
    return true;
}

bool WindowManager::toggleFullScreen(std::uint32_t window)
{
    const std::optional<bool> fullScreen = m_mover.isFullScreen(window);
    // An unreadable state counts as not full screen, so the window is asked to enter full screen.
    if (m_mover.setFullScreen(window, !fullScreen.value_or(false))) {
        qCInfo(log(), "Successfully toggled fullscreen using AXFullScreen attribute");
        return true;
    }
    qCCritical(log(), "Unable to toggle fullscreen");
    return false;
}

} // namespace mivolk
