/*
 * Keeps the single launcher hot key in the shared registry and turns registry failures into
 * HotkeyError values and sentences for the user. registerHotkey checks the key, releases the
 * current one, registers the new one through registerWithRegistry, and on failure registers the
 * previous combination again, reporting it in previousKeyKept. Each press action holds the
 * callback only weakly, so setOnHotkeyPressed can change it at any time and presses still queued
 * after the manager is gone do nothing. m_registeredHotkeyId and m_registeredKey are set and
 * cleared together.
 */
#include "system/hotkey_manager.h"

#include "base/app_logger.h"

namespace mivolk {

QString hotkeyErrorText(const HotkeyError &error)
{
    QString text;
    switch (error.code) {
    case HotkeyErrorCode::invalidParameters:
        text = QStringLiteral("No key was given for the hot key.");
        break;
    case HotkeyErrorCode::eventHandlerInstallFailed:
        // A missing press handler is reported with the same sentence the registry uses for its
        // unavailable error.
        text = hotkeyRegistryErrorText(HotkeyRegistryError::unavailable);
        break;
    case HotkeyErrorCode::registrationFailed:
        // Without a reason from the registry, a generic sentence is used.
        text = error.reason ? hotkeyRegistryErrorText(*error.reason)
                            : QStringLiteral("The hot key could not be registered.");
        break;
    }
    // e.g. a conflict with Ctrl+Shift+Space kept reads as the conflict sentence followed by " The
    // previous hot key Ctrl+Shift+Space stays active."
    if (error.previousKeyKept) {
        text += QStringLiteral(" The previous hot key %1 stays active.")
                    .arg(KeyCodes::combinationText(*error.previousKeyKept));
    }
    return text;
}

// The callback holder starts as an empty function, so a press before setOnHotkeyPressed finds
// nothing to call.
HotkeyManager::HotkeyManager(HotkeyRegistry &registry)
    : m_registry(registry), m_onHotkeyPressed(std::make_shared<std::function<void()>>())
{
    qCInfo(AppLogger::hotkeyManager(), "🚀 HotkeyManager initializing with unified registry...");
}

HotkeyManager::~HotkeyManager()
{
    unregisterHotkey();
    qCInfo(AppLogger::hotkeyManager(), "🧹 HotkeyManager deinitialized");
}

// Assigns through the shared holder instead of replacing it, so actions already registered see the
// new callback without registering again.
void HotkeyManager::setOnHotkeyPressed(std::function<void()> callback)
{
    *m_onHotkeyPressed = std::move(callback);
}

std::expected<std::uint32_t, HotkeyRegistryError> HotkeyManager::registerWithRegistry(KeyCombination key)
{
    // Only a weak reference goes into the action, so the registry's copy of it does not keep the
    // callback alive after the manager is destroyed.
    std::weak_ptr<std::function<void()>> weakCallback = m_onHotkeyPressed;
    return m_registry.registerHotkey(key.keyCode, key.modifiers, HotkeyType::appLauncher(), [weakCallback] {
        const auto callback = weakCallback.lock();
        // Skips both a destroyed holder and an unset function.
        if (callback && *callback) {
            (*callback)();
        }
    });
}

std::expected<void, HotkeyError> HotkeyManager::registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers)
{
    qCInfo(AppLogger::hotkeyManager(), "📝 Registering main app hotkey: keyCode=%u, modifiers=%u", keyCode, modifiers);
    // Checked before the current key is released, so a bad request leaves the launcher key working.
    if (keyCode == 0) {
        qCCritical(AppLogger::hotkeyManager(), "❌ Invalid keyCode: %u", keyCode);
        // Nothing has been released yet, so the current key is reported as still active.
        return std::unexpected(HotkeyError{HotkeyErrorCode::invalidParameters, 0, std::nullopt, m_registeredKey});
    }

    // Released first, so re-registering the current combination does not conflict with itself.
    const std::optional<KeyCombination> previous = m_registeredKey;
    unregisterHotkey();

    const auto id = registerWithRegistry({keyCode, modifiers});
    if (id) {
        m_registeredHotkeyId = *id;
        m_registeredKey = KeyCombination{keyCode, modifiers};
        qCInfo(AppLogger::hotkeyManager(), "✅ Main app hotkey registered with ID: %u", *id);
        return {};
    }

    qCCritical(AppLogger::hotkeyManager(), "❌ Failed to register hotkey through registry");
    // Status -1 marks a plain registration failure, as HotkeyError documents.
    HotkeyError error{HotkeyErrorCode::registrationFailed, -1, id.error(), std::nullopt};
    // A registry without a press handler becomes eventHandlerInstallFailed, carrying the backend's
    // status for the message.
    if (id.error() == HotkeyRegistryError::unavailable) {
        error.code = HotkeyErrorCode::eventHandlerInstallFailed;
        error.status = m_registry.eventHandlerStatus();
    }
    // A failed change must not leave the user without a launcher key.
    if (previous) {
        // The restore can fail too, e.g. when another client took the combination meanwhile; then
        // previousKeyKept stays empty and the manager holds no key.
        if (const auto restored = registerWithRegistry(*previous)) {
            m_registeredHotkeyId = *restored;
            m_registeredKey = previous;
            error.previousKeyKept = previous;
            qCInfo(AppLogger::hotkeyManager(), "✅ Previous main app hotkey restored with ID: %u", *restored);
        } else {
            qCCritical(AppLogger::hotkeyManager(),
                       "❌ Failed to restore previous main app hotkey: keyCode=%u, "
                       "modifiers=%u",
                       previous->keyCode, previous->modifiers);
        }
    }
    return std::unexpected(error);
}

void HotkeyManager::unregisterHotkey()
{
    // Called from the destructor and before each registration; with no id there is nothing to
    // release and nothing to log.
    if (!m_registeredHotkeyId) {
        return;
    }
    qCInfo(AppLogger::hotkeyManager(), "🗑️ Unregistering main app hotkey ID: %u", *m_registeredHotkeyId);
    m_registry.unregisterHotkey(*m_registeredHotkeyId);
    m_registeredHotkeyId.reset();
    m_registeredKey.reset();
}

} // namespace mivolk
