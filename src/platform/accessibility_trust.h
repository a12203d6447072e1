#pragma once

#include <QtCore/QString>

namespace mivolk {

// Whether this process may act on other applications' windows and send them key strokes. There is no permission
// to grant on X11: the desktop either offers what is needed or it does not, and the reason says what is missing.
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;

    // Callable from any thread.
    virtual bool isProcessTrusted() const = 0;
    // Why the process is not trusted, as one line for logs and the permission row; empty when it is.
    virtual QString notTrustedReason() const = 0;
};

} // namespace mivolk
