#pragma once

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QPalette>

class QPainter;
class QWidget;

namespace mivolk {

// The floating panels' look: a rounded "material" card with a thin border. Without a compositing manager X11
// cannot show see-through windows, so the panels then draw an opaque card and clip their corners with a mask.
struct WindowStyle {
    static constexpr qreal kCornerRadius = 5.0;

    static void setCompositingAvailable(bool available);
    static bool compositingAvailable();

    static bool isDark(const QPalette &palette);
    static QColor materialColor(const QPalette &palette);
    static QColor primaryColor(const QPalette &palette, qreal opacity);

    // Fills rect with the material in a rounded rectangle and strokes it with the primary colour at 15 %.
    static void paintMaterial(QPainter &painter, const QRectF &rect, const QPalette &palette);

    // Makes a frameless top-level window see-through where the compositor allows it, or clips its corners.
    static void prepareTranslucentWindow(QWidget *window);
    static void updateCornerMask(QWidget *window);
};

} // namespace mivolk
