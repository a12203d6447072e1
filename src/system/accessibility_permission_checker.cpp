/*
 * Answers whether this process may send synthetic key strokes by asking the platform's trust test,
 * and keeps any failed answer in an atomic flag that both methods set and neither clears.
 */
#include "system/accessibility_permission_checker.h"

#include "base/app_logger.h"
#include "platform/accessibility_trust.h"

namespace mivolk {

DefaultAccessibilityPermissionChecker::DefaultAccessibilityPermissionChecker(const AccessibilityTrust &trust)
    : m_trust(trust)
{
}

bool DefaultAccessibilityPermissionChecker::canPasteWithAccessibility()
{
    // A denial already seen ends the test without asking the platform again, so only a new checker
    // asks anew.
    if (m_permissionDeniedThisSession) {
        return false;
    }
    const bool trusted = m_trust.isProcessTrusted();
    if (!trusted) {
        m_permissionDeniedThisSession = true;
    }
    return trusted;
}

bool DefaultAccessibilityPermissionChecker::requestPermissionIfNeeded()
{
    if (m_trust.isProcessTrusted()) {
        return true;
    }
    qCWarning(AppLogger::permissionManager(), "⚠️ %s", qUtf8Printable(m_trust.notTrustedReason()));
    const bool trusted = m_trust.isProcessTrusted();
    if (!trusted) {
        m_permissionDeniedThisSession = true;
    }
    return trusted;
}

} // namespace mivolk
