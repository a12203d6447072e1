/*
 * Names each placement for the settings and the UI through a table indexed by enumerator value. It
 * also computes the frame each placement gives a window from the screen's visible frame, plus, for
 * four placements, the window's current frame. Frames are plain arithmetic on the visible frame's
 * origin and size.
 */
#include "system/window_position.h"

#include <algorithm>

namespace mivolk {

namespace {

struct Names {
    const char *raw;
    const char *display;
};

// Indexed by the enumerator.
constexpr Names kNames[kWindowPositionCount] = {
    {"left-half", "Left Half"},
    {"right-half", "Right Half"},
    {"center-half", "Center Half"},
    {"top-half", "Top Half"},
    {"bottom-half", "Bottom Half"},
    {"top-left", "Top Left"},
    {"top-right", "Top Right"},
    {"bottom-left", "Bottom Left"},
    {"bottom-right", "Bottom Right"},
    {"first-third", "First Third"},
    {"center-third", "Center Third"},
    {"last-third", "Last Third"},
    {"first-two-thirds", "First Two Thirds"},
    {"last-two-thirds", "Last Two Thirds"},
    {"center-three-fourths", "Center Three Fourths"},
    {"maximize", "Maximize"},
    {"full-screen", "Full Screen"},
    {"almost-maximize", "Almost Maximize"},
    {"maximize-height", "Maximize Height"},
    {"smaller", "Smaller"},
    {"larger", "Larger"},
    {"center", "Center"},
    {"center-prominently", "Center Prominently"},
};

// Entry i is the enumerator of value i; enum class values run from 0 without gaps here, so this
// lists every placement in declaration order.
constexpr std::array<WindowPosition, kWindowPositionCount> makeAll()
{
    std::array<WindowPosition, kWindowPositionCount> all{};
    for (std::size_t i = 0; i < kWindowPositionCount; ++i) {
        all[i] = static_cast<WindowPosition>(i);
    }
    return all;
}

constexpr auto kAll = makeAll();

} // namespace

const std::array<WindowPosition, kWindowPositionCount> &allWindowPositions()
{
    return kAll;
}

QString toString(WindowPosition position)
{
    // position must be one of the 23 enumerators, since it indexes kNames directly.
    return QString::fromLatin1(kNames[static_cast<std::size_t>(position)].raw);
}

std::optional<WindowPosition> windowPositionFromString(const QString &raw)
{
    // Linear scan of the 23 raw names, exact and case-sensitive; any other text gives nothing.
    for (WindowPosition position : kAll) {
        if (raw == QLatin1String(kNames[static_cast<std::size_t>(position)].raw)) {
            return position;
        }
    }
    return std::nullopt;
}

QString displayName(WindowPosition position)
{
    return QString::fromLatin1(kNames[static_cast<std::size_t>(position)].display);
}

bool readsCurrentFrame(WindowPosition position)
{
    switch (position) {
    case WindowPosition::maximizeHeight:
    case WindowPosition::smaller:
    case WindowPosition::larger:
    case WindowPosition::center:
        return true;
    default:
        return false;
    }
}

QRectF defaultWindowFrame(const QRectF &visibleFrame)
{
    // With a visible frame at (0, 25) of 1440 by 875, x is 720 - 300 = 420 and y is 25 + 437.5 -
    // 200 = 262.5.
    return {visibleFrame.x() + visibleFrame.width() / 2 - 300, visibleFrame.y() + visibleFrame.height() / 2 - 200, 600,
            400};
}

std::optional<QRectF> calculateFrame(WindowPosition position, const QRectF &visibleFrame,
                                     const std::optional<QRectF> &currentFrame)
{
    const double X = visibleFrame.x();
    const double Y = visibleFrame.y();
    const double W = visibleFrame.width();
    const double H = visibleFrame.height();
    // Only the four placements that read the current frame use these values; the others depend on
    // the visible frame alone.
    const QRectF current = currentFrame.value_or(defaultWindowFrame(visibleFrame));
    const double cx = current.x();
    const double cy = current.y();
    const double cw = current.width();
    const double ch = current.height();

    switch (position) {
    case WindowPosition::leftHalf:
        return QRectF(X, Y, W * 0.5, H);
    case WindowPosition::rightHalf:
        return QRectF(X + W * 0.5, Y, W * 0.5, H);
    case WindowPosition::centerHalf:
        return QRectF(X + W * 0.25, Y, W * 0.5, H);
    case WindowPosition::topHalf:
        return QRectF(X, Y, W, H * 0.5);
    case WindowPosition::bottomHalf:
        return QRectF(X, Y + H * 0.5, W, H * 0.5);
    case WindowPosition::topLeft:
        return QRectF(X, Y, W * 0.5, H * 0.5);
    case WindowPosition::topRight:
        return QRectF(X + W * 0.5, Y, W * 0.5, H * 0.5);
    case WindowPosition::bottomLeft:
        return QRectF(X, Y + H * 0.5, W * 0.5, H * 0.5);
    case WindowPosition::bottomRight:
        return QRectF(X + W * 0.5, Y + H * 0.5, W * 0.5, H * 0.5);
    case WindowPosition::firstThird:
        return QRectF(X, Y, W / 3, H);
    case WindowPosition::centerThird:
        return QRectF(X + W / 3, Y, W / 3, H);
    case WindowPosition::lastThird:
        return QRectF(X + (W + W) / 3, Y, W / 3, H);
    case WindowPosition::firstTwoThirds:
        return QRectF(X, Y, (W + W) / 3, H);
    case WindowPosition::lastTwoThirds:
        return QRectF(X + W / 3, Y, (W + W) / 3, H);
    case WindowPosition::centerThreeFourths: {
        // Three quarters of the width, centred: with W 1440, w is 1080 and x is X + 180.
        const double w = W * 3 * 0.25;
        return QRectF(X + (W - w) * 0.5, Y, w, H);
    }
    case WindowPosition::maximize:
        return QRectF(X, Y, W, H);
    case WindowPosition::fullScreen:
        return std::nullopt;
    case WindowPosition::almostMaximize: {
        const double w = W * 0.95;
        const double h = H * 0.95;
        // 95 percent in each direction, centred and then moved down 25: with Y 0 and H 800, h is
        // 760 and y is 20 + 25 = 45.
        return QRectF(X + (W - w) * 0.5, Y + (H - h) * 0.5 + 25, w, h);
    }
    case WindowPosition::maximizeHeight:
        return QRectF(cx, Y, cw, H);
    case WindowPosition::smaller: {
        // Shrinks by 50 each way, down to 300 by 200, keeping the old centre: 600 by 400 becomes
        // 550 by 350, moved 25 right and down.
        const double w = std::max(cw - 50, 300.0);
        const double h = std::max(ch - 50, 200.0);
        return QRectF(cx + (cw - w) * 0.5, cy + (ch - h) * 0.5, w, h);
    }
    case WindowPosition::larger:
        // Grows by 50 each way and moves 25 up and left, with the origin kept inside the visible
        // frame's top-left and the size capped at its size: with cw 1420 and W 1440 the width is
        // 1440.
        return QRectF(std::max(X, cx - 25), std::max(Y, cy - 25), std::min(cw + 50, W), std::min(ch + 50, H));
    case WindowPosition::center:
        return QRectF(X + (W - cw) * 0.5, Y + (H - ch) * 0.5, cw, ch);
    case WindowPosition::centerProminently: {
        const double w = W * 0.7;
        const double h = H * 0.7;
        return QRectF(X + (W - w) * 0.5, Y + (H - h) * 0.5, w, h);
    }
    }
    // Reached only for a value outside the 23 enumerators, since every case above returns.
    return std::nullopt;
}

} // namespace mivolk
