/*
 * Keeps the application bindings from the settings registered as global hot keys and turns each
 * press into a launch. setupHotkeys checks each saved binding's numbers and registers it through
 * registerHotkey, which records the registry id and the key combination in two maps keyed by
 * bundle id. unregisterHotkey removes from the registry and both maps together, so they stay in
 * step. A press goes from the registry callback through onPressed, which queues launchApp. While
 * the index loads, launchApp parks the id in m_pendingLaunches, and launchPendingApps replays the
 * parked ids on appsLoaded.
 */
#include "system/app_hotkey_manager.h"

#include "base/app_logger.h"
#include "base/toast_manager.h"
#include "config/settings_manager.h"
#include "system/app_search_manager.h"
#include "system/hotkey_bindings.h"

#include <QtCore/QPointer>

#include <limits>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::appHotkeyManager();
}

bool fitsUnsigned32(std::int64_t value)
{
    // Only values in 0..4294967295 pass, so the later cast to uint32_t keeps them unchanged; -1
    // would otherwise wrap to 4294967295 instead of being reported.
    return value >= 0 && value <= std::int64_t(std::numeric_limits<std::uint32_t>::max());
}

} // namespace

AppHotkeyManager::AppHotkeyManager(HotkeyRegistry &registry, SettingsManager &settings, AppSearchManager &apps,
                                   ToastManager &toasts, RecordLaunch recordLaunch, QObject *parent)
    : QObject(parent), m_registry(registry), m_settings(settings), m_apps(apps), m_toasts(toasts),
      m_recordLaunch(std::move(recordLaunch))
{
    qCInfo(log(), "🚀 AppHotkeyManager initializing...");
    // Presses made while the index is still loading are parked in m_pendingLaunches; this
    // connection launches them once appsLoaded is emitted.
    connect(&m_apps, &AppSearchManager::appsLoaded, this, &AppHotkeyManager::launchPendingApps);
    setupHotkeys();
}

AppHotkeyManager::~AppHotkeyManager()
{
    qCInfo(log(), "🧹 AppHotkeyManager deinitializing...");
    // Keys left grabbed would do nothing when pressed: give them back.
    unregisterAll();
}

QStringList AppHotkeyManager::setupHotkeys()
{
    QStringList failed;
    qCInfo(log(), "📋 Loading saved app hotkeys...");
    // A reload (after an import) first gives back what it replaces, so no stale binding stays active.
    unregisterAll();
    const auto &bindings = m_settings.settings().appHotkeys;
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it) {
        const QString &bundleId = it.key();
        const MivolkSettings::AppHotkeyData &data = it.value();
        // A key code of 0 means the application has no binding: it is skipped silently and not
        // counted as a failure.
        if (data.keyCode == 0) {
            continue;
        }
        if (!fitsUnsigned32(data.keyCode) || !fitsUnsigned32(data.modifiers)) {
            qCWarning(log(), "⚠️ Skipping app hotkey for %s: key code %lld or modifiers %lld out of range",
                      qUtf8Printable(bundleId), static_cast<long long>(data.keyCode),
                      static_cast<long long>(data.modifiers));
            failed.append(failedHotkeyText(data.keyCode, data.modifiers, data.hotkey, bundleId));
            continue;
        }
        if (!KeyCodes::isKnown(std::uint32_t(data.keyCode))) {
            qCWarning(log(), "⚠️ Skipping app hotkey for %s: unknown key code %lld", qUtf8Printable(bundleId),
                      static_cast<long long>(data.keyCode));
            failed.append(failedHotkeyText(data.keyCode, data.modifiers, data.hotkey, bundleId));
            continue;
        }
        // registerHotkey has already logged the registry's refusal; here it only goes into the
        // returned list.
        if (!registerHotkey(bundleId, {std::uint32_t(data.keyCode), std::uint32_t(data.modifiers)})) {
            failed.append(failedHotkeyText(data.keyCode, data.modifiers, data.hotkey, bundleId));
        }
    }
    qCInfo(log(), "✅ Finished loading app hotkeys. Total registered: %lld",
           static_cast<long long>(m_bundleIdToHotkeyId.size()));
    return failed;
}

std::expected<std::uint32_t, HotkeyRegistryError> AppHotkeyManager::registerHotkey(const QString &bundleId,
                                                                                   KeyCombination key)
{
    // The callback holds a QPointer rather than this, so a press reported after the manager is
    // gone does nothing.
    const auto id = m_registry.registerHotkey(key.keyCode, key.modifiers, HotkeyType::applicationLauncher(bundleId),
                                              [self = QPointer(this), bundleId] {
                                                  if (self) {
                                                      self->onPressed(bundleId);
                                                  }
                                              });
    // On failure, any earlier registration of this bundle id stays in place and in both maps.
    if (!id) {
        qCCritical(log(), "❌ Failed to register app hotkey for %s through registry", qUtf8Printable(bundleId));
        return id;
    }
    // Unregistering only after the new registration succeeded keeps the old key active when the
    // registry refuses the new one.
    unregisterHotkey(bundleId); // never leave an older registration of the same binding behind
    m_bundleIdToHotkeyId.insert(bundleId, *id);
    m_registeredKeys.insert(bundleId, key);
    qCInfo(log(), "✅ Registered app hotkey for %s with ID %u", qUtf8Printable(bundleId), *id);
    return id;
}

