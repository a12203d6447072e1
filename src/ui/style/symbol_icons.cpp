/*
 * Turns the bundled one-colour SVG symbols into tinted pixmaps and icons, builds the application
 * icon from one of them, and maps colour names to fixed colours. Every lookup first makes sure the
 * resource bundle is registered, then reads the symbol's SVG from the ":/symbols/" resource
 * folder. pixmap() is the base the others build on: icon() and applicationIcon() call it once for
 * each size they provide.
 */
#include "ui/style/symbol_icons.h"

#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

static void initSymbolResources()
{
    // The resources live in a static library: make sure they are registered before the first lookup.
    static const bool done = [] {
        Q_INIT_RESOURCE(symbols);
        return true;
    }();
    (void)done;
}

namespace mivolk {

namespace {

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

} // namespace

bool SymbolIcons::has(const QString &name)
{
    initSymbolResources();
    // An empty name is rejected without looking up any resource.
    return !name.isEmpty() && QFile::exists(resourcePath(name));
}

QPixmap SymbolIcons::pixmap(const QString &name, int logicalSize, const QColor &color, qreal devicePixelRatio)
{
    // An unknown name or a size of zero or less gives a null pixmap.
    if (!has(name) || logicalSize <= 0) {
        return {};
    }
    QSvgRenderer renderer(resourcePath(name));
    if (!renderer.isValid()) {
        return {};
    }
    // Rendered in device pixels: 22 points at a ratio of 2 gives a 44 by 44 image, tagged with
    // ratio 2 so it is drawn 22 points wide.
    const int pixels = qRound(logicalSize * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // SourceIn keeps the symbol's alpha and replaces its colour, which tints the whole shape
        // in the given colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(image);
}

QIcon SymbolIcons::icon(const QString &name, const QColor &color)
{
    QIcon icon;
    // Each size is rendered at ratio 1 so that the icon holds one pixmap per pixel size.
    for (int size : {16, 20, 24, 32, 48}) {
        icon.addPixmap(pixmap(name, size, color));
    }
    return icon;
}

QIcon SymbolIcons::applicationIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2b, 0x2d, 0x31));
        // For a 64-pixel tile the corner radius is 14.08, the mark is qRound(49.92) = 50 pixels,
        // and it is inset by (64 - 50) / 2 = 7.
        const qreal radius = size * 0.22;
        painter.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);
        const int inner = qRound(size * 0.78);
        const int offset = (size - inner) / 2;
        painter.drawPixmap(offset, offset, pixmap(QStringLiteral("mivolk"), inner, Qt::white));
        // The painter is ended before the image is converted, so the conversion sees the finished
        // drawing.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QColor SystemColors::named(const QString &name)
{
    // Also the two category tints.
    if (name == QLatin1String("purple")) {
        return {0xaf, 0x52, 0xde};
    }
    if (name == QLatin1String("teal")) {
        return {0x30, 0xb0, 0xc7};
    }
    if (name == QLatin1String("green")) {
        return {0x34, 0xc7, 0x59};
    }
    if (name == QLatin1String("red")) {
        return {0xff, 0x3b, 0x30};
    }
    if (name == QLatin1String("orange")) {
        return {0xff, 0x95, 0x00};
    }
    if (name == QLatin1String("blue")) {
        return {0x00, 0x7a, 0xff};
    }
    if (name == QLatin1String("yellow")) {
        return {0xff, 0xcc, 0x00};
    }
    // Any name not matched above falls back to black.
    return Qt::black;
}

} // namespace mivolk
