#pragma once

#include "platform/accessibility_trust.h"

namespace mivolk::test {

// Trust that the test grants or withholds; counts how often it was asked.
class FakeAccessibilityTrust final : public AccessibilityTrust {
public:
    bool isProcessTrusted() const override
    {
        ++checks;
        return trusted;
    }
    QString notTrustedReason() const override
    {
        return trusted ? QString() : QStringLiteral("Pasting and window management need the XTEST extension");
    }

    bool trusted = true;
    mutable int checks = 0;
};

} // namespace mivolk::test
