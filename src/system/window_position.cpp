#include "system/window_position.h"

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
    return QString::fromLatin1(kNames[static_cast<std::size_t>(position)].raw);
}

std::optional<WindowPosition> windowPositionFromString(const QString &raw)
{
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

} // namespace mivolk
