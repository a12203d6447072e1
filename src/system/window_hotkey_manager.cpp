/*
 * Binds each window placement to an optional global hot key stored in the settings under the
 * placement's raw name, with HotkeyBindings keyed by WindowPosition holding the registered ids.
 * setupHotkeys registers the stored entries in placement order, updateHotkey changes the registry
 * and the settings together, and reloadHotkeys replays the stored entries through updateHotkey
 * after an import. Press actions capture a watch on m_liveness and a copy of the apply callback
 * rather than this. A press handled after the manager is gone therefore still moves the window and
 * only skips its log line.
 */
#include "system/window_hotkey_manager.h"

#include "base/app_logger.h"
#include "config/settings_manager.h"

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::windowHotkeyManager();
}

QByteArray raw(WindowPosition position)
{
    // UTF-8 bytes of the raw name, for the %s arguments of the log macros.
    return toString(position).toUtf8();
}

} // namespace

WindowHotkeyManager::WindowHotkeyManager(HotkeyRegistry &registry, SettingsManager &settings,
                                         ApplyPosition applyPosition)
    : m_settings(settings), m_applyPosition(std::move(applyPosition)), m_bindings(registry)
{
    qCInfo(log(), "🚀 WindowHotkeyManager initializing with unified registry...");
    setupHotkeys();
}

WindowHotkeyManager::~WindowHotkeyManager()
{
    qCInfo(log(), "🧹 WindowHotkeyManager deinitializing...");
    // The registry outlives the managers; a manager that goes releases the keys only it could act on.
    for (const WindowPosition position : m_bindings.keys()) {
        unregisterHotkey(position);
    }
}

void WindowHotkeyManager::setupHotkeys()
{
    qCInfo(log(), "📋 Loading saved window management hotkeys...");
    const auto &stored = m_settings.settings().windowHotkeys;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // Unknown names are only reported: they stay in the settings, and the loop below, which
        // looks up known placements, never registers them.
        if (!windowPositionFromString(it.key())) {
            qCWarning(log(), "⚠️ Ignoring saved hotkey for unknown window position '%s'", qUtf8Printable(it.key()));
        }
    }
    for (const WindowPosition position : allWindowPositions()) {
        const auto entry = stored.constFind(toString(position));
        // A missing entry or empty display text means the placement has no hot key.
        if (entry == stored.cend() || entry->hotkey.isEmpty()) {
            qCDebug(log(), "📝 No saved hotkey found for %s", raw(position).constData());
            continue;
        }
        qCInfo(log(), "📖 Found saved hotkey for %s: '%s' (keyCode: %lld, modifiers: %lld)", raw(position).constData(),
               qUtf8Printable(entry->hotkey), static_cast<long long>(entry->keyCode),
               static_cast<long long>(entry->modifiers));
        // Key code 0 is treated as no key even when display text is stored.
        if (entry->keyCode == 0) {
            qCCritical(log(), "⚠️ Invalid keyCode (0) for %s, skipping", raw(position).constData());
            continue;
        }
        const auto key = storedKeyCombination(entry->keyCode, entry->modifiers);
        if (!key) {
            qCCritical(log(), "⚠️ Invalid hotkey for %s (%s), skipping", raw(position).constData(),
                       qUtf8Printable(key.error()));
            continue;
        }
        // A refused key is logged inside registerHotkey, and setup goes on with the next
        // placement.
        registerHotkey(position, *key);
    }
    qCInfo(log(), "✅ Finished loading window management hotkeys. Total registered: %lld",
           static_cast<long long>(m_bindings.size()));
}

HotkeyRegistry::Action WindowHotkeyManager::pressAction(WindowPosition position) const
{
    return [alive = m_liveness.watch(), apply = m_applyPosition, position] {
        if (alive.alive()) {
            qCInfo(log(), "🎯 Window management hotkey pressed for %s", raw(position).constData());
        }
        // An empty callback is skipped rather than called.
        if (apply) {
            apply(position);
        }
    };
}

bool WindowHotkeyManager::registerHotkey(WindowPosition position, KeyCombination key)
{
    const auto id = m_bindings.add(position, key, HotkeyType::windowManagement(position), pressAction(position));
    if (!id) {
        qCCritical(log(), "❌ Failed to register hotkey for %s through registry", raw(position).constData());
        return false;
    }
    qCInfo(log(), "✅ Registered hotkey for %s with ID %u", raw(position).constData(), *id);
    return true;
}

