#pragma once

#include <atomic>

namespace mivolk {

class AccessibilityTrust;

// The trust test a paste makes before it asks for a synthetic key stroke, and the request for trust.
class AccessibilityPermissionChecking {
public:
    virtual ~AccessibilityPermissionChecking() = default;
    virtual bool canPasteWithAccessibility() = 0;
    virtual bool requestPermissionIfNeeded() = 0;
};

// Remembers a denial for its own lifetime: once the test has failed, it answers false without asking again, so a
// result whose paste was refused stays refused; a new checker (a new search result) asks again.
class DefaultAccessibilityPermissionChecker final : public AccessibilityPermissionChecking {
public:
    explicit DefaultAccessibilityPermissionChecker(const AccessibilityTrust &trust);

    bool canPasteWithAccessibility() override;
    // Asks the desktop every time; there is no dialog to show here, so a refusal is logged with its reason.
    bool requestPermissionIfNeeded() override;

    bool permissionDeniedThisSession() const { return m_permissionDeniedThisSession.load(); }

private:
    const AccessibilityTrust &m_trust;
    std::atomic<bool> m_permissionDeniedThisSession = false; // an action may run twice at once on the pool
};

} // namespace mivolk
