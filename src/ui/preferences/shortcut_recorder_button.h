#pragma once

#include "preferences/shortcut_recorder.h"

#include <QtWidgets/QAbstractButton>

namespace mivolk {

class GeneralSettingsModel;

// A shortcut recorder: shows its shortcut as key caps, or "Press keys..." while it records. While it records it
// holds the keyboard, so a combination that Mivolk or another program has taken still reaches it; the grab ends
// with the recording, when it loses the focus, or when its tab leaves the screen.
class ShortcutRecorderButton : public QAbstractButton {
    Q_OBJECT
public:
    ShortcutRecorderButton(GeneralSettingsModel &model, ShortcutRecorderKind kind, QWidget *parent = nullptr);
    ~ShortcutRecorderButton() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool holdsKeyboard() const { return m_grabbing; }

    // Brings the button in line with the model (caps, recording, keyboard grab).
    void sync();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList caps() const;
    void setGrabbing(bool grab);

    GeneralSettingsModel &m_model;
    ShortcutRecorderKind m_kind;
    bool m_grabbing = false;
};

} // namespace mivolk
