/*
 * Derives the bulk-copy sheet's fonts, colours and button style sheets from the widget's own font
 * and palette. Each button style bakes colours from the button's palette at the time of the call
 * into a style sheet, so a later palette change is not reflected until the style is applied again.
 * Every button style turns off autoDefault. The small button size shrinks both the padding and the
 * font.
 */
#include "ui/bulkcopy/sheet_style.h"

#include "ui/pickers/picker_style.h"

#include <QtGui/QPalette>
#include <QtWidgets/QPushButton>

namespace mivolk {

namespace {

QString padding(SheetStyle::ButtonSize size)
{
    return size == SheetStyle::ButtonSize::small ? QStringLiteral("2px 8px") : QStringLiteral("5px 14px");
}

} // namespace

QFont SheetStyle::sized(const QFont &base, qreal points, QFont::Weight weight)
{
    QFont font = base;
    const qreal body = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    font.setPointSizeF(body * points / 13.0);
    font.setWeight(weight);
    return font;
}

QColor SheetStyle::accent(const QPalette &palette, qreal opacity)
{
    // Taken from the Active group, so the accent stays the same colour when the window loses
    // focus. The opacity multiplies the existing alpha: 0.15 of an opaque highlight is 15%.
    QColor color = palette.color(QPalette::Active, QPalette::Highlight);
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QString SheetStyle::css(const QColor &color)
{
    // #AARRGGBB keeps the alpha, which the hex form without it would drop.
    return color.name(QColor::HexArgb);
}

void SheetStyle::makeBordered(QPushButton *button, ButtonSize size)
{
    const QPalette &palette = button->palette();
    using Tone = PickerStyle::Tone;
    // In a dialog, an autoDefault button becomes the default when focused and takes Return; these
    // buttons never do.
    button->setAutoDefault(false);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 6px; background: %2; color: %3;"
                       " padding: %4; }"
                       " QPushButton:pressed { background: %5; }"
                       " QPushButton:focus { border: 1px solid %6; }"
                       " QPushButton:disabled { color: %7; }")
            .arg(css(PickerStyle::color(Tone::primary, palette, 0.22)),
                 css(PickerStyle::color(Tone::primary, palette, 0.05)), css(PickerStyle::color(Tone::primary, palette)),
                 padding(size), css(PickerStyle::color(Tone::primary, palette, 0.14)), css(accent(palette)),
                 css(PickerStyle::color(Tone::tertiary, palette))));
    if (size == ButtonSize::small) {
        button->setFont(sized(button->font(), 11));
    }
}

void SheetStyle::makeProminent(QPushButton *button, ButtonSize size)
{
    const QPalette &palette = button->palette();
    // Text drawn on the accent uses the palette's highlighted-text colour.
    const QColor onAccent = palette.color(QPalette::Active, QPalette::HighlightedText);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 6px; background: %1;"
                                         " color: %2; padding: %3; }"
                                         " QPushButton:pressed { background: %4; }"
                                         " QPushButton:focus { border: 1px solid %5; }"
                                         " QPushButton:disabled { background: %6; border-color: %6; color: %7; }")
                              .arg(css(accent(palette)), css(onAccent), padding(size), css(accent(palette).darker(120)),
                                   css(palette.color(QPalette::WindowText)), css(accent(palette, 0.35)),
                                   css(QColor(onAccent.red(), onAccent.green(), onAccent.blue(), 170))));
    if (size == ButtonSize::small) {
        button->setFont(sized(button->font(), 11));
    }
}

void SheetStyle::makePlain(QPushButton *button)
{
    button->setAutoDefault(false);
    // With no border or padding, focus shows only as an underline on the text.
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; background: transparent;"
                                         " color: %1; }"
                                         " QPushButton:focus { text-decoration: underline; }")
                              .arg(css(accent(button->palette()))));
}

} // namespace mivolk
