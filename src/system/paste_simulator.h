#pragma once

#include "base/key_codes.h"
#include "base/scheduler.h"
#include "platform/front_application_tracker.h"
#include "platform/key_stroke_sender.h"

#include <QtCore/QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mivolk {

class ClipboardReadiness;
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
    // True when the key stroke went into the window (see KeyStrokeSender::sendKeyCombination).
    virtual bool simulatePaste(const RunningApplication &into, KeyStrokeSender::HeldKeys held) = 0;
    // Whether a key is down now (see KeyStrokeSender::keysHeld).
    virtual bool keysHeld() = 0;
};

// Sends the paste key stroke the window understands into it. Touches no shared state.
class DefaultPasteSimulator final : public PasteSimulating {
public:
    static constexpr std::uint16_t vKeyCode = 9; // V

    explicit DefaultPasteSimulator(KeyStrokeSender &sender);
    bool simulatePaste(const RunningApplication &into, KeyStrokeSender::HeldKeys held) override;
    bool keysHeld() override { return m_sender.keysHeld(); }

private:
    KeyStrokeSender &m_sender;
};

// Takes a paste from the moment the application it is for is in front again to its key stroke, and says what came
// of it: the pasted message (a success toast) only when the key went out, else the request to paste by hand. The key
// waits until the front window can read the clipboard (a terminal that drops a paste sent before it has the
// clipboard's formats gets them first). One paste at a time, on the GUI thread; the launcher settles one still
// waiting before it opens again, so that its key never lands in the launcher.
class PasteDelivery {
public:
    // How long a paste settled early waits for the keys to be let go (the hot key that opens the launcher again
    // holds the keyboard, and its modifiers would join the paste key).
    static constexpr std::chrono::milliseconds kHeldKeysBound{1000};
    static constexpr std::chrono::milliseconds kHeldKeysPoll{10};

    PasteDelivery(PasteSimulating &simulator, ClipboardReadiness &clipboard, const FrontApplicationTracker &tracker,
                  ToastNotifying &toasts, Scheduler &scheduler);
    ~PasteDelivery();
    PasteDelivery(const PasteDelivery &) = delete;
    PasteDelivery &operator=(const PasteDelivery &) = delete;

    // Pastes into the front window once it can read the clipboard; pastedMessage, when it has text, is the toast
    // that says so.
    void pasteIntoFront(const std::optional<QString> &pastedMessage);
    // Before the launcher takes the keyboard again: a paste still waiting goes out now when its window can read the
    // clipboard and still has the keyboard, once no key is held (within kHeldKeysBound), or is given up with the
    // request to paste by hand. then runs once it is over: inside the call when nothing waits or no key is held.
    void settle(std::function<void()> then = {});
    bool isWaiting() const { return m_pending.has_value(); }

private:
    struct Pending {
        std::uint64_t paste;
        std::uint64_t wait;
        RunningApplication into;
        std::optional<QString> message;
        bool settling = false; // readable, and waiting for the keys to be let go
        int keyPollsLeft = 0;
    };
    void finish(const Pending &pending, bool readable, KeyStrokeSender::HeldKeys held);
    void sendOnceKeysAreUp();
    void settled();

    PasteSimulating &m_simulator;
    ClipboardReadiness &m_clipboard;
    const FrontApplicationTracker &m_tracker;
    ToastNotifying &m_toasts;
    Scheduler &m_scheduler;
    std::optional<Pending> m_pending;
    std::uint64_t m_lastPaste = 0;
    std::optional<Scheduler::TaskId> m_keysPoll;
    std::vector<std::function<void()>> m_afterSettle;
};

} // namespace mivolk
