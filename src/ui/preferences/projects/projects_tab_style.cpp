/*
 * Small drawing helpers and widgets for the Projects tab: a label factory, a tinted rounded panel,
 * a prominent button style, a one-pixel divider and a symbol widget. SymbolLabel resolves its
 * colour name through color() on every paint, so "secondary" and "accent" follow the current
 * palette. It renders the symbol into a cached pixmap keyed by symbol, colour, drawn side and
 * device pixel ratio, and redraws only when that key changes. setSymbol and setBackdrop only store
 * state and schedule a repaint.
 */
#include "ui/preferences/projects/projects_tab_style.h"

#include "library/library_entry_row.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QPushButton>

namespace mivolk {

namespace ProjectsTabStyle {

ToneLabel *label(const QString &text, qreal pixelSize, ToneLabel::Tone tone, QWidget *parent,
                 ResultStyle::Weight weight)
{
    auto *label = new ToneLabel(QString(), pixelSize, tone, parent);
    // The tone is the window text; inside an item view a label would otherwise take the view's text role.
    label->setForegroundRole(QPalette::WindowText);
    label->setText(text);
    // makeFont applies both the pixel size and the chosen weight, which is where the weight
    // parameter takes effect.
    label->setFont(ResultStyle::makeFont(pixelSize, weight));
    return label;
}

void paintTintedPanel(QWidget *widget, const QString &colorName, qreal opacity, qreal cornerRadius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::named(colorName);
    // The alpha is set on a local copy of the named colour, so an opacity of 0.1 paints that
    // colour at 10 % coverage over whatever is behind the widget.
    fill.setAlphaF(opacity);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
}

void makeProminent(QPushButton *button, const QColor &tint)
{
    // The default argument is an invalid QColor, which falls back to the palette's highlight
    // colour, the accent.
    const QColor color = tint.isValid() ? tint : button->palette().color(QPalette::Highlight);
    // Pressed divides the colour's value by 1.2 and disabled multiplies it by 1.5, so both states
    // stay in the same hue as the button.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                         " padding: 5px 14px; }"
                                         "QPushButton:pressed { background: %2; }"
                                         "QPushButton:disabled { background: %3; }")
                              .arg(color.name(), color.darker(120).name(), color.lighter(150).name()));
    // As the default button it is the one pressed when Return is hit in its dialog.
    button->setDefault(true);
}

} // namespace ProjectsTabStyle

DividerLine::DividerLine(QWidget *parent) : QWidget(parent)
{
    // A fixed one-pixel height with an expanding width makes it span its layout row.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DividerLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), WindowStyle::primaryColor(palette(), 0.12));
}

SymbolLabel::SymbolLabel(const QString &symbol, qreal symbolSize, const QString &colorName, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_size(symbolSize), m_colorName(colorName)
{
    // Fixed in both directions, so layouts keep it at sizeHint unless a caller sets another fixed
    // size, as categoryTile does.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolLabel::setSymbol(const QString &symbol, const QString &colorName)
{
    m_symbol = symbol;
    m_colorName = colorName;
    update();
}

void SymbolLabel::setBackdrop(qreal opacity, qreal cornerRadius)
{
    m_backdropOpacity = opacity;
    m_cornerRadius = cornerRadius;
    update();
}

QSize SymbolLabel::sizeHint() const
{
    // The square side is the symbol size rounded up, so a size of 12.5 gives a 13 by 13 hint.
    const int side = qCeil(m_size);
    return {side, side};
}

QColor SymbolLabel::color(const QString &colorName, const QPalette &palette)
{
    // "secondary" and "accent" map to palette colours; any other name is looked up as a named
    // system colour.
    if (colorName == QLatin1String("secondary")) {
        return WindowStyle::secondaryColor(palette, 1.0);
    }
    if (colorName == QLatin1String("accent")) {
        return palette.color(QPalette::Highlight);
    }
    return SystemColors::named(colorName);
}

SymbolLabel *SymbolLabel::categoryTile(ToolCategory category, QWidget *parent)
{
    auto *tile =
        new SymbolLabel(categorySymbolName(category), ProjectsTabStyle::kTitle3, categoryColorName(category), parent);
    // The fixed 28 by 28 box is larger than the 17-pixel symbol, which leaves a margin of backdrop
    // around it.
    tile->setFixedSize(28, 28);
    tile->setBackdrop(0.15, 6);
    return tile;
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = color(m_colorName, palette());
    if (m_backdropOpacity > 0) {
        QColor fill = tint;
        fill.setAlphaF(m_backdropOpacity);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.fillPath(path, fill);
    }
    // The drawn side is the symbol size clamped to the widget's smaller dimension, so a 17-pixel
    // symbol in a 10-pixel-tall widget draws at 10.
    const qreal side = std::min<qreal>(m_size, std::min(width(), height()));
    const qreal scale = devicePixelRatioF();
    // The key holds the colour with alpha and the device pixel ratio, so a change of palette, tint
    // or screen scale redraws the pixmap.
    const QString key =
        m_symbol + u'|' + tint.name(QColor::HexArgb) + u'|' + QString::number(side) + u'|' + QString::number(scale);
    if (key != m_pixmapKey) {
        // The pixmap is sized in device pixels: side 17 at scale 2 gives 34 by 34, and setting the
        // ratio to 2 later makes it draw as 17 logical pixels.
        QPixmap pixmap(QSize(qCeil(side * scale), qCeil(side * scale)));
        pixmap.fill(Qt::transparent);
        {
            QPainter symbolPainter(&pixmap);
            ResultStyle::paintSymbol(symbolPainter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())), m_symbol,
                                     side * scale, tint);
        }
        pixmap.setDevicePixelRatio(scale);
        m_pixmap = pixmap;
        m_pixmapKey = key;
    }
    // Centres the drawn square: in a 28-wide tile with side 17, it starts at 5.5.
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.drawPixmap(box, m_pixmap, QRectF(m_pixmap.rect()));
}

} // namespace mivolk
