/*
 * Checks the window position table in two passes. The first pass takes every position to its raw
 * string and parses it back, and pins the list's order, a few raw strings and display names, and
 * the strings the parser must reject. The second pass runs calculateFrame over a table of worked
 * rows against fixed visible frames. Only maximizeHeight, smaller, larger and center are given a
 * current frame, and the test confirms those four are exactly the positions that read one.
 */
#include "system/window_position.h"

#include <gtest/gtest.h>

#include <set>

using namespace mivolk;

TEST(WindowPosition, RawValuesRoundTripExactly)
{
    // A set collects the raw strings, so a duplicate shared by two positions would show up as a
    // smaller size at the end.
    std::set<QString> raws;
    for (const WindowPosition position : allWindowPositions()) {
        const QString raw = toString(position);
        raws.insert(raw);
        EXPECT_EQ(windowPositionFromString(raw), position) << raw.toStdString();
    }
    // 23 distinct raw strings, each parsing back to its own position, so no two positions share a
    // raw value.
    EXPECT_EQ(raws.size(), 23u);
    EXPECT_EQ(allWindowPositions().front(), WindowPosition::leftHalf);
    EXPECT_EQ(allWindowPositions().back(), WindowPosition::centerProminently);
    EXPECT_EQ(toString(WindowPosition::centerThreeFourths), QStringLiteral("center-three-fourths"));
    EXPECT_EQ(displayName(WindowPosition::centerThreeFourths), QStringLiteral("Center Three Fourths"));
    EXPECT_EQ(toString(WindowPosition::fullScreen), QStringLiteral("full-screen"));
    EXPECT_EQ(displayName(WindowPosition::maximizeHeight), QStringLiteral("Maximize Height"));

    // Parsing is exact. A change of case, a missing hyphen, a space instead of a hyphen, an empty
    // string and a leading space all give no value.
    for (const char *bad : {"Left-Half", "fullscreen", "full screen", "", " center"}) {
        EXPECT_FALSE(windowPositionFromString(QString::fromLatin1(bad)).has_value()) << bad;
    }
}

namespace {

struct FrameRow {
    WindowPosition position;
    QRectF visible;
    std::optional<QRectF> current;
    QRectF expected;
};

void expectNear(const QRectF &actual, const QRectF &expected, const std::string &label)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << label;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << label;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << label;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << label;
}

} // namespace

TEST(WindowPosition, FramesOfTheWorkedExamples)
{
    // The visible frame starts 25 down, so every top edge is offset by 25: bottomHalf starts at 25
    // + 875 / 2 = 462.5.
    const QRectF screen(0, 25, 1440, 875);
    // A second visible frame with a nonzero origin (100, 30), used by the larger rows to show
    // growth stopping at that origin and at its size.
    const QRectF other(100, 30, 1440, 870);
    using P = WindowPosition;
    // Worked numbers: centerThreeFourths is 1440 * 0.75 = 1080 wide at x = (1440 - 1080) / 2 =
    // 180. center with a 400 by 300 frame sits at x = (1440 - 400) / 2 = 520, y = 25 + (875 - 300)
    // / 2 = 312.5. larger takes (300, 200, 800, 600) out by 25 on each side to (275, 175, 850,
    // 650).
    const FrameRow rows[] = {
        {P::leftHalf, screen, std::nullopt, {0, 25, 720, 875}},
        {P::rightHalf, screen, std::nullopt, {720, 25, 720, 875}},
        {P::centerHalf, screen, std::nullopt, {360, 25, 720, 875}},
        {P::topHalf, screen, std::nullopt, {0, 25, 1440, 437.5}},
        {P::bottomHalf, screen, std::nullopt, {0, 462.5, 1440, 437.5}},
        {P::topLeft, screen, std::nullopt, {0, 25, 720, 437.5}},
        {P::topRight, screen, std::nullopt, {720, 25, 720, 437.5}},
        {P::bottomLeft, screen, std::nullopt, {0, 462.5, 720, 437.5}},
        {P::bottomRight, screen, std::nullopt, {720, 462.5, 720, 437.5}},
        {P::firstThird, screen, std::nullopt, {0, 25, 480, 875}},
        {P::centerThird, screen, std::nullopt, {480, 25, 480, 875}},
        {P::lastThird, screen, std::nullopt, {960, 25, 480, 875}},
        {P::firstTwoThirds, screen, std::nullopt, {0, 25, 960, 875}},
        {P::lastTwoThirds, screen, std::nullopt, {480, 25, 960, 875}},
        {P::centerThreeFourths, screen, std::nullopt, {180, 25, 1080, 875}},
        {P::maximize, screen, std::nullopt, {0, 25, 1440, 875}},
        {P::almostMaximize, screen, std::nullopt, {36, 71.875, 1368, 831.25}},
        {P::centerProminently, screen, std::nullopt, {216, 156.25, 1008, 612.5}},
        // The current frame is read only by these four; the window may end up partly off screen.
        {P::maximizeHeight, screen, QRectF(50, 300, 400, 200), {50, 25, 400, 875}},
        {P::smaller, screen, QRectF(10, 50, 200, 120), {-40, 10, 300, 200}},
        {P::smaller, screen, QRectF(100, 100, 800, 600), {125, 125, 750, 550}},
        {P::larger, other, QRectF(300, 200, 800, 600), {275, 175, 850, 650}},
        {P::larger, other, QRectF(110, 40, 800, 600), {100, 30, 850, 650}},
        {P::larger, other, QRectF(110, 40, 1430, 860), {100, 30, 1440, 870}},
        {P::center, screen, QRectF(0, 0, 400, 300), {520, 312.5, 400, 300}},
        // Unreadable current frame: the 600 by 400 box centred in the visible frame.
        {P::center, screen, std::nullopt, {420, 262.5, 600, 400}},
        {P::maximizeHeight, screen, std::nullopt, {420, 25, 600, 875}},
    };
    for (const FrameRow &row : rows) {
        const std::string label = toString(row.position).toStdString();
        const std::optional<QRectF> frame = calculateFrame(row.position, row.visible, row.current);
        // ASSERT stops the loop at the first row with no frame, since dereferencing it below would
        // be undefined.
        ASSERT_TRUE(frame.has_value()) << label;
        expectNear(*frame, row.expected, label);
    }
    // fullScreen gives no frame at all, unlike every position in the table above.
    EXPECT_FALSE(calculateFrame(P::fullScreen, screen, std::nullopt).has_value());

    // Asks each position in turn, so a fifth position that starts reading the current frame fails
    // the comparison below.
    std::set<WindowPosition> reading;
    for (const WindowPosition position : allWindowPositions()) {
        if (readsCurrentFrame(position)) {
            reading.insert(position);
        }
    }
    EXPECT_EQ(reading, (std::set<WindowPosition>{P::maximizeHeight, P::smaller, P::larger, P::center}));
}