void AppHotkeyManager::unregisterHotkey(const QString &bundleId)
{
    const auto it = m_bundleIdToHotkeyId.constFind(bundleId);
    if (it == m_bundleIdToHotkeyId.cend()) {
        return;
    }
    qCInfo(log(), "🗑️ Unregistering app hotkey ID %u for %s", *it, qUtf8Printable(bundleId));
    m_registry.unregisterHotkey(*it);
    m_bundleIdToHotkeyId.remove(bundleId);
    m_registeredKeys.remove(bundleId);
}

void AppHotkeyManager::unregisterAll()
{
    // The keys are copied first because unregisterHotkey removes entries from the map being
    // walked.
    const QStringList bundleIds = m_bundleIdToHotkeyId.keys();
    for (const QString &bundleId : bundleIds) {
        unregisterHotkey(bundleId);
    }
}

void AppHotkeyManager::onPressed(const QString &bundleId)
{
    qCInfo(log(), "🎯 App hotkey pressed for %s", qUtf8Printable(bundleId));
    // Queued, so the launch runs on this object's thread in a later event-loop turn, whatever
    // thread the registry calls back on.
    QMetaObject::invokeMethod(
        this, [this, bundleId] { launchApp(bundleId); }, Qt::QueuedConnection);
}

void AppHotkeyManager::launchApp(const QString &bundleId)
{
    if (!m_apps.hasLoaded()) {
        // Deciding now could delete the binding of an installed application: wait for the index.
        qCInfo(log(), "⏳ Application index still loading; launching %s once it has loaded", qUtf8Printable(bundleId));
        // Repeated presses of one key during loading are parked once, so they give a single
        // launch.
        if (!m_pendingLaunches.contains(bundleId)) {
            m_pendingLaunches.append(bundleId);
        }
        return;
    }
    const std::optional<Application> app = m_apps.getApp(bundleId);
    if (!app) {
        qCCritical(log(), "⚠️ App not found for bundle ID: %s, removing keybinding", qUtf8Printable(bundleId));
        // Registry, maps and settings are all cleared, so the binding is gone now and after a
        // restart.
        unregisterHotkey(bundleId);
        m_settings.removeAppHotkey(bundleId);
        m_toasts.showToast(QStringLiteral("Removed hotkey for missing app"), ToastType::warning, 4.0);
        return;
    }
    qCInfo(log(), "🚀 Launching app: %s (%s)", qUtf8Printable(app->displayName), qUtf8Printable(bundleId));
    m_apps.launchApp(*app);
    if (m_recordLaunch) {
        m_recordLaunch(bundleId);
    }
}

void AppHotkeyManager::launchPendingApps()
{
    // The list is swapped out before the loop, so an id that launchApp parks again lands in a
    // fresh list, not the one being walked.
    const QStringList pending = std::exchange(m_pendingLaunches, {});
    for (const QString &bundleId : pending) {
        launchApp(bundleId);
    }
}

std::expected<void, HotkeyError> AppHotkeyManager::updateHotkey(const QString &bundleId,
                                                                const std::optional<QString> &keyCombo,
                                                                std::uint32_t keyCode, std::uint32_t modifiers)
{
    qCInfo(log(), "🔄 Updating app hotkey for %s: '%s'", qUtf8Printable(bundleId),
           keyCombo ? qUtf8Printable(*keyCombo) : "nil");
    // The active combination is read before unregistering, because unregisterHotkey also forgets
    // it from m_registeredKeys.
    const std::optional<KeyCombination> previous =
        m_registeredKeys.contains(bundleId) ? std::optional(m_registeredKeys.value(bundleId)) : std::nullopt;
    unregisterHotkey(bundleId);

    // Missing or empty text, or a key code of 0, clears the binding: the registration stays
    // removed and the settings entry is deleted.
    if (!keyCombo || keyCombo->isEmpty() || keyCode == 0) {
        m_settings.removeAppHotkey(bundleId);
        return {};
    }
    const auto registered = registerHotkey(bundleId, {keyCode, modifiers});
    if (registered) {
        m_settings.updateAppHotkey(bundleId, *keyCombo, keyCode, modifiers);
        return {};
    }

    // The error carries the registry's reason; previousKeyKept stays empty unless the old
    // combination registers again below.
    HotkeyError error{HotkeyErrorCode::registrationFailed, -1, registered.error(), std::nullopt};
    if (previous && registerHotkey(bundleId, *previous)) {
        // The previous key works again and stays the saved one, so the file says what is active.
        error.previousKeyKept = previous;
        qCInfo(log(), "✅ Previous app hotkey for %s restored", qUtf8Printable(bundleId));
        return std::unexpected(error);
    }
    // Nothing to fall back on: saved all the same, to be tried again at the next start.
    m_settings.updateAppHotkey(bundleId, *keyCombo, keyCode, modifiers);
    return std::unexpected(error);
}

// For example, a hotkey of nullopt or "" removes the stored entry whatever keyCode says, yet a key
// already registered stays active until the next setupHotkeys.
void AppHotkeyManager::saveHotkey(const QString &bundleId, const std::optional<QString> &hotkey, std::uint32_t keyCode,
                                  std::uint32_t modifiers)
{
    if (hotkey && !hotkey->isEmpty()) {
        m_settings.updateAppHotkey(bundleId, *hotkey, keyCode, modifiers);
        qCInfo(log(), "💾 Saved app hotkey for %s: %s", qUtf8Printable(bundleId), qUtf8Printable(*hotkey));
    } else {
        m_settings.removeAppHotkey(bundleId);
        qCInfo(log(), "🗑️ Cleared app hotkey for %s", qUtf8Printable(bundleId));
    }
}

} // namespace mivolk
