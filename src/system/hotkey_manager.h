#pragma once

#include "base/key_codes.h"
#include "system/hotkey_registry.h"

#include <QtCore/QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace mivolk {

enum class HotkeyErrorCode { registrationFailed, eventHandlerInstallFailed, invalidParameters };

struct HotkeyError {
    HotkeyErrorCode code = HotkeyErrorCode::registrationFailed;
    // registrationFailed: -1; eventHandlerInstallFailed: the desktop backend's status.
    std::int32_t status = 0;
    // Why the registry refused the combination, when it did.
    std::optional<HotkeyRegistryError> reason;
    // The launcher key that is still active after the failure: the previous one, kept or put back.
    std::optional<KeyCombination> previousKeyKept;

    bool operator==(const HotkeyError &) const = default;
};

// A sentence for the user, e.g. "This key combination is already used by another Mivolk hot key. The previous
// hot key Ctrl+Shift+Space stays active."
QString hotkeyErrorText(const HotkeyError &error);

// Owns the one global hot key that toggles the launcher. A new key replaces the old one; when the new one cannot
// be registered, the previous key is put back and the error says so. Main thread only.
class HotkeyManager {
public:
    // registry must outlive the manager.
    explicit HotkeyManager(HotkeyRegistry &registry);
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager &) = delete;
    HotkeyManager &operator=(const HotkeyManager &) = delete;

    // Called on the main thread for each press; a press after the manager is gone, or while unset, does nothing.
    void setOnHotkeyPressed(std::function<void()> callback);

    // Replaces the launcher key. Re-registering the current combination never conflicts with itself.
    std::expected<void, HotkeyError> registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers);
    // Releases the launcher key, if any; silent otherwise.
    void unregisterHotkey();

    std::optional<std::uint32_t> registeredHotkeyId() const { return m_registeredHotkeyId; }
    std::optional<KeyCombination> registeredKey() const { return m_registeredKey; }

private:
    std::expected<std::uint32_t, HotkeyRegistryError> registerWithRegistry(KeyCombination key);

    HotkeyRegistry &m_registry;
    // Shared with the press actions, which hold it weakly: they outlive the manager in the event queue.
    std::shared_ptr<std::function<void()>> m_onHotkeyPressed;
    std::optional<std::uint32_t> m_registeredHotkeyId;
    std::optional<KeyCombination> m_registeredKey;
};

} // namespace mivolk
