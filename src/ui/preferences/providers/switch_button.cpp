/*
 * A checkable on/off switch drawn by hand: a rounded track filled with the highlight colour when
 * checked, a white round knob at the right or left end, both faded when disabled, and a highlight
 * ring while it has focus.
 */
#include "ui/preferences/providers/switch_button.h"

#include "ui/style/window_style.h"

#include <QtGui/QPainter>

namespace mivolk {

SwitchButton::SwitchButton(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchButton::sizeHint() const
{
    return {38, 22};
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the 38×22 hint the track is 36×18, giving radius 9 and a 14-pixel knob; checked puts
    // the knob at x 21, unchecked at x 3, 2 pixels in from either end.
    const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
    const qreal radius = track.height() / 2;
    const QPalette &pal = palette();
    QColor fill = isChecked() ? pal.color(QPalette::Highlight) : WindowStyle::secondaryColor(pal, 0.35);
    if (!isEnabled()) {
        fill.setAlphaF(fill.alphaF() * 0.4);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    QColor knobColor = Qt::white;
    if (!isEnabled()) {
        knobColor.setAlphaF(0.6);
    }
    painter.setBrush(knobColor);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(pal.color(QPalette::Highlight), 1.5));
        // The ring sits one pixel outside the track, with the radius grown by one so its corners
        // follow the track's.
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

} // namespace mivolk
