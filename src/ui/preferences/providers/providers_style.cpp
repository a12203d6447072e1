/*
 * Helpers that give settings-form labels and buttons a tone of the palette: a label built at a
 * given size and tone, and a button whose text colour comes from the same tone lookup.
 */
#include "ui/preferences/providers/providers_style.h"

#include <QtWidgets/QAbstractButton>

namespace mivolk::providers_style {

ToneLabel *toneLabel(const QString &text, qreal size, Tone tone, Weight weight, QWidget *parent)
{
    auto *label = new ToneLabel(text, size, tone, parent);
    // Regular weight keeps the font the ToneLabel set itself; only other weights replace it.
    if (weight != Weight::regular) {
        label->setFont(ResultStyle::makeFont(size, weight));
    }
    return label;
}

QColor toneColor(const QWidget *widget, Tone tone)
{
    return SettingsFormStyle::toneColor(tone, widget->palette());
}

void setButtonTone(QAbstractButton *button, Tone tone)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, toneColor(button, tone));
    button->setPalette(palette);
}

} // namespace mivolk::providers_style
