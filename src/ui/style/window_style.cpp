#include "ui/style/window_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <atomic>

namespace mivolk {

namespace {
std::atomic<bool> g_compositing{false};
}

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
    QPainterPath path;
    path.addRoundedRect(QRectF(window->rect()), kCornerRadius, kCornerRadius);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace mivolk
