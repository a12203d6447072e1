#pragma once

#include "base/key_codes.h"

#include <cstdint>

namespace mivolk {

// Sends a synthetic key stroke into the window that has the keyboard focus, when that is the window meant.
class KeyStrokeSender {
public:
    // Whether a key held down keeps the key stroke back. A key still held from the person's last key (Return) does
    // no harm; held while the launcher's hot key opens it, the keyboard is still the hot key's (grabbed by this
    // application) and its modifiers would join the stroke.
    enum class HeldKeys { allowed, refused };

    virtual ~KeyStrokeSender() = default;
    // Presses the modifiers and the key, then releases them, with no delay between, into window: only while it is the
    // active window and the keyboard focus is with its client (never with this application), and with
    // HeldKeys::refused only while no key is down. Returns once the window system has carried the stroke out: a
    // window this application shows afterwards cannot receive it. True when every event was sent; false (nothing
    // sent) when the focus is elsewhere, a key is held against the rule, the key or a modifier has no key on this
    // keyboard, or there is no display.
    virtual bool sendKeyCombination(std::uint32_t window, KeyCombination combination, HeldKeys held) = 0;
    // Whether a key is down now (a person still holding the hot key).
    virtual bool keysHeld() = 0;
};

} // namespace mivolk
