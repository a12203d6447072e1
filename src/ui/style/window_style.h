#pragma once

#include "launcher/launcher_keys.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QPalette>

class QPainter;
class QPainterPath;
class QRegion;
class QWidget;

namespace mivolk {

// The floating panels' look: a rounded "material" card with a thin border. Without a compositing manager X11
// cannot show see-through windows, so the panels then draw an opaque card and clip their corners with a mask.
struct WindowStyle {
    static constexpr qreal kCornerRadius = 5.0;
    // The launcher panel's and modal card's shadow: blur radius and downward offset.
    static constexpr qreal kShadowRadius = 24.0;
    static constexpr qreal kShadowOffsetY = 8.0;

    static void setCompositingAvailable(bool available);
    static bool compositingAvailable();

    static bool isDark(const QPalette &palette);
    static ColorScheme colorScheme(const QPalette &palette);
    static QColor materialColor(const QPalette &palette);
    static QColor primaryColor(const QPalette &palette, qreal opacity);
    // The secondary label colour: the text colour at reduced strength, times opacity.
    static QColor secondaryColor(const QPalette &palette, qreal opacity);
    // A launcher colour resolved against the palette (primary, secondary and accent come from it).
    static QColor resolve(const LauncherColor &color, const QPalette &palette);

    // Fills rect with the material in a rounded rectangle and strokes it with the primary colour at 15 %.
    static void paintMaterial(QPainter &painter, const QRectF &rect, const QPalette &palette);

    // The launcher panel and its modal card, in this order: the shadow (only where a compositor can show it), the
    // material standing in for the platform's glass, the surface colour, then the caller's content; the border
    // goes on top with paintPanelBorder.
    static void paintPanelShadow(QPainter &painter, const QRectF &rect, const QPalette &palette);
    static void paintPanelBackground(QPainter &painter, const QRectF &rect, const QPalette &palette);
    static void paintPanelBorder(QPainter &painter, const QRectF &rect, const QPalette &palette);
    // The panel's own fill over a plain rectangle, in place of whatever was painted there: a strip that stands in
    // front of scrolled rows looks like the panel around it.
    static void paintPanelSurface(QPainter &painter, const QRectF &rect, const QPalette &palette);
    // The rounded shape of a panel as a region, for masks and clipping.
    static QRegion roundedRegion(const QRect &rect);

    // Makes a frameless top-level window see-through where the compositor allows it, or clips its corners.
    static void prepareTranslucentWindow(QWidget *window);
    static void updateCornerMask(QWidget *window);

private:
    // replace: the material takes the place of what was painted before, instead of going over it.
    static void fillPanel(QPainter &painter, const QPainterPath &shape, const QPalette &palette, bool replace);
};

} // namespace mivolk
