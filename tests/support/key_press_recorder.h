#pragma once

// GUI test programs only.

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtGui/QKeyEvent>

namespace mivolk::test {

// Records the key presses that reach the application's windows, modifier keys left out. Installed after the
// application's own filters, it sees each key just before they do, and Qt hands the key on within the same call: once
// a press is recorded and the event loop has turned, the application has handled it. That makes a key the positive
// marker for "the keys before it did nothing": the server delivers keys in order.
class KeyPressRecorder final : public QObject {
public:
    KeyPressRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    ~KeyPressRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }
    KeyPressRecorder(const KeyPressRecorder &) = delete;
    KeyPressRecorder &operator=(const KeyPressRecorder &) = delete;

    qsizetype total() const { return m_keys.size(); }
    qsizetype count(Qt::Key key) const { return m_keys.count(key); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key goes to the window first, then to its focus widget: counted once, at the window.
        if (watched->isWindowType() && event->type() == QEvent::KeyPress) {
            const auto key = static_cast<Qt::Key>(static_cast<QKeyEvent *>(event)->key());
            if (!isModifier(key)) {
                m_keys.append(key);
            }
        }
        return false;
    }

private:
    static bool isModifier(Qt::Key key)
    {
        switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
        }
    }

    QList<Qt::Key> m_keys;
};

} // namespace mivolk::test
