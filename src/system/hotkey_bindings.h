#pragma once

#include "base/key_codes.h"
#include "system/hotkey_registry.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdint>
#include <expected>
#include <optional>

namespace mivolk {

// A key code and modifier mask as a settings file holds them (any integers), checked for registration: the
// combination, or why it cannot be registered ("keyCode 300 is not a known key", ...), for the log line.
std::expected<KeyCombination, QString> storedKeyCombination(std::int64_t keyCode, std::int64_t modifiers);

// A stored hot key that could not be registered, as the user knows it: "Ctrl+Alt+L (Left Half)". The key's text
// comes from its stored key code and mask, or, where those name no key, from the stored display text.
QString failedHotkeyText(std::int64_t keyCode, std::int64_t modifiers, const QString &storedText, const QString &owner);

// Whether a stored binding asks for a hot key: a display text that is present and not empty, and a key code that is
// not 0.
bool asksForHotkey(const std::optional<QString> &text, std::int64_t keyCode);

// The hot keys one manager holds in the registry, one per binding key (a placement, a quick-link id). Each key has
// at most one registration: registering a key again releases its earlier registration, so no grab is ever left
// without a way to release it. Main thread only, like the registry.
template <typename Key>
class HotkeyBindings {
public:
    struct Binding {
        std::uint32_t id = 0;
        KeyCombination key;
    };
    // A replacement that failed, with the combination that was put back (when there was one and it came back).
    struct Failure {
        HotkeyRegistryError reason = HotkeyRegistryError::conflict;
        std::optional<KeyCombination> restored;
    };

    explicit HotkeyBindings(HotkeyRegistry &registry) : m_registry(registry) {}
    HotkeyBindings(const HotkeyBindings &) = delete;
    HotkeyBindings &operator=(const HotkeyBindings &) = delete;

    // Registers the combination for the binding; on success an earlier registration of it is released.
    std::expected<std::uint32_t, HotkeyRegistryError> add(const Key &binding, KeyCombination key,
                                                          const HotkeyType &type, const HotkeyRegistry::Action &action)
    {
        const auto id = m_registry.registerHotkey(key.keyCode, key.modifiers, type, action);
        if (id) {
            if (const auto earlier = m_bindings.constFind(binding); earlier != m_bindings.cend()) {
                m_registry.unregisterHotkey(earlier->id);
            }
            m_bindings.insert(binding, Binding{*id, key});
        }
        return id;
    }

    // Releases the earlier registration, then registers the new combination; when that fails, the earlier
    // combination is registered again, so a failed change never leaves the binding without its working key.
    std::expected<std::uint32_t, Failure> replace(const Key &binding, KeyCombination key, const HotkeyType &type,
                                                  const HotkeyRegistry::Action &action)
    {
        const std::optional<Binding> earlier = remove(binding);
        const auto id = add(binding, key, type, action);
        if (id) {
            return *id;
        }
        Failure failure{id.error(), std::nullopt};
        if (earlier && add(binding, earlier->key, type, action)) {
            failure.restored = earlier->key;
        }
        return std::unexpected(failure);
    }

    // Releases the binding's registration; answers what it was, nothing when there was none.
    std::optional<Binding> remove(const Key &binding)
    {
        const auto it = m_bindings.find(binding);
        if (it == m_bindings.end()) {
            return std::nullopt;
        }
        const Binding removed = *it;
        m_bindings.erase(it);
        m_registry.unregisterHotkey(removed.id);
        return removed;
    }

    std::optional<Binding> find(const Key &binding) const
    {
        const auto it = m_bindings.constFind(binding);
        return it == m_bindings.cend() ? std::nullopt : std::optional(*it);
    }
    QList<Key> keys() const { return m_bindings.keys(); }
    qsizetype size() const { return m_bindings.size(); }

private:
    HotkeyRegistry &m_registry;
    QHash<Key, Binding> m_bindings;
};

} // namespace mivolk
