#pragma once

#include "platform/key_stroke_sender.h"

namespace mivolk {

// Key strokes through the X server's XTEST extension, on Qt's connection: the server delivers them as if typed,
// to the window with the keyboard focus, which is checked first (the X input focus and _NET_ACTIVE_WINDOW).
class XTestKeyStrokeSender final : public KeyStrokeSender {
public:
    bool sendKeyCombination(std::uint32_t window, KeyCombination combination, HeldKeys held) override;
    bool keysHeld() override;
};

} // namespace mivolk
