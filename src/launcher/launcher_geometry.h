#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

namespace mivolk {

// Where the launcher panel sits and how tall it is. Rectangles are in screen coordinates with the origin at the
// top left, as Qt has them.
struct LauncherGeometry {
    static constexpr double kWidth = 810;
    static constexpr double kInitialHeight = 200;

    // Centred horizontally on the screen's visible area; the top edge 30 % of the visible height below its top.
    static QPointF centeredOrigin(const QRectF &visibleFrame, const QSizeF &panelSize);

    // The frame after a height change: the top and left edges stay, the bottom edge moves.
    static QRectF resizedKeepingTop(const QRectF &frame, double height);

    // Height changes of one point or less are not worth an animation.
    static bool needsHeightUpdate(double currentHeight, double targetHeight);
};

// The panel height for a number of shown results: 200 for none, else 201 + 44 per row, kept within 200 ... 500,
// then capped at 70 % of the visible screen height less 20 (the cap wins, even below 200).
struct WindowHeightCalculator {
    static constexpr double kSearchBar = 60, kPadding = 60, kDivider = 1, kHeader = 36, kFooter = 44;
    static constexpr double kRowHeight = 44;
    static constexpr double kMinHeight = 200, kMaxHeight = 500;

    static double calculateWithCap(long long resultCount, double screenHeight);

    // The two frame rules in screen coordinates that grow upwards, a rectangle's origin being its bottom-left corner
    // (the form stored settings and other tools use); LauncherGeometry gives the same rules in Qt's coordinates.
    // The frame after a height change: left edge, width and top edge (y + height) stay, the bottom edge moves.
    static QRectF resizedFrameKeepingTopAnchored(const QRectF &currentFrame, double newHeight);
    // The bottom-left corner of a panel centred horizontally with its top edge 30 % of the area's height below the
    // area's top edge.
    static QPointF launcherOrigin(const QRectF &screenFrame, const QSizeF &windowSize);
};

} // namespace mivolk
