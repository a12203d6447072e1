/*
 * Turns the integers a settings file stores for a hot key into a checked key combination, a
 * user-facing text for a key that failed, and a test of whether a binding asks for a key at all;
 * failedHotkeyText relies on storedKeyCombination to pick its text.
 */
#include "system/hotkey_bindings.h"

#include <limits>

namespace mivolk {

bool asksForHotkey(const std::optional<QString> &text, std::int64_t keyCode)
{
    // A missing text, an empty text or key code 0 each mean "no hot key", e.g. ("Ctrl+L", 0) gives
    // false.
    return text && !text->isEmpty() && keyCode != 0;
}

QString failedHotkeyText(std::int64_t keyCode, std::int64_t modifiers, const QString &storedText, const QString &owner)
{
    const auto key = storedKeyCombination(keyCode, modifiers);
    // When the code or mask fails the check, the stored display text is shown unchanged.
    const QString keyText = key ? KeyCodes::combinationText(*key) : storedText;
    return keyText + QStringLiteral(" (") + owner + QLatin1Char(')');
}

std::expected<KeyCombination, QString> storedKeyCombination(std::int64_t keyCode, std::int64_t modifiers)
{
    // The bounds are checked before narrowing, so e.g. 4294967296 is refused instead of wrapping
    // to 0.
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (keyCode < 0 || keyCode > kMax || !KeyCodes::isKnown(static_cast<std::uint32_t>(keyCode))) {
        return std::unexpected(QStringLiteral("keyCode %1 is not a known key").arg(keyCode));
    }
    if (modifiers < 0 || modifiers > kMax) {
        return std::unexpected(QStringLiteral("modifiers %1 is not a modifier mask").arg(modifiers));
    }
    return KeyCombination{static_cast<std::uint32_t>(keyCode), static_cast<std::uint32_t>(modifiers)};
}

} // namespace mivolk
