/*
 * Checks the launcher's sizing and placement rules with fixed numbers. It covers height from a row
 * count capped by screen height, and origins and resizes in both downward and upward coordinate
 * systems.
 */
#include "launcher/launcher_geometry.h"

#include <gtest/gtest.h>

using namespace mivolk;

TEST(WindowHeightCalculator, ClampsThenCaps)
{
    struct Row {
        long long count;
        double screenHeight;
        double height;
    };
    // The rows show 1 row gives 245, 6 give 465 and 7 reach the 500 cap. On a 600 screen 5 rows
    // stop at 400. On a 300 screen even 0 rows give 190, so the cap overrides the 200 floor.
    const Row rows[] = {
        {0, 900, 200},   {-3, 900, 200}, {1, 900, 245}, {6, 900, 465}, {7, 900, 500},
        {100, 743, 500}, {5, 600, 400},  {0, 600, 200}, {4, 300, 190}, {0, 300, 190},
    };
    for (const Row &row : rows) {
        EXPECT_DOUBLE_EQ(WindowHeightCalculator::calculateWithCap(row.count, row.screenHeight), row.height)
            << row.count << " results on " << row.screenHeight;
    }
}

TEST(LauncherGeometry, CentresHorizontallyWithTheTopThirtyPercentDown)
{
    const QRectF visible(0, 24, 1440, 876);
    const QPointF origin = LauncherGeometry::centeredOrigin(visible, QSizeF(810, 200));
    // x = (1440 - 810) / 2 = 315 and y = 24 + 0.3 * 876 = 286.8.
    EXPECT_DOUBLE_EQ(origin.x(), 315);
    EXPECT_DOUBLE_EQ(origin.y(), 24 + 0.3 * 876);
    // A second screen to the right keeps its own offset.
    const QPointF second = LauncherGeometry::centeredOrigin(QRectF(1440, 0, 1920, 1080), QSizeF(810, 465));
    EXPECT_DOUBLE_EQ(second.x(), 1440 + 555);
    EXPECT_DOUBLE_EQ(second.y(), 324);
}

TEST(LauncherGeometry, HeightChangesKeepTheTopEdgeAndSkipTinyOnes)
{
    const QRectF frame(315, 286.8, 810, 200);
    EXPECT_EQ(LauncherGeometry::resizedKeepingTop(frame, 245), QRectF(315, 286.8, 810, 245));
    // Differences of 1 or less are skipped, while 243 against 245 differs by 2 and updates.
    EXPECT_FALSE(LauncherGeometry::needsHeightUpdate(245.5, 245));
    EXPECT_FALSE(LauncherGeometry::needsHeightUpdate(246, 245));
    EXPECT_TRUE(LauncherGeometry::needsHeightUpdate(243, 245));
}

TEST(WindowHeightCalculator, FrameRulesInUpwardCoordinatesKeepTheTopEdge)
{
    const QRectF resized = WindowHeightCalculator::resizedFrameKeepingTopAnchored(QRectF(100, 300, 810, 200), 465);
    // In upward coordinates the top edge is y + height = 500, so a frame 465 tall starts at 500 -
    // 465 = 35.
    EXPECT_EQ(resized, QRectF(100, 35, 810, 465));
    EXPECT_DOUBLE_EQ(resized.y() + resized.height(), 500);
    EXPECT_EQ(WindowHeightCalculator::resizedFrameKeepingTopAnchored(QRectF(100, 35, 810, 465), 200),
              QRectF(100, 300, 810, 200));
    // The area's top is 25 + 875 = 900, and 30% down is 637.5. Subtracting the 200 height gives
    // 437.5.
    EXPECT_EQ(WindowHeightCalculator::launcherOrigin(QRectF(0, 25, 1440, 875), QSizeF(810, 200)), QPointF(315, 437.5));
}
