#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <array>
#include <optional>

namespace mivolk {

// The 23 placements a window hot key can move the front window to. The raw values are the keys of the window
// hot keys in the settings file; the enumerator order is the order every walk over all placements uses.
enum class WindowPosition {
    leftHalf,
    rightHalf,
    centerHalf,
    topHalf,
    bottomHalf,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
    firstThird,
    centerThird,
    lastThird,
    firstTwoThirds,
    lastTwoThirds,
    centerThreeFourths,
    maximize,
    fullScreen,
    almostMaximize,
    maximizeHeight,
    smaller,
    larger,
    center,
    centerProminently,
};

inline constexpr std::size_t kWindowPositionCount = 23;

// Every placement in enumerator order.
const std::array<WindowPosition, kWindowPositionCount> &allWindowPositions();

QString toString(WindowPosition position);                                  // raw value: "left-half", ...
std::optional<WindowPosition> windowPositionFromString(const QString &raw); // exact, case-sensitive
QString displayName(WindowPosition position);                               // "Left Half", ...

// The frame a placement gives a window, in screen coordinates (origin top-left, y downwards): visibleFrame is the
// work area of the screen, currentFrame the window's outer frame (decorations included) when it could be read.
// Nothing for fullScreen, which toggles a state instead of setting a frame.
std::optional<QRectF> calculateFrame(WindowPosition position, const QRectF &visibleFrame,
                                     const std::optional<QRectF> &currentFrame);

// Whether a placement's frame depends on the window's current frame (maximize-height, smaller, larger, center).
bool readsCurrentFrame(WindowPosition position);

// The frame rows that read the current frame use when it cannot be read: 600 by 400, centred in the visible frame.
QRectF defaultWindowFrame(const QRectF &visibleFrame);

inline size_t qHash(WindowPosition position, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(position), seed);
}

} // namespace mivolk
