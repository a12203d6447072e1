/*
 * Computes the launcher panel's position and height. LauncherGeometry works in Qt's coordinates
 * with the origin at the top left. The frame rules of WindowHeightCalculator work with a
 * bottom-left origin and y growing upwards. Each function computes from its arguments alone.
 */
#include "launcher/launcher_geometry.h"

#include <algorithm>
#include <cmath>

namespace mivolk {

QPointF LauncherGeometry::centeredOrigin(const QRectF &visibleFrame, const QSizeF &panelSize)
{
    return {visibleFrame.left() + (visibleFrame.width() - panelSize.width()) * 0.5,
            visibleFrame.top() + 0.3 * visibleFrame.height()};
}

QRectF LauncherGeometry::resizedKeepingTop(const QRectF &frame, double height)
{
    return {frame.left(), frame.top(), frame.width(), height};
}

bool LauncherGeometry::needsHeightUpdate(double currentHeight, double targetHeight)
{
    return std::abs(targetHeight - currentHeight) > 1.0;
}

double WindowHeightCalculator::calculateWithCap(long long resultCount, double screenHeight)
{
    // Example: 0 results stay at 200. Three results give 201 + 3 × 44 = 333. Ten results give 641,
    // which is clamped to 500.
    double height = kMinHeight;
    if (resultCount >= 1) {
        const double fixed = kSearchBar + kPadding + kDivider + kHeader + kFooter;
        // Large counts are clamped anyway; keep the product finite.
        height = fixed + kRowHeight * static_cast<double>(std::min(resultCount, 1000LL));
    }
    height = std::clamp(height, kMinHeight, kMaxHeight);
    // The screen cap comes after the clamp. An 800-high screen caps at 540; a 250-high screen
    // gives 155, below kMinHeight.
    return std::min(height, 0.7 * screenHeight - 20.0);
}

QRectF WindowHeightCalculator::resizedFrameKeepingTopAnchored(const QRectF &currentFrame, double newHeight)
{
    // With y growing upwards, y + height is the top edge. Keeping it fixed and subtracting
    // newHeight moves only the bottom edge.
    const double top = currentFrame.y() + currentFrame.height();
    return {currentFrame.x(), top - newHeight, currentFrame.width(), newHeight};
}

QPointF WindowHeightCalculator::launcherOrigin(const QRectF &screenFrame, const QSizeF &windowSize)
{
    const double top = screenFrame.y() + screenFrame.height();
    // The top edge sits 30 % of the area's height below the area's top. Subtracting the panel
    // height gives the bottom-left corner.
    return {screenFrame.x() + (screenFrame.width() - windowSize.width()) * 0.5,
            top - 0.3 * screenFrame.height() - windowSize.height()};
}

} // namespace mivolk
