/*
 * Implements the building blocks of the grouped settings forms: tone labels, a toggle switch, a
 * link button, the rounded group of rows, the section that wraps a group, and the
 * title-and-caption row. Every colour is read from the palette when the widget paints or when its
 * palette changes, so switching between light and dark repaints the form without rebuilding it. A
 * SettingsSection owns one SettingsGroup. Rows are appended to that group in order, and that order
 * decides where the group draws its separator lines. ToneLabel works out its text colour again
 * whenever its palette or its parent changes.
 */
#include "ui/preferences/settings_form.h"

#include "ui/launcher/results/result_style.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace SettingsFormStyle {

// Primary and secondary are taken from the given palette at full opacity. The four named tones
// come from SystemColors whatever the palette is.
QColor toneColor(ToneLabel::Tone tone, const QPalette &palette)
{
    switch (tone) {
    case ToneLabel::Tone::primary:
        return WindowStyle::primaryColor(palette, 1.0);
    case ToneLabel::Tone::secondary:
        return WindowStyle::secondaryColor(palette, 1.0);
    case ToneLabel::Tone::red:
        return SystemColors::named(QStringLiteral("red"));
    case ToneLabel::Tone::orange:
        return SystemColors::named(QStringLiteral("orange"));
    case ToneLabel::Tone::green:
        return SystemColors::named(QStringLiteral("green"));
    case ToneLabel::Tone::blue:
        return SystemColors::named(QStringLiteral("blue"));
    }
    // Reached only with a value outside the enum; it falls back to the primary colour.
    return WindowStyle::primaryColor(palette, 1.0);
}

} // namespace SettingsFormStyle

// ToneLabel

ToneLabel::ToneLabel(const QString &text, qreal pixelSize, Tone tone, QWidget *parent)
    : QLabel(text, parent), m_tone(tone)
{
    // Its texts are ours or the user's (names, paths, errors holding them), never markup.
    setTextFormat(Qt::PlainText);
    setFont(ResultStyle::makeFont(pixelSize));
    applyTone();
}

void ToneLabel::setTone(Tone tone)
{
    // Setting the tone it already has does nothing, which spares a palette change and repaint.
    if (tone != m_tone) {
        m_tone = tone;
        applyTone();
    }
}

void ToneLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A new parent brings a new base palette, and a palette change may come down from the parent,
    // so the tone colour is worked out again in both cases.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyTone();
    }
}

void ToneLabel::applyTone()
{
    // The setPalette call below sends this label a PaletteChange, which reaches changeEvent and
    // would call applyTone again; this flag stops that recursion.
    if (m_applying) {
        return;
    }
    m_applying = true;
    // The tone comes from the surrounding palette: this label's own text colour is the tone itself.
    const QPalette base = parentWidget() ? parentWidget()->palette() : palette();
    // Starts from the label's own palette and replaces only WindowText, so every other role the
    // label has is kept.
    QPalette own = palette();
    own.setColor(QPalette::WindowText, SettingsFormStyle::toneColor(m_tone, base));
    setPalette(own);
    m_applying = false;
}

// ToggleSwitch

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    // Being checkable lets QAbstractButton flip the checked state on a click or on Space;
    // paintEvent only reads that state.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return {38, 22};
}

// The whole rectangle counts as a hit, including the corners that lie outside the drawn pill.
bool ToggleSwitch::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track is inset by 1 px so the focus ring, drawn half a pixel outside the track, still
    // fits in the widget. At the 38x22 hint the track is 36x20 starting at (1,1), with a radius of
    // 10.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    const QPalette &pal = palette();
    QColor trackColor = isChecked() ? pal.color(QPalette::Highlight) : WindowStyle::primaryColor(pal, 0.18);
    if (!isEnabled()) {
        // A disabled switch keeps its colour but at half the alpha.
        trackColor.setAlphaF(trackColor.alphaF() * 0.5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, radius, radius);
    // The knob diameter is the track height minus 4, leaving 2 px above and below it: 16 at the
    // size hint. With that knob, checked puts x at 37 - 2 - 16 = 19 and unchecked puts it at 3.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(Qt::white));
    // A faint translucent outline keeps the white knob visible on a light track.
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(pal.color(QPalette::Highlight), 1.5));
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
}

// LinkButton

LinkButton::LinkButton(const QString &text, qreal pixelSize, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setFont(ResultStyle::makeFont(pixelSize));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The text's advance and line height, plus 4 and 2 px of slack, so the centred text is not
    // clipped.
    return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 2};
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = palette().color(QPalette::Highlight);
    if (isDown()) {
        color = color.darker(130);
    }
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    // Focus has no frame; instead the text is drawn again, underlined, over the same place.
    if (hasFocus()) {
        QFont underlined = font();
        underlined.setUnderline(true);
        painter.setFont(underlined);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}

// SettingsGroup

SettingsGroup::SettingsGroup(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    // The 12 px side margins match the 12 px inset of the separator lines that paintEvent draws.
    m_layout->setContentsMargins(12, 4, 12, 4);
    m_layout->setSpacing(0);
}

