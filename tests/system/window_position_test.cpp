#include "system/window_position.h"

#include <gtest/gtest.h>

#include <set>

using namespace mivolk;

TEST(WindowPosition, RawValuesRoundTripExactly)
{
    std::set<QString> raws;
    for (const WindowPosition position : allWindowPositions()) {
        const QString raw = toString(position);
        raws.insert(raw);
        EXPECT_EQ(windowPositionFromString(raw), position) << raw.toStdString();
    }
    EXPECT_EQ(raws.size(), 23u);
    EXPECT_EQ(allWindowPositions().front(), WindowPosition::leftHalf);
    EXPECT_EQ(allWindowPositions().back(), WindowPosition::centerProminently);
    EXPECT_EQ(toString(WindowPosition::centerThreeFourths), QStringLiteral("center-three-fourths"));
    EXPECT_EQ(displayName(WindowPosition::centerThreeFourths), QStringLiteral("Center Three Fourths"));
    EXPECT_EQ(toString(WindowPosition::fullScreen), QStringLiteral("full-screen"));
    EXPECT_EQ(displayName(WindowPosition::maximizeHeight), QStringLiteral("Maximize Height"));

    for (const char *bad : {"Left-Half", "fullscreen", "full screen", "", " center"}) {
        EXPECT_FALSE(windowPositionFromString(QString::fromLatin1(bad)).has_value()) << bad;
    }
}
