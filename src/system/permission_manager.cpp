/*
 * Remembers the last application other than this one that came to the front, and uses it as the
 * target of window operations. An activation observer is added in the constructor and removed in
 * the destructor. It feeds setLastActiveApplication, which with lastActiveApplication guards the
 * remembered value with m_mutex. testWindowManagementCapability checks trust, then picks a target
 * through findTargetApplication, then needs a window. performWindowOperation runs an operation on
 * that window and reports through exactly one callback. Changes to windowManagementAvailable and
 * the error toasts are posted to the object's thread through queued calls.
 */
#include "system/permission_manager.h"

#include "base/app_logger.h"
#include "base/toast_manager.h"
#include "platform/accessibility_trust.h"

#include <algorithm>
#include <vector>

namespace mivolk {

// Only the three errors that show a toast get text. permissionDenied breaks out and yields an
// empty title and message; showWindowManagementError never asks for it, because it runs the
// permission request instead.
WindowManagementErrorText userFriendlyDescription(WindowManagementError error)
{
    switch (error) {
    case WindowManagementError::noTargetApp:
        return {QStringLiteral("No Target Application"),
                QStringLiteral("Please click on another application's window first, then try the window management "
                               "command.")};
    case WindowManagementError::noWindows:
        return {QStringLiteral("No Windows Available"),
                QStringLiteral("The target application doesn't have any windows to manage.")};
    case WindowManagementError::operationFailed:
        return {QStringLiteral("Operation Failed"),
                QStringLiteral("The window management operation could not be completed. The target window may not "
                               "support this operation.")};
    case WindowManagementError::permissionDenied:
        break;
    }
    return {};
}

PermissionManager::PermissionManager(FrontApplicationTracker &tracker, AccessibilityTrust &trust, qint64 ownProcessId,
                                     ToastManager *toasts, QObject *parent)
    : QObject(parent), m_tracker(tracker), m_trust(trust), m_ownProcessId(ownProcessId), m_toasts(toasts)
{
    setupAppActivationObserver();
}

PermissionManager::~PermissionManager()
{
    // 0 is the id kept when registration failed, so there is nothing to remove then.
    if (m_appActivationObserver != 0) {
        m_tracker.removeActivationObserver(m_appActivationObserver);
    }
}

void PermissionManager::setupAppActivationObserver()
{
    // The callback captures this, so it must be removed before the object goes; a returned id of 0
    // means no observer was added.
    m_appActivationObserver = m_tracker.addActivationObserver(
        [this](const std::optional<RunningApplication> &front) { handleAppActivation(front); });
    if (m_appActivationObserver == 0) {
        qCWarning(AppLogger::permissionManager(), "⚠️ Activations of other applications cannot be observed here");
        return;
    }
    qCDebug(AppLogger::permissionManager(), "✅ App activation observer setup complete");
}

void PermissionManager::handleAppActivation(const std::optional<RunningApplication> &application)
{
    // An empty activation or one from this process leaves the remembered application as it is, so
    // activating this application never overwrites it.
    if (!application || isThisApplication(*application)) {
        return;
    }
    setLastActiveApplication(application);
    qCDebug(AppLogger::permissionManager(), "App activated: %s", qUtf8Printable(application->displayName()));
}

bool PermissionManager::isThisApplication(const RunningApplication &application) const
{
    return application.processId == m_ownProcessId;
}

void PermissionManager::setLastActiveApplication(std::optional<RunningApplication> application)
{
    // The mutex lets other threads read the remembered application while activations write it.
    std::lock_guard lock(m_mutex);
    m_lastActiveApplication = std::move(application);
}

std::optional<RunningApplication> PermissionManager::lastActiveApplication() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller never holds a reference into the guarded
    // value.
    return m_lastActiveApplication;
}

void PermissionManager::updateLastActiveApplication()
{
    const std::optional<RunningApplication> front = m_tracker.frontApplication();
    if (!front || isThisApplication(*front)) {
        return;
    }
    setLastActiveApplication(front);
    qCDebug(AppLogger::permissionManager(), "Stored last active application: %s", qUtf8Printable(front->displayName()));
}

std::optional<RunningApplication> PermissionManager::findTargetApplication() const
{
    // Lookup order: the remembered application, then the front one unless it is this process, then
    // a search over all running applications.
    if (std::optional<RunningApplication> remembered = lastActiveApplication()) {
        return remembered;
    }
    const std::optional<RunningApplication> front = m_tracker.frontApplication();
    if (front && !isThisApplication(*front)) {
        return front;
    }

    // Ordinary applications only: never this one, and never what draws the desktop or a panel (they stand where
    // other systems keep their file manager, dock and status bars).
    std::vector<RunningApplication> candidates;
    for (RunningApplication &application : m_tracker.runningApplications()) {
        if (!isThisApplication(application) && application.isRegular && !application.isDesktopShell) {
            candidates.push_back(std::move(application));
        }
    }
    // Reached only when front is empty or belongs to this process; with no front, isActive is
    // false for every candidate.
    const auto isActive = [&front](const RunningApplication &application) {
        return front && isSameApplication(*front, application);
    };
    // The active one first, then by identifier in the user's locale, those without an identifier last (they are
    // never placed before another, and a consistent order keeps the sort sound).
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const RunningApplication &a, const RunningApplication &b) {
                         // Example: with no active match, identifiers "b", "" and "a" sort to "a",
                         // "b", "". An empty identifier sorts after any non-empty one, and two
                         // empty ones count as equal, so stable_sort keeps their order.
                         if (isActive(a) != isActive(b)) {
                             return isActive(a);
                         }
                         if (a.identifier.isEmpty() || b.identifier.isEmpty()) {
                             return !a.identifier.isEmpty() && b.identifier.isEmpty();
                         }
                         return QString::localeAwareCompare(a.identifier, b.identifier) < 0;
                     });
    // The first candidate in that order with at least one window wins; candidates without windows
    // are passed over.
    for (const RunningApplication &application : candidates) {
        if (!m_tracker.windowsOf(application).empty()) {
            qCDebug(AppLogger::permissionManager(), "Found suitable fallback application: %s",
                    qUtf8Printable(application.displayName()));
            return application;
        }
    }
    qCDebug(AppLogger::permissionManager(), "No suitable application with windows found");
    return std::nullopt;
}