std::expected<void, HotkeyError> WindowHotkeyManager::replaceHotkey(WindowPosition position, KeyCombination key)
{
    if (const auto earlier = m_bindings.find(position)) {
        qCInfo(log(), "🗑️ Unregistering hotkey ID %u for %s", earlier->id, raw(position).constData());
    }
    const auto id = m_bindings.replace(position, key, HotkeyType::windowManagement(position), pressAction(position));
    if (id) {
        qCInfo(log(), "✅ Registered hotkey for %s with ID %u", raw(position).constData(), *id);
        return {};
    }
    qCCritical(log(), "❌ Failed to register hotkey for %s through registry", raw(position).constData());
    // When the registry put the previous key back, find yields that binding again, so its id can
    // be logged.
    if (id.error().restored) {
        qCInfo(log(), "✅ Previous hotkey for %s restored with ID %u", raw(position).constData(),
               m_bindings.find(position)->id);
    }
    return std::unexpected(
        HotkeyError{HotkeyErrorCode::registrationFailed, -1, id.error().reason, id.error().restored});
}

void WindowHotkeyManager::unregisterHotkey(WindowPosition position)
{
    if (const auto earlier = m_bindings.find(position)) {
        qCInfo(log(), "🗑️ Unregistering hotkey ID %u for %s", earlier->id, raw(position).constData());
        m_bindings.remove(position);
    }
}

std::expected<void, HotkeyError> WindowHotkeyManager::updateHotkey(WindowPosition position,
                                                                   const std::optional<QString> &keyCombo,
                                                                   std::int64_t keyCode, std::int64_t modifiers)
{
    qCInfo(log(), "🔄 Updating hotkey for %s: '%s'", raw(position).constData(),
           keyCombo ? qUtf8Printable(*keyCombo) : "nil");
    // Clearing releases the registry key and deletes the stored entry, and succeeds even when
    // nothing was bound.
    if (!asksForHotkey(keyCombo, keyCode)) {
        unregisterHotkey(position);
        m_settings.removeWindowHotkey(toString(position));
        qCInfo(log(), "🗑️ Removed window hotkey for %s", raw(position).constData());
        return {};
    }

    // Only keyCode and modifiers decide the registered key; keyCombo is the display text that gets
    // stored and logged.
    const auto key = storedKeyCombination(keyCode, modifiers);
    if (!key) {
        // Nothing registrable: the current key and the stored binding stay as they are.
        qCCritical(log(), "⚠️ Invalid hotkey for %s (%s), skipping", raw(position).constData(),
                   qUtf8Printable(key.error()));
        return std::unexpected(HotkeyError{HotkeyErrorCode::invalidParameters, 0, std::nullopt,
                                           m_bindings.find(position).transform([](auto b) { return b.key; })});
    }
    const auto replaced = replaceHotkey(position, *key);
    if (!replaced && replaced.error().previousKeyKept) {
        // The previous key is active again: the settings keep describing it.
        return replaced;
    }
    // Reached on success and on a refusal with no previous key kept; in both cases the requested
    // binding is stored and the outcome returned.
    m_settings.updateWindowHotkey(toString(position), *keyCombo, keyCode, modifiers);
    qCInfo(log(), "💾 Saved window hotkey for %s: %s", raw(position).constData(), qUtf8Printable(*keyCombo));
    return replaced;
}

QStringList WindowHotkeyManager::reloadHotkeys()
{
    QStringList failed;
    // A copy, because updateHotkey writes and removes window hot keys in the settings while this
    // loop walks them.
    const auto stored = m_settings.settings().windowHotkeys;
    // Placements bound now but absent from the new settings are released here. Stored ones,
    // including those with empty text, go through updateHotkey below, which clears or replaces
    // them.
    for (const WindowPosition position : m_bindings.keys()) {
        if (!stored.contains(toString(position))) {
            unregisterHotkey(position);
        }
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // Unknown names are skipped without a failure entry.
        if (const auto position = windowPositionFromString(it.key())) {
            if (!updateHotkey(*position, it->hotkey, it->keyCode, it->modifiers)) {
                // The entry combines key code, modifiers, stored text and the display name, such
                // as Left Half.
                failed.append(failedHotkeyText(it->keyCode, it->modifiers, it->hotkey, displayName(*position)));
            }
        }
    }
    return failed;
}

std::optional<QString> WindowHotkeyManager::getHotkey(WindowPosition position) const
{
    // Read from the settings, so a stored key that the registry refused is still answered.
    return m_settings.getWindowHotkey(toString(position)).transform([](const auto &data) { return data.hotkey; });
}

std::optional<std::uint32_t> WindowHotkeyManager::hotkeyId(WindowPosition position) const
{
    return m_bindings.find(position).transform([](const auto &binding) { return binding.id; });
}

} // namespace mivolk
