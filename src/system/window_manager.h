#pragma once

#include "system/window_position.h"

#include <QtCore/QRectF>

#include <cstdint>

namespace mivolk {

class PermissionManager;
class WindowMover;

// Moves the window of the application in front (or, while Mivolk itself is in front, of the application that was
// in front before it) to a placement. The target search, focus hand-back and error toasts are the permission
// manager's; this class works out and writes the frame. Main thread only.
class WindowManager {
public:
    // Both references must outlive the manager.
    WindowManager(WindowMover &mover, PermissionManager &permissions);

    // True when the placement was applied; otherwise the failure was reported to the user.
    bool applyWindowPosition(WindowPosition position);

private:
    bool repositionWindow(std::uint32_t window, WindowPosition position);
    bool setWindowFrame(std::uint32_t window, const QRectF &frame);
    bool toggleFullScreen(std::uint32_t window);

    WindowMover &m_mover;
    PermissionManager &m_permissions;
};

} // namespace mivolk