WindowManagementResult PermissionManager::testWindowManagementCapability() const
{
    qCInfo(AppLogger::permissionManager(), "Testing window management capability...");
    // Trust is checked first: without it no target is looked up and the window field stays 0.
    if (!m_trust.isProcessTrusted()) {
        qCCritical(AppLogger::permissionManager(), "AXIsProcessTrusted returned false - permissions denied");
        return {WindowManagementResult::Kind::permissionDenied, 0, std::nullopt};
    }
    const std::optional<RunningApplication> target = findTargetApplication();
    if (!target) {
        qCInfo(AppLogger::permissionManager(),
               "No suitable target application found - permissions granted but no target");
        return {WindowManagementResult::Kind::noTargetApp, 0, std::nullopt};
    }
    const std::vector<std::uint32_t> windows = m_tracker.windowsOf(*target);
    if (windows.empty()) {
        qCInfo(AppLogger::permissionManager(), "App has no accessible windows - permissions granted but no windows");
        return {WindowManagementResult::Kind::noWindows, 0, std::nullopt};
    }
    qCInfo(AppLogger::permissionManager(), "Window management capability test passed for app: %s",
           qUtf8Printable(target->displayName()));
    // The result carries the first window windowsOf listed and a copy of the target.
    return WindowManagementResult::available(windows.front(), *target);
}

void PermissionManager::setWindowManagementAvailableLater(bool available)
{
    // Queued so that the flag is written and the signal emitted on the object's thread even when
    // the test ran elsewhere. The signal fires only when the value changes, so repeated successes
    // emit once.
    QMetaObject::invokeMethod(
        this,
        [this, available] {
            if (m_windowManagementAvailable != available) {
                m_windowManagementAvailable = available;
                Q_EMIT windowManagementAvailableChanged(available);
            }
        },
        Qt::QueuedConnection);
}

void PermissionManager::requestWindowManagementPermissions()
{
    qCInfo(AppLogger::permissionManager(), "Requesting accessibility permissions...");
    // A passing test marks management available; a failing one leaves the flag as it is and only
    // logs the trust reason, when there is one.
    if (testWindowManagementCapability().kind == WindowManagementResult::Kind::available) {
        setWindowManagementAvailableLater(true);
        return;
    }
    // Nothing can be granted here: the desktop lacks what is needed, and the reason says what.
    if (const QString reason = m_trust.notTrustedReason(); !reason.isEmpty()) {
        qCWarning(AppLogger::permissionManager(), "⚠️ %s", qUtf8Printable(reason));
    }
}

void PermissionManager::performWindowOperation(const std::function<bool(std::uint32_t window)> &operation,
                                               const std::function<void()> &onSuccess,
                                               const std::function<void(WindowManagementError)> &onFailure)
{
    const WindowManagementResult result = testWindowManagementCapability();
    switch (result.kind) {
    // Only a denied permission clears the availability flag; a missing target or window says
    // nothing about the permission.
    case WindowManagementResult::Kind::permissionDenied:
        setWindowManagementAvailableLater(false);
        onFailure(WindowManagementError::permissionDenied);
        return;
    case WindowManagementResult::Kind::noTargetApp:
        onFailure(WindowManagementError::noTargetApp);
        return;
    case WindowManagementResult::Kind::noWindows:
        onFailure(WindowManagementError::noWindows);
        return;
    case WindowManagementResult::Kind::available:
        break;
    }
    // operation gets the window chosen by the test; false from it reports operationFailed and
    // leaves the flag unchanged.
    if (!operation(result.window)) {
        onFailure(WindowManagementError::operationFailed);
        return;
    }
    setWindowManagementAvailableLater(true);
    RunningApplication acted = *result.app;
    acted.windowId = result.window; // the window acted on comes to the front
    m_tracker.activate(acted);
    qCDebug(AppLogger::permissionManager(), "Restored focus to app: %s", qUtf8Printable(result.app->displayName()));
    // Forgetting the remembered application makes the next findTargetApplication start from what
    // is observed or in front after this operation, not from the entry just used.
    setLastActiveApplication(std::nullopt);
    onSuccess();
}

void PermissionManager::showWindowManagementError(WindowManagementError error)
{
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            // Runs inside the queued call: a denied permission re-runs the permission request
            // instead of a toast, since userFriendlyDescription has no text for it.
            if (error == WindowManagementError::permissionDenied) {
                requestWindowManagementPermissions();
                return;
            }
            const WindowManagementErrorText text = userFriendlyDescription(error);
            const QString message = text.title + QStringLiteral(": ") + text.message;
            // Without a toast manager nothing is shown for the error.
            if (m_toasts != nullptr) {
                m_toasts->showToast(message, ToastType::error, 4.0);
            }
        },
        Qt::QueuedConnection);
}

} // namespace mivolk
