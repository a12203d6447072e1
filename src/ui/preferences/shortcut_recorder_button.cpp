/*
 * A button that shows, as key caps, the shortcut a GeneralSettingsModel holds for one
 * ShortcutRecorderKind, and records a new one. A click takes the focus and asks the model to start
 * recording. From then on the model's changed signal drives sync, which updates the accessible
 * name, the keyboard grab and the size. While recording, every key press goes to the model's
 * handleRecorderKey, and losing the focus stops the recording. The recording state lives in the
 * model; the button keeps only whether it holds the keyboard grab.
 */
#include "ui/preferences/shortcut_recorder_button.h"

#include "preferences/general_settings_model.h"
#include "ui/launcher/results/result_style.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace mivolk {

namespace {

constexpr qreal kRecordingTextSize = 11;
constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 4;

} // namespace

ShortcutRecorderButton::ShortcutRecorderButton(GeneralSettingsModel &model, ShortcutRecorderKind kind, QWidget *parent)
    : QAbstractButton(parent), m_model(model), m_kind(kind)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(ResultStyle::makeFont(kRecordingTextSize));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The focus is taken before recording starts, so that a later focusOutEvent can end the
        // recording.
        setFocus(Qt::MouseFocusReason);
        m_model.startRecording(m_kind);
    });
    connect(&m_model, &GeneralSettingsModel::changed, this, &ShortcutRecorderButton::sync);
    // The first sync sets the accessible name and size before any change arrives from the model.
    sync();
}

ShortcutRecorderButton::~ShortcutRecorderButton()
{
    // Releases a grab still held if the button is destroyed while recording.
    setGrabbing(false);
}

QStringList ShortcutRecorderButton::caps() const
{
    return KeyCodes::combinationParts(m_model.shownKey(m_kind));
}

QSize ShortcutRecorderButton::sizeHint() const
{
    const qreal capsHeight = ResultStyle::keyCapsHeight(KeyCaps::Size::small);
    qreal contentWidth = ResultStyle::keyCapsWidth(caps(), KeyCaps::Size::small);
    // While recording, the width is that of the recording text instead of the caps, so the button
    // resizes when recording starts or ends.
    if (m_model.isRecording(m_kind)) {
        contentWidth = QFontMetricsF(font()).horizontalAdvance(ShortcutRecorder::recordingText());
    }
    // The height is the larger of the two, so it stays the same in both states.
    const qreal contentHeight = std::max(capsHeight, QFontMetricsF(font()).height());
    return {int(std::ceil(contentWidth)) + 2 * kHorizontalPadding,
            int(std::ceil(contentHeight)) + 2 * kVerticalPadding};
}

void ShortcutRecorderButton::sync()
{
    const bool recording = m_model.isRecording(m_kind);
    setAccessibleName(recording ? ShortcutRecorder::recordingText()
                                : KeyCodes::combinationText(m_model.shownKey(m_kind)));
    // The keyboard is grabbed only while the button is visible; hideEvent drops the grab.
    setGrabbing(recording && isVisible());
    // The width differs between caps and text, so the layout is asked to size the button again.
    updateGeometry();
    update();
}

void ShortcutRecorderButton::setGrabbing(bool grab)
{
    // Skipping a repeated state keeps every grabKeyboard paired with one releaseKeyboard.
    if (grab == m_grabbing) {
        return;
    }
    m_grabbing = grab;
    if (grab) {
        grabKeyboard();
    } else {
        releaseKeyboard();
    }
}

bool ShortcutRecorderButton::event(QEvent *event)
{
    if (m_model.isRecording(m_kind)) {
        // While recording every key is a candidate: no shortcut, no focus move with Tab.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            // Key presses go straight to keyPressEvent, skipping the base handling that would move
            // the focus on Tab.
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
    }
    return QAbstractButton::event(event);
}

void ShortcutRecorderButton::keyPressEvent(QKeyEvent *event)
{
    if (!m_model.isRecording(m_kind)) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    const auto pressed = KeyCodes::fromQt(event->keyCombination());
    // A key the model rejects is ignored, so it can propagate to the parent widget.
    if (m_model.handleRecorderKey(m_kind, pressed)) {
        event->accept();
    } else {
        event->ignore();
    }
}

void ShortcutRecorderButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    // A grab of our own does not take the focus away; anything else ends the recording.
    m_model.stopRecording(m_kind);
}

void ShortcutRecorderButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    setGrabbing(false);
}

void ShortcutRecorderButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(background, WindowStyle::secondaryColor(pal, 0.1));
    // The focus border is drawn only when not recording; while recording, the blue text marks the
    // state instead.
    if (hasFocus() && !m_model.isRecording(m_kind)) {
        painter.setPen(QPen(pal.color(QPalette::Highlight), 1));
        painter.drawPath(background);
    }
    const QRectF content =
        QRectF(rect()).adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    if (m_model.isRecording(m_kind)) {
        painter.setPen(SystemColors::named(QStringLiteral("blue")));
        painter.setFont(font());
        painter.drawText(content, Qt::AlignCenter, ShortcutRecorder::recordingText());
        return;
    }
    ResultStyle::paintKeyCaps(painter, content, caps(), false, KeyCaps::Size::small, WindowStyle::colorScheme(pal),
                              pal);
}

} // namespace mivolk
