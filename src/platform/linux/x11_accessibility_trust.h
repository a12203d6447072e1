#pragma once

#include "platform/accessibility_trust.h"

namespace mivolk {

// Trusted means an X11 display whose server offers the XTEST extension (synthetic key strokes) and whose window
// manager follows EWMH (the active window, activation and window moves). Asked each time: a window manager may
// start or go away while the application runs.
class X11AccessibilityTrust final : public AccessibilityTrust {
public:
    bool isProcessTrusted() const override;
    QString notTrustedReason() const override;
};

} // namespace mivolk
