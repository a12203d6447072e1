#pragma once

#include "platform/linux/x11_connection.h"
#include "platform/window_mover.h"

namespace mivolk {

// EWMH window placement: _NET_MOVERESIZE_WINDOW for the frame (maximised states cleared first, _NET_FRAME_EXTENTS
// for the decorations), _NET_WORKAREA for the space panels leave free, _NET_WM_STATE_FULLSCREEN for full screen.
// Requests go to the window manager as client messages; it applies them shortly after.
class X11WindowMover final : public WindowMover {
public:
    X11WindowMover();

    QString unavailableReason() const override;
    bool isManagedWindow(std::uint32_t window) const override;
    std::optional<QRectF> visibleFrame() const override;
    std::optional<QRectF> windowFrame(std::uint32_t window) const override;
    FrameWrite setWindowFrame(std::uint32_t window, const QRectF &frame) override;
    std::optional<bool> isFullScreen(std::uint32_t window) const override;
    bool setFullScreen(std::uint32_t window, bool fullScreen) override;

private:
    struct Extents {
        std::int32_t left = 0, right = 0, top = 0, bottom = 0;
    };
    Extents frameExtents(std::uint32_t window) const;
    bool hasState(std::uint32_t window, const char *state) const;
    // A _NET_WM_STATE request: action 0 removes, 1 adds.
    void changeState(std::uint32_t window, std::uint32_t action, const char *first, const char *second = nullptr);
    void sendToWindowManager(std::uint32_t window, const char *type, const std::uint32_t (&data)[5]);

    std::optional<X11Connection> m_x11;
};

} // namespace mivolk
