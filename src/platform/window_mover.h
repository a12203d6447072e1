#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace mivolk {

// What placing another application's window asks of the desktop. Frames are outer frames (the window manager's
// decorations included) in screen pixels, origin at the top-left of the screen, y growing downwards.
class WindowMover {
public:
    struct FrameWrite {
        bool positionSet = false;
        bool sizeSet = false;
    };

    virtual ~WindowMover() = default;

    // Empty when windows can be placed here; otherwise why not, in one line.
    virtual QString unavailableReason() const = 0;
    // Whether the window is one the window manager manages (a top-level window of an application).
    virtual bool isManagedWindow(std::uint32_t window) const = 0;
    // The work area of the main screen: the screen without the space that panels and docks reserve.
    virtual std::optional<QRectF> visibleFrame() const = 0;
    virtual std::optional<QRectF> windowFrame(std::uint32_t window) const = 0;
    // Leaves a maximised state first, so that the window manager honours the new frame.
    virtual FrameWrite setWindowFrame(std::uint32_t window, const QRectF &frame) = 0;
    // Nothing when the state cannot be read.
    virtual std::optional<bool> isFullScreen(std::uint32_t window) const = 0;
    virtual bool setFullScreen(std::uint32_t window, bool fullScreen) = 0;
};

} // namespace mivolk
