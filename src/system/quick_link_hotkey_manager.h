#pragma once

#include "system/hotkey_bindings.h"
#include "system/hotkey_manager.h"

#include <QtCore/QString>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

namespace mivolk {

class SettingsManager;
class UrlOpener;

// Registers the global hot keys of the stored quick links and opens a link's target when its key is pressed. The
// links are read from the settings at each press, so a changed target takes effect at once. Main thread only.
class QuickLinkHotkeyManager {
public:
    // registry, settings and opener must outlive the manager. Registers the saved hot keys.
    QuickLinkHotkeyManager(HotkeyRegistry &registry, SettingsManager &settings, UrlOpener &opener);
    ~QuickLinkHotkeyManager();
    QuickLinkHotkeyManager(const QuickLinkHotkeyManager &) = delete;
    QuickLinkHotkeyManager &operator=(const QuickLinkHotkeyManager &) = delete;

    // Registers the hot key of every stored link that has one, in list order; links whose target would not be
    // opened are skipped with a log line.
    void setupHotkeys();
    // Releases the link's hot key and registers the new one, when there is one. The settings are the caller's.
    // A new key the registry refuses leaves the previous key active, and the error says so.
    std::expected<void, HotkeyError> updateHotkey(const QString &quickLinkId, const std::optional<QString> &keyCombo,
                                                  std::int64_t keyCode, std::int64_t modifiers);
    // After the settings were replaced by an import: the stored links' keys replace the registered ones, and the
    // keys of links that are gone or have no hot key any more are released. Answers the keys that could not be
    // registered, as failedHotkeyText gives them.
    QStringList reloadHotkeys();
    // Opens the target of the first stored link with the id.
    void executeQuickLink(const QString &quickLinkId);

    std::optional<std::uint32_t> hotkeyId(const QString &quickLinkId) const;
    qsizetype registeredCount() const { return m_bindings.size(); }

private:
    // Every stored link that asks for a hot key and whose target would be opened, in list order; answers those
    // whose key could not be registered.
    QStringList registerStoredHotkeys();
    // updateHotkey without its log line: start-up registers through it too.
    std::expected<void, HotkeyError> bind(const QString &quickLinkId, const std::optional<QString> &keyCombo,
                                          std::int64_t keyCode, std::int64_t modifiers);
    HotkeyRegistry::Action pressAction(const QString &quickLinkId) const;
    void unregisterHotkey(const QString &quickLinkId);
    void unregisterAllHotkeys();

    SettingsManager &m_settings;
    UrlOpener &m_opener;
    HotkeyBindings<QString> m_bindings;
    // The press actions hold the manager through this, weakly: they can outlive it in the event queue.
    std::shared_ptr<QuickLinkHotkeyManager *> m_self = std::make_shared<QuickLinkHotkeyManager *>(this);
};

} // namespace mivolk
