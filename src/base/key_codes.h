#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/qnamespace.h>

#include <cstdint>
#include <optional>
#include <span>

namespace mivolk {

// Modifier masks as the settings files keep them (Carbon masks), so files stay compatible across platforms.
namespace CarbonModifier {
inline constexpr std::uint32_t command = 0x100;
inline constexpr std::uint32_t shift = 0x200;
inline constexpr std::uint32_t option = 0x800;
inline constexpr std::uint32_t control = 0x1000;
inline constexpr std::uint32_t all = command | shift | option | control;
// The modifiers that make a key a shortcut rather than typing.
inline constexpr std::uint32_t nonShift = command | option | control;
} // namespace CarbonModifier

// A key combination as stored: an ANSI virtual key code and a Carbon modifier mask.
struct KeyCombination {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;

    bool operator==(const KeyCombination &) const = default;
};

// Space with Command and Shift, which is Ctrl+Shift+Space here.
inline constexpr KeyCombination kDefaultLauncherKey{49, CarbonModifier::command | CarbonModifier::shift};

// The one table between stored virtual key codes, Qt keys and X key symbols. Modifiers map as Qt maps them on
// the platform the files come from: Command = Ctrl, Option = Alt, Control = Meta (Super), Shift = Shift.
// Modifier keys themselves are not in the table: they are never the key of a combination.
struct KeyCodes {
    // Every virtual key code the table knows, ascending.
    static std::span<const std::uint32_t> allKeyCodes();
    static bool isKnown(std::uint32_t keyCode);

    // Qt's key for a virtual key code. Keypad keys carry Qt::KeypadModifier beside their key, as Qt reports them.
    static std::optional<Qt::Key> qtKey(std::uint32_t keyCode);
    static bool isKeypad(std::uint32_t keyCode);
    // Qt's key and modifiers: the keypad flag picks the keypad key; a shifted US symbol gives its key ("!" is the
    // 1 key), Backtab is Tab. Unknown keys give nothing.
    static std::optional<std::uint32_t> keyCodeForQtKey(int qtKey, Qt::KeyboardModifiers modifiers = {});

    // The X key symbol to grab or send for a virtual key code (level 0: "a", not "A").
    static std::optional<std::uint32_t> keysym(std::uint32_t keyCode);
    // The virtual key code of an X key symbol, either case of a letter and shifted US symbols included.
    static std::optional<std::uint32_t> keyCodeForKeysym(std::uint32_t keysym);

    // Only the four modifier bits count; Caps Lock and side-specific bits are ignored.
    static Qt::KeyboardModifiers qtModifiers(std::uint32_t carbonMask);
    static std::uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers);
    // X core modifier mask: Shift 0x1, Control 0x4, Mod1 (Alt) 0x8, Mod4 (Super) 0x40.
    static std::uint16_t x11Modifiers(std::uint32_t carbonMask);

    static std::optional<QKeyCombination> toQt(KeyCombination combination);
    static std::optional<KeyCombination> fromQt(QKeyCombination combination);

    // Keys that type a character (letters, digits, punctuation, Space, the keypad's digits and operators).
    static bool isPrintable(std::uint32_t keyCode);
    // A global key must not take ordinary typing: a printable key needs Ctrl, Alt or Meta.
    static bool isAllowedGlobalKey(KeyCombination combination);

    // The key's name as Qt's native text gives it ("Space", "K", "Esc", "PgUp", "F5"); "Key<code>" when unknown.
    static QString keyText(std::uint32_t keyCode);
    // One word per key cap in Qt's native order: {"Meta", "Ctrl", "Alt", "Shift", ["Num",] key}.
    static QStringList combinationParts(KeyCombination combination);
    // The parts joined with "+": the text QKeySequence's native format gives on X11 ("Ctrl+Shift+Space").
    static QString combinationText(KeyCombination combination);
};

} // namespace mivolk
