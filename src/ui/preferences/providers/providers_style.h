#pragma once

#include "ui/launcher/results/result_style.h"
#include "ui/preferences/settings_form.h"

class QAbstractButton;

namespace mivolk::providers_style {

using Tone = ToneLabel::Tone;
using Weight = ResultStyle::Weight;

// A settings-form label at the design's size (points taken as logical pixels) and weight, in a tone of the palette.
ToneLabel *toneLabel(const QString &text, qreal size, Tone tone, Weight weight = Weight::regular,
                     QWidget *parent = nullptr);
// A button's text in a tone of its palette.
void setButtonTone(QAbstractButton *button, Tone tone);
QColor toneColor(const QWidget *widget, Tone tone);

} // namespace mivolk::providers_style
