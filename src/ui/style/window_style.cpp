#include "ui/style/window_style.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>

namespace mivolk {

namespace {
std::atomic<bool> g_compositing{false};

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(std::clamp(color.alphaF() * opacity, 0.0, 1.0));
    return color;
}

// The surface colour laid over an opaque material, worked out the way the painter blends it: one fill of this
// colour leaves the pixels the two fills would.
QColor surfaceOverMaterial(const QColor &material, const QColor &surface)
{
    struct Entry {
        QRgba64 material;
        QRgba64 surface;
        QColor result;
    };
    thread_local std::optional<Entry> last;
    if (last && last->material == material.rgba64() && last->surface == surface.rgba64()) {
        return last->result;
    }
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(material);
    {
        QPainter painter(&pixel);
        painter.fillRect(QRect(0, 0, 1, 1), surface);
    }
    last = Entry{material.rgba64(), surface.rgba64(), QColor::fromRgba(pixel.pixel(0, 0))};
    return last->result;
}

// Colour a with the share t of colour b mixed in, component by component.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    const auto channel = [t](int from, int to) { return qRound(from + (to - from) * t); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

// The border's stroke, drawn once per size and colour into a transparent image: stroking a thin rounded outline
// around the whole panel costs more than the rest of a repaint, and the same outline is painted again and again.
struct BorderImage {
    QSize size;
    QRgba64 color;
    qreal devicePixelRatio = 1.0;
    QImage image;
};

const QImage &borderImage(QSize size, const QColor &color, qreal devicePixelRatio,
                          const std::function<void(QPainter &, const QRectF &)> &stroke)
{
    thread_local std::deque<BorderImage> cache; // the panel and the card, at a few heights
    for (const BorderImage &entry : cache) {
        if (entry.size == size && entry.color == color.rgba64() && entry.devicePixelRatio == devicePixelRatio) {
            return entry.image;
        }
    }
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        stroke(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    if (cache.size() >= 6) {
        cache.pop_back();
    }
    cache.push_front({size, color.rgba64(), devicePixelRatio, std::move(image)});
    return cache.front().image;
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

qreal WindowStyle::relativeLuminance(const QColor &color)
{
    const auto linear = [](qreal c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

qreal WindowStyle::contrastRatio(const QColor &a, const QColor &b)
{
    const qreal la = relativeLuminance(a);
    const qreal lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor WindowStyle::panelColor(const QPalette &palette)
{
    QColor material = materialColor(palette);
    material.setAlpha(255); // a see-through panel is judged by its own paint
    return surfaceOverMaterial(material, resolve(AppColors::surfacePrimary(colorScheme(palette)), palette));
}

QColor WindowStyle::selectionFill(const QPalette &palette)
{
    return selectionColors(palette).fill;
}

QColor WindowStyle::selectionSecondaryText(const QPalette &palette)
{
    return selectionColors(palette).secondaryText;
}

namespace {

// A little above the WCAG figures (3:1 for a shape, 4.5:1 for text), so rounding never lands below them.
constexpr qreal kShapeContrast = 3.1;
constexpr qreal kTextContrast = 4.6;

} // namespace

QColor WindowStyle::focusRingColor(const QPalette &palette, const QColor &background)
{
    const QColor accent = palette.color(QPalette::Highlight);
    return contrastRatio(accent, background) >= kShapeContrast ? accent : primaryColor(palette, 1.0);
}

QColor WindowStyle::placeholderColor(const QColor &given, const QColor &text, const QColor &base)
{
    const auto standsOut = [&base](const QColor &color, qreal ratio) {
        return contrastRatio(surfaceOverMaterial(base, color), base) >= ratio;
    };
    // The desktop's own choice wherever it is readable: the 3:1 a placeholder needs, not the margin of our own
    // colours.
    if (standsOut(given, 3.0)) {
        return given;
    }
    for (int percent = 60; percent < 100; percent += 5) {
        const QColor weaker = withOpacity(text, percent / 100.0);
        if (standsOut(weaker, kShapeContrast)) {
            return weaker;
        }
    }
    return text;
}

WindowStyle::SelectionColors WindowStyle::selectionColors(const QPalette &palette)
{
    constexpr int kSteps = 100;
    struct Entry {
        QRgb window, text, highlight;
        bool compositing;
        SelectionColors colors;
    };
    thread_local std::optional<Entry> last;
    const QRgb window = palette.color(QPalette::Window).rgba();
    const QRgb text = palette.color(QPalette::WindowText).rgba();
    const QRgb highlight = palette.color(QPalette::Highlight).rgba();
    if (last && last->window == window && last->text == text && last->highlight == highlight &&
        last->compositing == compositingAvailable()) {
        return last->colors;
    }
    const ColorScheme scheme = colorScheme(palette);
    const QColor panel = panelColor(palette);
    const QColor hover = surfaceOverMaterial(panel, resolve(AppColors::hoverBackground(scheme), palette));
    const QColor wanted = surfaceOverMaterial(panel, resolve(AppColors::selectionBackground(scheme), palette));
    // How far a candidate is from every figure: 1 or more meets them all.
    const auto score = [&](const QColor &fill) {
        return std::min({contrastRatio(fill, panel) / kShapeContrast, contrastRatio(fill, hover) / kShapeContrast,
                         contrastRatio(fill, Qt::white) / kTextContrast});
    };
    // The nearest shade of the wanted colour that meets them, towards black or towards white; where none does (a
    // panel of middling lightness), the shade that comes closest.
    QColor fill = wanted;
    qreal bestScore = score(wanted);
    for (int step = 1; step <= kSteps && bestScore < 1.0; ++step) {
        for (const QColor &towards : {QColor(Qt::black), QColor(Qt::white)}) {
            const QColor candidate = mix(wanted, towards, qreal(step) / kSteps);
            const qreal candidateScore = score(candidate);
            if (candidateScore >= 1.0 ? bestScore < 1.0 : candidateScore > bestScore) {
                fill = candidate;
                bestScore = candidateScore;
            }
        }
    }
    QColor secondary = Qt::white;
    for (int percent = 70; percent < 100; ++percent) {
        if (contrastRatio(mix(fill, Qt::white, percent / 100.0), fill) >= kTextContrast) {
            secondary.setAlphaF(percent / 100.0);
            break;
        }
    }
    last = Entry{window, text, highlight, compositingAvailable(), {fill, secondary}};
    return last->colors;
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
    const QColor material = materialColor(palette);
    const QColor surface = resolve(AppColors::surfacePrimary(colorScheme(palette)), palette);
    if (material.alpha() == 255) {
        // Nothing shows through an opaque material: one fill of the blended colour (a translucent fill over the
        // whole panel is the dearest part of a repaint).
        painter.fillPath(shape, surfaceOverMaterial(material, surface));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    painter.fillPath(shape, material);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillPath(shape, surface);
}

void WindowStyle::paintPanelBorder(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    const QColor color = resolve(AppColors::stroke(colorScheme(palette)), palette);
    const auto stroke = [&color](QPainter &on, const QRectF &outline) {
        on.save();
        on.setRenderHint(QPainter::Antialiasing);
        QPen pen(color, 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        on.setPen(pen);
        on.setBrush(Qt::NoBrush);
        on.drawRoundedRect(outline.adjusted(0.25, 0.25, -0.25, -0.25), kCornerRadius, kCornerRadius);
        on.restore();
    };
    const QTransform &transform = painter.transform();
    const QRect whole = rect.toRect();
    // The outline lies within the corner radius of the edges: only those strips of the drawn stroke are copied.
    const int edge = int(std::ceil(kCornerRadius)) + 2;
    const bool plain = transform.type() <= QTransform::TxTranslate && transform.dx() == std::round(transform.dx()) &&
                       transform.dy() == std::round(transform.dy()) && QRectF(whole) == rect;
    if (!plain || whole.width() <= 2 * edge || whole.height() <= 2 * edge) {
        stroke(painter, rect);
        return;
    }
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage &image = borderImage(whole.size(), color, ratio, stroke);
    const int w = whole.width();
    const int h = whole.height();
    for (const QRect &strip : {QRect(0, 0, w, edge), QRect(0, h - edge, w, edge), QRect(0, edge, edge, h - 2 * edge),
                               QRect(w - edge, edge, edge, h - 2 * edge)}) {
        const QRectF source(QPointF(strip.topLeft()) * ratio, QSizeF(strip.size()) * ratio);
        painter.drawImage(QRectF(strip.translated(whole.topLeft())), image, source);
    }
}

QRegion WindowStyle::roundedRegion(const QRect &rect)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), kCornerRadius, kCornerRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

namespace {

// Every text field's placeholder, as it comes from the desktop, judged against what the field is drawn on and
// replaced where it is not readable there. A colour scheme can hand a placeholder colour that suits only a light
// base (Qt reads KDE's and takes black at half strength), which leaves the hints of a dark desktop unseen. Installed
// on the application as it starts, so a window built on its own is mended as well as the application's.
class ReadablePlaceholders final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::PaletteChange:
            if (isTextField(watched)) {
                mend(static_cast<QWidget *>(watched));
            }
            break;
        case QEvent::ApplicationPaletteChange:
            // It reaches a field before the field has its new palette, and a placeholder this mend set hides a
            // change of the desktop's from the field: every field is judged again once the change has gone through.
            if (!m_pending) {
                m_pending = true;
                QMetaObject::invokeMethod(this, &ReadablePlaceholders::mendAll, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    static constexpr char kMended[] = "_mivolk_placeholder"; // the colours this mend set, by colour group
    static constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

    static bool isTextField(const QObject *object)
    {
        return qobject_cast<const QLineEdit *>(object) != nullptr ||
               qobject_cast<const QTextEdit *>(object) != nullptr ||
               qobject_cast<const QPlainTextEdit *>(object) != nullptr;
    }

    void mendAll()
    {
        m_pending = false;
        for (QWidget *widget : QApplication::allWidgets()) {
            if (isTextField(widget)) {
                mend(widget);
            }
        }
    }

    // What the field's text is drawn on: its base, over what shows through where that is see-through (a field
    // without a background of its own in a box that has one, or on the window).
    static QColor background(const QWidget *field, QPalette::ColorGroup group)
    {
        QList<QColor> layers{field->palette().color(group, QPalette::Base)};
        for (const QWidget *under = field; layers.constLast().alpha() < 255 && !under->isWindow();) {
            under = under->parentWidget();
            layers.append(under->palette().color(group, under->backgroundRole()));
        }
        QColor drawn = layers.takeLast();
        drawn.setAlpha(255);
        while (!layers.isEmpty()) {
            drawn = surfaceOverMaterial(drawn, layers.takeLast());
        }
        return drawn;
    }

    static void mend(QWidget *field)
    {
        QPalette palette = field->palette();
        QList<QColor> shown;
        for (QPalette::ColorGroup group : kGroups) {
            shown.append(palette.color(group, QPalette::PlaceholderText));
        }
        // Where the field shows what this mend set, the colour to judge is the one it would have without it.
        const bool mended = field->property(kMended).value<QList<QColor>>() == shown;
        const QPalette given = !mended             ? palette
                               : field->isWindow() ? QApplication::palette(field)
                                                   : field->parentWidget()->palette();
        QList<QColor> wanted;
        for (QPalette::ColorGroup group : kGroups) {
            wanted.append(WindowStyle::placeholderColor(given.color(group, QPalette::PlaceholderText),
                                                        palette.color(group, QPalette::Text),
                                                        background(field, group)));
        }
        if (wanted == shown) {
            return;
        }
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            palette.setColor(kGroups[i], QPalette::PlaceholderText, wanted[i]);
        }
        field->setProperty(kMended, QVariant::fromValue(wanted));
        field->setPalette(palette);
    }

    bool m_pending = false;
};

void installReadablePlaceholders()
{
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(new ReadablePlaceholders(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installReadablePlaceholders)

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