void SettingsGroup::addRow(QWidget *row)
{
    m_layout->addWidget(row);
    // The rows are also kept in insertion order, apart from the layout, so paintEvent can walk
    // them to place the separators.
    m_rows.append(row);
}

void SettingsGroup::addBlock(const QList<QWidget *> &lines)
{
    // One row for the separators: its setting line and the notes and links that belong to it.
    auto *block = new QWidget(this);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *line : lines) {
        line->setParent(block);
        layout->addWidget(line);
    }
    // The block is added as a single row, so paintEvent draws no separator between the lines
    // inside it.
    addRow(block);
}

QColor SettingsGroup::groupColor(const QPalette &palette)
{
    // In dark mode each channel is 92% of the window's plus 8% of white. For example, a window
    // channel of 0.10 becomes 0.092 + 0.08 = 0.172. A light form uses the Base colour instead.
    if (WindowStyle::isDark(palette)) {
        // A dark form lifts its groups a little above the window.
        const QColor window = palette.color(QPalette::Window);
        return QColor::fromRgbF(window.redF() * 0.92 + 0.08, window.greenF() * 0.92 + 0.08,
                                window.blueF() * 0.92 + 0.08);
    }
    return palette.color(QPalette::Base);
}

void SettingsGroup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on pixel centres, inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(WindowStyle::primaryColor(palette(), 0.1), 1));
    painter.setBrush(groupColor(palette()));
    painter.drawRoundedRect(box, 8, 8);
    // A hairline between visible rows, inset like the rows' content.
    painter.setPen(QPen(WindowStyle::primaryColor(palette(), 0.08), 1));
    const QWidget *previous = nullptr;
    for (const QWidget *row : m_rows) {
        // Hidden rows are skipped and previous keeps the last visible row, so a line runs only
        // between rows that are both shown.
        if (!row->isVisible()) {
            continue;
        }
        if (previous != nullptr) {
            // The line sits midway between the previous row's bottom and this row's top.
            // QRect::bottom() is top + height - 1, so a bottom of 40 and a top of 41 give 40.5 +
            // 0.5 = 41.
            const qreal y = (previous->geometry().bottom() + row->geometry().top()) / 2.0 + 0.5;
            painter.drawLine(QPointF(12, y), QPointF(width() - 12, y));
        }
        previous = row;
    }
}

// SettingsSection

SettingsSection::SettingsSection(const QString &header, const QString &footer, QWidget *parent)
    : QWidget(parent), m_header(new ToneLabel(header, SettingsFormStyle::kTitleSize, ToneLabel::Tone::primary, this)),
      m_group(new SettingsGroup(this))
{
    // The font is set again to the semibold weight, replacing the regular font the ToneLabel
    // constructor gave it.
    m_header->setFont(ResultStyle::makeFont(SettingsFormStyle::kTitleSize, ResultStyle::Weight::semibold));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_headerRow = new QHBoxLayout;
    m_headerRow->setContentsMargins(4, 0, 0, 0);
    m_headerRow->setSpacing(6);
    m_headerRow->addWidget(m_header);
    layout->addLayout(m_headerRow);
    layout->addWidget(m_group);
    // With an empty footer no label is made, and footer() returns null.
    if (!footer.isEmpty()) {
        m_footer = new ToneLabel(footer, SettingsFormStyle::kFooterSize, ToneLabel::Tone::secondary, this);
        m_footer->setWordWrap(true);
        m_footer->setContentsMargins(4, 0, 4, 0);
        layout->addWidget(m_footer);
    }
}

void SettingsSection::addHeaderAccessory(QWidget *accessory)
{
    // A count of 1 means only the header is in the row. The first accessory fixes the header's
    // width and appends a stretch, so accessories follow the text directly and any free space goes
    // to the right.
    if (m_headerRow->count() == 1) {
        m_header->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        m_headerRow->addStretch(1);
    }
    accessory->setParent(this);
    // Inserting before the last item, which is the stretch, keeps accessories in the order they
    // were added: [header, stretch] becomes [header, A, stretch], then [header, A, B, stretch].
    m_headerRow->insertWidget(m_headerRow->count() - 1, accessory);
}

// SettingsRow

SettingsRow::SettingsRow(const QString &title, const QString &caption, QWidget *control, QWidget *parent)
    : QWidget(parent), m_title(new ToneLabel(title, SettingsFormStyle::kTitleSize, ToneLabel::Tone::primary, this)),
      m_caption(new ToneLabel(caption, SettingsFormStyle::kCaptionSize, ToneLabel::Tone::secondary, this))
{
    m_caption->setWordWrap(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // The stretches above and below centre the two texts vertically when the control is taller
    // than they are.
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_caption);
    texts->addStretch(1);
    // Stretch 1 gives the texts all the spare width; the control keeps its own size at the right.
    layout->addLayout(texts, 1);
    // Without a control the row shows only its texts.
    if (control != nullptr) {
        control->setParent(this);
        layout->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
}

} // namespace mivolk
