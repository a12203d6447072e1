/*
 * Turns the pickers' abstract text styles and tones into concrete fonts and colours, derived from
 * the caller's base font and palette. It also builds the small labels, dividers and symbols the
 * picker views share. Sizes scale from the base point size, and every tone is the window's primary
 * colour at a fixed opacity. As a result, a change of system font or theme carries through to
 * every picker.
 */
#include "ui/pickers/picker_style.h"

#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QPalette>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>

namespace mivolk {

QFont PickerStyle::font(Text style, const QFont &base, bool monospaced)
{
    // A monospaced font still takes its size from the base font, so fixed-width text matches the
    // text around it.
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
    // A font sized in pixels reports a point size of −1, so 10 pt is used instead. For example,
    // caption at a 12 pt base is 12 × 0.85 = 10.2 pt.
    const qreal body = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    qreal size = body;
    switch (style) {
    case Text::title2:
        size = body * 1.6;
        break;
    case Text::headline:
        size = body;
        // Headline keeps the body size and differs only in weight.
        font.setWeight(QFont::DemiBold);
        break;
    case Text::body:
        break;
    case Text::subheadline:
        size = body * 0.92;
        break;
    case Text::caption:
        size = body * 0.85;
        break;
    case Text::caption2:
        size = body * 0.8;
        break;
    }
    font.setPointSizeF(size);
    return font;
}

QColor PickerStyle::color(Tone tone, const QPalette &palette, qreal opacity)
{
    switch (tone) {
    case Tone::primary:
        return WindowStyle::primaryColor(palette, opacity);
    case Tone::secondary:
        // Secondary is primary at 60 % and tertiary at 38 %. The caller's opacity multiplies in,
        // so secondary at 0.6 gives 0.36.
        return WindowStyle::primaryColor(palette, 0.6 * opacity);
    case Tone::tertiary:
        return WindowStyle::primaryColor(palette, 0.38 * opacity);
    }
    // Reached only for a value outside the three enumerators.
    return WindowStyle::primaryColor(palette, opacity);
}

QColor PickerStyle::named(const char *name)
{
    return SystemColors::named(QString::fromLatin1(name));
}

QLabel *PickerStyle::label(const QString &text, Text style, Tone tone, QWidget *parent, bool monospaced)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // Without a parent, the default font and palette are used.
    label->setFont(font(style, parent ? parent->font() : QFont(), monospaced));
    setTextColor(label, color(tone, parent ? parent->palette() : QPalette()));
    return label;
}

QString PickerStyle::css(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

void PickerStyle::setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    // All three text roles are set, so the colour holds on labels, buttons and editable text
    // alike.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel *PickerStyle::symbol(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The parent is dereferenced here, so it must not be null, unlike in label.
    label->setPixmap(SymbolIcons::pixmap(name, size, color, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

QFrame *PickerStyle::divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // Without autoFillBackground the Window colour set below would not be painted and the line
    // would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color(Tone::primary, parent->palette(), 0.12));
    line->setPalette(palette);
    return line;
}

} // namespace mivolk
