#include "ui/style/window_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <atomic>
#include <cmath>

namespace mivolk {

namespace {
std::atomic<bool> g_compositing{false};

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(std::clamp(color.alphaF() * opacity, 0.0, 1.0));
    return color;
}
} // namespace

void WindowStyle::setCompositingAvailable(bool available)
{
    g_compositing = available;
}

bool WindowStyle::compositingAvailable()
{
    return g_compositing;
}

bool WindowStyle::isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

ColorScheme WindowStyle::colorScheme(const QPalette &palette)
{
    return isDark(palette) ? ColorScheme::dark : ColorScheme::light;
}

QColor WindowStyle::materialColor(const QPalette &palette)
{
    QColor color = isDark(palette) ? QColor(0x2a, 0x2a, 0x2d) : QColor(0xf4, 0xf4, 0xf6);
    if (compositingAvailable()) {
        color.setAlpha(238);
    }
    return color;
}

QColor WindowStyle::primaryColor(const QPalette &palette, qreal opacity)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(opacity);
    return color;
}

QColor WindowStyle::secondaryColor(const QPalette &palette, qreal opacity)
{
    // Secondary labels are the text colour at 60 % on either appearance.
    return primaryColor(palette, 0.6 * opacity);
}

QColor WindowStyle::resolve(const LauncherColor &color, const QPalette &palette)
{
    switch (color.base) {
    case LauncherColor::Base::primary:
        return primaryColor(palette, color.opacity);
    case LauncherColor::Base::secondary:
        return secondaryColor(palette, color.opacity);
    case LauncherColor::Base::accent:
        return withOpacity(palette.color(QPalette::Highlight), color.opacity);
    case LauncherColor::Base::black:
        return withOpacity(Qt::black, color.opacity);
    case LauncherColor::Base::white:
        return withOpacity(Qt::white, color.opacity);
    case LauncherColor::Base::rgb:
        return withOpacity(QColor(color.red, color.green, color.blue), color.opacity);
    }
    return Qt::black;
}

void WindowStyle::paintMaterial(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = rect.adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(primaryColor(palette, 0.15), 0.5));
    painter.setBrush(materialColor(palette));
    painter.drawRoundedRect(inner, kCornerRadius, kCornerRadius);
    painter.restore();
}

void WindowStyle::paintPanelShadow(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    if (!compositingAvailable()) {
        return; // an opaque window has nothing behind it to darken
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor shadow = resolve(AppColors::shadow(colorScheme(palette)), palette);
    // A blur approximated by rings that fade outwards: each ring adds a little of the colour, so the sum falls off
    // smoothly from the panel's edge to the blur radius.
    constexpr int kSteps = 12;
    const QRectF base = rect.translated(0, kShadowOffsetY);
    for (int i = kSteps; i >= 1; --i) {
        const qreal spread = kShadowRadius * i / kSteps;
        const qreal fade = 1.0 - qreal(i) / (kSteps + 1);
        QColor ring = shadow;
        ring.setAlphaF(shadow.alphaF() * fade * fade * 2.0 / kSteps);
        painter.setBrush(ring);
        painter.drawRoundedRect(base.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                                kCornerRadius + spread / 2, kCornerRadius + spread / 2);
    }
    painter.restore();
}

void WindowStyle::paintPanelBackground(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath shape;
    shape.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    fillPanel(painter, shape, palette, false);
    painter.restore();
}

void WindowStyle::paintPanelSurface(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    painter.save();
    QPainterPath shape;
    shape.addRect(rect);
    fillPanel(painter, shape, palette, true);
    painter.restore();
}

void WindowStyle::fillPanel(QPainter &painter, const QPainterPath &shape, const QPalette &palette, bool replace)
{
    // The material stands in for the platform's glass; the surface colour goes over it.
    if (replace) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    painter.fillPath(shape, materialColor(palette));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillPath(shape, resolve(AppColors::surfacePrimary(colorScheme(palette)), palette));
}

void WindowStyle::paintPanelBorder(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(resolve(AppColors::stroke(colorScheme(palette)), palette), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), kCornerRadius, kCornerRadius);
    painter.restore();
}

QRegion WindowStyle::roundedRegion(const QRect &rect)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), kCornerRadius, kCornerRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

void WindowStyle::prepareTranslucentWindow(QWidget *window)
{
    if (compositingAvailable()) {
        window->setAttribute(Qt::WA_TranslucentBackground);
    }
    window->setAutoFillBackground(false);
}

void WindowStyle::updateCornerMask(QWidget *window)
{
    if (compositingAvailable()) {
        window->clearMask();
        return;
    }
    window->setMask(roundedRegion(window->rect()));
}

} // namespace mivolk
