#pragma once

#include "base/key_codes.h"
#include "system/hotkey_manager.h"
#include "system/hotkey_registry.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace mivolk {

class AppSearchManager;
class SettingsManager;
class ToastManager;

// Global hot keys that launch chosen applications, kept in the settings' appHotkeys by desktop-file id. Every
// saved binding is registered when the manager is made; a press launches the application through the index and
// counts the launch. A binding whose application is not installed is removed, but only once the index has
// finished loading, so a press right after start-up never deletes a binding. Main thread only.
class AppHotkeyManager : public QObject {
public:
    // Counts one launch of the application in the usage statistics.
    using RecordLaunch = std::function<void(const QString &bundleId)>;

    // Everything handed in must outlive the manager. Registers the saved bindings at once.
    AppHotkeyManager(HotkeyRegistry &registry, SettingsManager &settings, AppSearchManager &apps, ToastManager &toasts,
                     RecordLaunch recordLaunch, QObject *parent = nullptr);
    ~AppHotkeyManager() override;

    // Registers every saved binding, after releasing the ones this manager holds (as after an import); answers the
    // bindings that could not be registered, as failedHotkeyText gives them.
    QStringList setupHotkeys();
    // Sets (text not empty and key code not 0) or clears one binding and saves it. When a new combination
    // cannot be registered, the previous one is put back, stays saved, and the error says so.
    std::expected<void, HotkeyError> updateHotkey(const QString &bundleId, const std::optional<QString> &keyCombo,
                                                  std::uint32_t keyCode, std::uint32_t modifiers);
    // Writes or removes one stored binding without touching registrations.
    void saveHotkey(const QString &bundleId, const std::optional<QString> &hotkey, std::uint32_t keyCode,
                    std::uint32_t modifiers);

    const QHash<QString, std::uint32_t> &bundleIdToHotkeyId() const { return m_bundleIdToHotkeyId; }

    // What a press does, after its log line: launch, or (the index knowing no such application) remove the binding.
    void launchApp(const QString &bundleId);

private:
    std::expected<std::uint32_t, HotkeyRegistryError> registerHotkey(const QString &bundleId, KeyCombination key);
    void unregisterHotkey(const QString &bundleId);
    void unregisterAll();
    void onPressed(const QString &bundleId);
    void launchPendingApps();

    HotkeyRegistry &m_registry;
    SettingsManager &m_settings;
    AppSearchManager &m_apps;
    ToastManager &m_toasts;
    RecordLaunch m_recordLaunch;
    QHash<QString, std::uint32_t> m_bundleIdToHotkeyId;
    QHash<QString, KeyCombination> m_registeredKeys;
    QStringList m_pendingLaunches; // pressed before the index had loaded
};

} // namespace mivolk
