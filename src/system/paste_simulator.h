#pragma once

#include "base/key_codes.h"
#include "platform/front_application_tracker.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace mivolk {

class ClipboardReadiness;
class KeyStrokeSender;
class ToastNotifying;

// The text that asks the user to paste by hand.
inline const QString kPasteManuallyMessage = QStringLiteral("Copied! Paste manually with Ctrl+V");

// The paste key stroke the front window understands: Shift+Insert for xterm and urxvt (they paste the PRIMARY
// selection with it and ignore Ctrl+Shift+V), Ctrl+Shift+V for the other terminal emulators (Ctrl+V is a control
// character there), Ctrl+V everywhere else. Known by the window's WM_CLASS.
KeyCombination pasteKeyCombination(const std::optional<RunningApplication> &front);

class PasteSimulating {
public:
    virtual ~PasteSimulating() = default;
    virtual bool simulatePaste() = 0;
};

// Sends the paste key stroke to the window that has the focus. Touches no shared state: callable on whichever
// thread the focus wait calls back on, as long as the key-stroke sender allows it.
class DefaultPasteSimulator final : public PasteSimulating {
public:
    static constexpr std::uint16_t vKeyCode = 9; // V

    DefaultPasteSimulator(const FrontApplicationTracker &tracker, KeyStrokeSender &sender);
    // True when the key stroke was sent.
    bool simulatePaste() override;

private:
    const FrontApplicationTracker &m_tracker;
    KeyStrokeSender &m_sender;
};

// The paste step the launcher runs once the previous application is in front again: the key stroke goes out once
// the front window can read the clipboard (a terminal that drops a paste sent before it has the clipboard's formats
// gets them first), then sent, when given, hears whether it went out. Runs on the clipboard readiness's thread.
void pasteWhenReadable(PasteSimulating &simulator, ClipboardReadiness &clipboard,
                       const FrontApplicationTracker &tracker, std::function<void(bool sent)> sent = {});

// The step the launcher runs once the previous application is in front again: sends the paste key stroke and
// says pastedMessage (a success toast) only when it went out; otherwise it asks the user to paste by hand.
std::function<void()> makePasteAfterHide(PasteSimulating &simulator, ToastNotifying &toasts, QString pastedMessage);

} // namespace mivolk
