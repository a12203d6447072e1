#pragma once

#include "base/liveness.h"
#include "system/hotkey_bindings.h"
#include "system/hotkey_manager.h"
#include "system/window_position.h"

#include <QtCore/QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace mivolk {

class SettingsManager;

// Gives each of the 23 window placements an optional global hot key from the settings (windowHotkeys, keyed by
// the placement's raw value); a press moves the front window there. Main thread only.
class WindowHotkeyManager {
public:
    using ApplyPosition = std::function<void(WindowPosition)>;

    // registry and settings must outlive the manager. applyPosition runs on the main thread for every press,
    // also when the manager is gone by then. Registers the saved hot keys.
    WindowHotkeyManager(HotkeyRegistry &registry, SettingsManager &settings, ApplyPosition applyPosition);
    ~WindowHotkeyManager();
    WindowHotkeyManager(const WindowHotkeyManager &) = delete;
    WindowHotkeyManager &operator=(const WindowHotkeyManager &) = delete;

    // Registers the saved hot key of every placement, in placement order.
    void setupHotkeys();
    // Sets (a text and a key code) or clears (no text, empty text or key code 0) one placement's hot key, in the
    // registry and in the settings. A new key the registry refuses leaves the previous key active and stored, and
    // the error says so; without a previous key the new one is stored and tried again at the next start.
    std::expected<void, HotkeyError> updateHotkey(WindowPosition position, const std::optional<QString> &keyCombo,
                                                  std::int64_t keyCode, std::int64_t modifiers);
    // After the settings were replaced by an import: every stored placement goes through updateHotkey, and the
    // placements the new settings no longer hold are released. Answers the keys that could not be registered, as
    // failedHotkeyText gives them.
    QStringList reloadHotkeys();
    // The stored display text of the placement's hot key.
    std::optional<QString> getHotkey(WindowPosition position) const;

    std::optional<std::uint32_t> hotkeyId(WindowPosition position) const;
    qsizetype registeredCount() const { return m_bindings.size(); }

private:
    bool registerHotkey(WindowPosition position, KeyCombination key);
    std::expected<void, HotkeyError> replaceHotkey(WindowPosition position, KeyCombination key);
    void unregisterHotkey(WindowPosition position);
    HotkeyRegistry::Action pressAction(WindowPosition position) const;

    SettingsManager &m_settings;
    ApplyPosition m_applyPosition;
    HotkeyBindings<WindowPosition> m_bindings;
    // Held weakly by the press actions, which can outlive the manager in the event queue.
    Liveness m_liveness;
};

} // namespace mivolk
