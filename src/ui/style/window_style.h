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

    // WCAG 2 relative luminance (0 black to 1 white) and contrast ratio (1 to 21) of opaque colours; alpha is ignored.
    static qreal relativeLuminance(const QColor &color);
    static qreal contrastRatio(const QColor &a, const QColor &b);
    // The opaque colour of the launcher panel where nothing is drawn on it.
    static QColor panelColor(const QPalette &palette);
    // The selected result row's opaque fill: the selection colour over the panel, darkened or lightened only as far as
    // it takes to stand apart from the panel and from a hovered row (3:1) and to keep white text on it readable
    // (4.5:1). Any accent then works on either appearance.
    static QColor selectionFill(const QPalette &palette);
    // The weaker white of a selected row's secondary texts: white at 70 %, or as much stronger as keeps it readable
    // (4.5:1) on selectionFill.
    static QColor selectionSecondaryText(const QPalette &palette);
    // The keyboard focus ring's colour on the given background: the accent where it stands out from it (3:1), the
    // text colour where it does not.
    static QColor focusRingColor(const QPalette &palette, const QColor &background);
    // The placeholder colour of a text field drawn on the opaque base: the given one where it stands 3:1 from it
    // (judged as drawn, a see-through colour laid over the base), else the text colour at the strength of secondary
    // labels, or as much stronger as it takes to stand 3:1. Every text field of the application's windows takes it (see
    // window_style.cpp): a desktop may hand a placeholder colour meant for a base other than its own.
    static QColor placeholderColor(const QColor &given, const QColor &text, const QColor &base);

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
    struct SelectionColors {
        QColor fill;
        QColor secondaryText;
    };
    static SelectionColors selectionColors(const QPalette &palette);
    // replace: the material takes the place of what was painted before, instead of going over it.
    static void fillPanel(QPainter &painter, const QPainterPath &shape, const QPalette &palette, bool replace);
};

} // namespace mivolk
