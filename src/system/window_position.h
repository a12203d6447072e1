#pragma once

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

inline size_t qHash(WindowPosition position, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(position), seed);
}

} // namespace mivolk
