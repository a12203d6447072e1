#pragma once

#include "base/key_codes.h"

namespace mivolk {

// Sends a synthetic key stroke to whichever window has the keyboard focus.
class KeyStrokeSender {
public:
    virtual ~KeyStrokeSender() = default;
    // Presses the modifiers and the key, then releases them, with no delay between. True when every event was
    // sent; false (nothing sent) when the key or a modifier has no key on this keyboard or there is no display.
    virtual bool sendKeyCombination(KeyCombination combination) = 0;
};

} // namespace mivolk
