#pragma once

#include "platform/key_stroke_sender.h"

namespace mivolk {

// Key strokes through the X server's XTEST extension, on Qt's connection: the server delivers them as if typed,
// to the window with the keyboard focus.
class XTestKeyStrokeSender final : public KeyStrokeSender {
public:
    bool sendKeyCombination(KeyCombination combination) override;
};

} // namespace mivolk
