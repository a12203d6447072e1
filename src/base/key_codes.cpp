/*
 * Translates between the ANSI virtual key codes of kTable and Qt keys, X11 keysyms, modifier masks
 * and display text. kTable is the one source for each direction, and nothing here holds state.
 * Lookups by key code go through entry(), a binary search over the ascending table. Reverse
 * lookups scan the table and fall back to the small alias tables for keys that arrive in another
 * form. fromQt and toQt round-trip keypad keys by moving the keypad distinction between
 * Qt::KeypadModifier and the key code.
 */
#include "base/key_codes.h"

#include <algorithm>
#include <array>

namespace mivolk {

namespace {

// Bits combined in Entry::flags. Keypad keys share their Qt key with a main-block key, so keypad
// is the only thing that tells them apart.
enum Flag : std::uint8_t { none = 0, printable = 1, keypad = 2 };

struct Entry {
    std::uint32_t keyCode;
    Qt::Key qtKey;
    std::uint32_t keysym; // X11 keysym value (keysymdef.h numbering)
    const char *text;     // Qt's native name of the key
    std::uint8_t flags;
};

// ANSI virtual key codes, ascending. Key 114 is the Help key, where PC keyboards have Insert; it maps to Insert.
constexpr Entry kTable[] = {
    {0, Qt::Key_A, 0x61, "A", printable},
    {1, Qt::Key_S, 0x73, "S", printable},
    {2, Qt::Key_D, 0x64, "D", printable},
    {3, Qt::Key_F, 0x66, "F", printable},
    {4, Qt::Key_H, 0x68, "H", printable},
    {5, Qt::Key_G, 0x67, "G", printable},
    {6, Qt::Key_Z, 0x7a, "Z", printable},
    {7, Qt::Key_X, 0x78, "X", printable},
    {8, Qt::Key_C, 0x63, "C", printable},
    {9, Qt::Key_V, 0x76, "V", printable},
    {11, Qt::Key_B, 0x62, "B", printable},
    {12, Qt::Key_Q, 0x71, "Q", printable},
    {13, Qt::Key_W, 0x77, "W", printable},
    {14, Qt::Key_E, 0x65, "E", printable},
    {15, Qt::Key_R, 0x72, "R", printable},
    {16, Qt::Key_Y, 0x79, "Y", printable},
    {17, Qt::Key_T, 0x74, "T", printable},
    {18, Qt::Key_1, 0x31, "1", printable},
    {19, Qt::Key_2, 0x32, "2", printable},
    {20, Qt::Key_3, 0x33, "3", printable},
    {21, Qt::Key_4, 0x34, "4", printable},
    {22, Qt::Key_6, 0x36, "6", printable},
    {23, Qt::Key_5, 0x35, "5", printable},
    {24, Qt::Key_Equal, 0x3d, "=", printable},
    {25, Qt::Key_9, 0x39, "9", printable},
    {26, Qt::Key_7, 0x37, "7", printable},
    {27, Qt::Key_Minus, 0x2d, "-", printable},
    {28, Qt::Key_8, 0x38, "8", printable},
    {29, Qt::Key_0, 0x30, "0", printable},
    {30, Qt::Key_BracketRight, 0x5d, "]", printable},
    {31, Qt::Key_O, 0x6f, "O", printable},
    {32, Qt::Key_U, 0x75, "U", printable},
    {33, Qt::Key_BracketLeft, 0x5b, "[", printable},
    {34, Qt::Key_I, 0x69, "I", printable},
    {35, Qt::Key_P, 0x70, "P", printable},
    {36, Qt::Key_Return, 0xff0d, "Return", none},
    {37, Qt::Key_L, 0x6c, "L", printable},
    {38, Qt::Key_J, 0x6a, "J", printable},
    {39, Qt::Key_Apostrophe, 0x27, "'", printable},
    {40, Qt::Key_K, 0x6b, "K", printable},
    {41, Qt::Key_Semicolon, 0x3b, ";", printable},
    {42, Qt::Key_Backslash, 0x5c, "\\", printable},
    {43, Qt::Key_Comma, 0x2c, ",", printable},
    {44, Qt::Key_Slash, 0x2f, "/", printable},
    {45, Qt::Key_N, 0x6e, "N", printable},
    {46, Qt::Key_M, 0x6d, "M", printable},
    {47, Qt::Key_Period, 0x2e, ".", printable},
    {48, Qt::Key_Tab, 0xff09, "Tab", none},
    {49, Qt::Key_Space, 0x20, "Space", printable},
    {50, Qt::Key_QuoteLeft, 0x60, "`", printable},
    {51, Qt::Key_Backspace, 0xff08, "Backspace", none},
    {53, Qt::Key_Escape, 0xff1b, "Esc", none},
    {64, Qt::Key_F17, 0xffce, "F17", none},
    {65, Qt::Key_Period, 0xffae, ".", printable | keypad},
    {67, Qt::Key_Asterisk, 0xffaa, "*", printable | keypad},
    {69, Qt::Key_Plus, 0xffab, "+", printable | keypad},
    {71, Qt::Key_Clear, 0xff0b, "Clear", keypad},
    {72, Qt::Key_VolumeUp, 0x1008ff13, "Volume Up", none},
    {73, Qt::Key_VolumeDown, 0x1008ff11, "Volume Down", none},
    {74, Qt::Key_VolumeMute, 0x1008ff12, "Volume Mute", none},
    {75, Qt::Key_Slash, 0xffaf, "/", printable | keypad},
    {76, Qt::Key_Enter, 0xff8d, "Enter", keypad},
    {78, Qt::Key_Minus, 0xffad, "-", printable | keypad},
    {79, Qt::Key_F18, 0xffcf, "F18", none},
    {80, Qt::Key_F19, 0xffd0, "F19", none},
    {81, Qt::Key_Equal, 0xffbd, "=", printable | keypad},
    {82, Qt::Key_0, 0xffb0, "0", printable | keypad},
    {83, Qt::Key_1, 0xffb1, "1", printable | keypad},
    {84, Qt::Key_2, 0xffb2, "2", printable | keypad},
    {85, Qt::Key_3, 0xffb3, "3", printable | keypad},
    {86, Qt::Key_4, 0xffb4, "4", printable | keypad},
    {87, Qt::Key_5, 0xffb5, "5", printable | keypad},
    {88, Qt::Key_6, 0xffb6, "6", printable | keypad},
    {89, Qt::Key_7, 0xffb7, "7", printable | keypad},
    {90, Qt::Key_F20, 0xffd1, "F20", none},
    {91, Qt::Key_8, 0xffb8, "8", printable | keypad},
    {92, Qt::Key_9, 0xffb9, "9", printable | keypad},
    {96, Qt::Key_F5, 0xffc2, "F5", none},
    {97, Qt::Key_F6, 0xffc3, "F6", none},
    {98, Qt::Key_F7, 0xffc4, "F7", none},
    {99, Qt::Key_F3, 0xffc0, "F3", none},
    {100, Qt::Key_F8, 0xffc5, "F8", none},
    {101, Qt::Key_F9, 0xffc6, "F9", none},
    {103, Qt::Key_F11, 0xffc8, "F11", none},
    {105, Qt::Key_F13, 0xffca, "F13", none},
    {106, Qt::Key_F16, 0xffcd, "F16", none},
    {107, Qt::Key_F14, 0xffcb, "F14", none},
    {109, Qt::Key_F10, 0xffc7, "F10", none},
    {111, Qt::Key_F12, 0xffc9, "F12", none},
    {113, Qt::Key_F15, 0xffcc, "F15", none},
    {114, Qt::Key_Insert, 0xff63, "Ins", none},
    {115, Qt::Key_Home, 0xff50, "Home", none},
    {116, Qt::Key_PageUp, 0xff55, "PgUp", none},
    {117, Qt::Key_Delete, 0xffff, "Del", none},
    {118, Qt::Key_F4, 0xffc1, "F4", none},
    {119, Qt::Key_End, 0xff57, "End", none},
    {120, Qt::Key_F2, 0xffbf, "F2", none},
    {121, Qt::Key_PageDown, 0xff56, "PgDown", none},
    {122, Qt::Key_F1, 0xffbe, "F1", none},
    {123, Qt::Key_Left, 0xff51, "Left", none},
    {124, Qt::Key_Right, 0xff53, "Right", none},
    {125, Qt::Key_Down, 0xff54, "Down", none},
    {126, Qt::Key_Up, 0xff52, "Up", none},
};

// Keys and key symbols that reach us for a table key in another form: the shifted US symbols, upper-case
// letters, Backtab, Help. Looked up only when the main table has no match.
struct Alias {
    // The meaning of value depends on the table: a character code, a Qt::Key or a keysym. keyCode
    // is the kTable key it resolves to.
    std::uint32_t value;
    std::uint32_t keyCode;
};

// Used by both keyCodeForQtKey and keyCodeForKeysym, because Qt keys and X11 keysyms for these
// ASCII symbols both equal the character code. For example, '!' resolves to 18, the "1" key.
constexpr Alias kShiftedSymbols[] = {
    {'!', 18}, {'@', 19}, {'#', 20}, {'$', 21}, {'^', 22}, {'%', 23}, {'+', 24},
    {'(', 25}, {'&', 26}, {'_', 27}, {'*', 28}, {')', 29}, {'}', 30}, {'{', 33},
    {'"', 39}, {':', 41}, {'|', 42}, {'<', 43}, {'?', 44}, {'>', 47}, {'~', 50},
};

// Used only by keyCodeForQtKey, and only after the table and the shifted symbols have both failed.
constexpr Alias kQtAliases[] = {
    {Qt::Key_Backtab, 48},
    {Qt::Key_Help, 114},
};

constexpr Alias kKeysymAliases[] = {
    {0xfe20, 48},  // ISO_Left_Tab, what Shift+Tab gives
    {0xff6a, 114}, // Help
};

// Copies just the codes, in table order, at compile time, so allKeyCodes can hand out an ascending
// list without exposing Entry. The array size follows kTable automatically.
constexpr auto makeKeyCodes()
{
    std::array<std::uint32_t, std::size(kTable)> codes{};
    for (std::size_t i = 0; i < std::size(kTable); ++i) {
        codes[i] = kTable[i].keyCode;
    }
    return codes;
}

// Has static storage, so the span returned by allKeyCodes stays valid for the whole program.
constexpr auto kKeyCodes = makeKeyCodes();

// lower_bound relies on kTable being sorted by keyCode, and a row out of order would make some
// codes unfindable. Codes in the gaps return null: for 10, the search lands on 11, the codes
// differ, and the result is nullptr.
const Entry *entry(std::uint32_t keyCode)
{
    const auto it = std::lower_bound(std::begin(kTable), std::end(kTable), keyCode,
                                     [](const Entry &e, std::uint32_t code) { return e.keyCode < code; });
    return it != std::end(kTable) && it->keyCode == keyCode ? it : nullptr;
}

// A linear scan where the first match wins; the alias tables are only a few rows long.
std::optional<std::uint32_t> alias(std::span<const Alias> aliases, std::uint32_t value)
{
    for (const Alias &a : aliases) {
        if (a.value == value) {
            return a.keyCode;
        }
    }
    return std::nullopt;
}

} // namespace

std::span<const std::uint32_t> KeyCodes::allKeyCodes()
{
    return kKeyCodes;
}

bool KeyCodes::isKnown(std::uint32_t keyCode)
{
    return entry(keyCode) != nullptr;
}

std::optional<Qt::Key> KeyCodes::qtKey(std::uint32_t keyCode)
{
    const Entry *e = entry(keyCode);
    return e ? std::optional(e->qtKey) : std::nullopt;
}

bool KeyCodes::isKeypad(std::uint32_t keyCode)
{
    const Entry *e = entry(keyCode);
    return e && (e->flags & keypad);
}

// Several rows share a Qt key (Key_Minus is 27 and 78), so the row whose keypad flag matches
// KeypadModifier wins. Key_Plus without the keypad finds only row 69, which is keypad, and its
// shifted alias gives 24. Key_Enter without the keypad has no alias and so stays 76. Key_Return
// with KeypadModifier falls back to 36.
std::optional<std::uint32_t> KeyCodes::keyCodeForQtKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool wantKeypad = modifiers.testFlag(Qt::KeypadModifier);
    const Entry *other = nullptr;
    for (const Entry &e : kTable) {
        if (e.qtKey != qtKey) {
            continue;
        }
        if (bool(e.flags & keypad) == wantKeypad) {
            return e.keyCode;
        }
        // Keeps the first mismatching row in table order as the fallback.
        other = other ? other : &e;
    }
    // Treats the Qt key as a character code, which works only for the ASCII symbols in
    // kShiftedSymbols.
    const auto shifted = alias(kShiftedSymbols, std::uint32_t(qtKey));
    // Off the keypad, "+" and "*" are shifted symbols of the main block; Enter and Clear exist only on the keypad.
    if (other && (!(other->flags & keypad) || !shifted)) {
        return other->keyCode;
    }
    if (shifted) {
        return shifted;
    }
    // The last resort, Backtab or Help; any other key gives nullopt.
    return alias(kQtAliases, std::uint32_t(qtKey));
}

std::optional<std::uint32_t> KeyCodes::keysym(std::uint32_t keyCode)
{
    const Entry *e = entry(keyCode);
    return e ? std::optional(e->keysym) : std::nullopt;
}

// Keypad keysyms (0xffb0 and up) differ from the main-block ones, so a plain scan needs no keypad
// test. Folding applies only to this scan: 'Q' (0x51) becomes 0x71 and finds key 12. The '+'
// keysym 0x2b is not in kTable, so it reaches the shifted symbols and gives 24.
std::optional<std::uint32_t> KeyCodes::keyCodeForKeysym(std::uint32_t keysym)
{
    // Upper-case Latin letters share the key of their lower case.
    const std::uint32_t folded = keysym >= 'A' && keysym <= 'Z' ? keysym + ('a' - 'A') : keysym;
    for (const Entry &e : kTable) {
        if (e.keysym == folded) {
            return e.keyCode;
        }
    }
    if (const auto code = alias(kKeysymAliases, keysym)) {
        return code;
    }
    return alias(kShiftedSymbols, keysym);
}

// Carbon command becomes Qt Control and Carbon control becomes Qt Meta, the reverse of
// carbonModifiers. Other bits of the mask are ignored.
Qt::KeyboardModifiers KeyCodes::qtModifiers(std::uint32_t carbonMask)
{
    Qt::KeyboardModifiers result;
    result.setFlag(Qt::ControlModifier, carbonMask & CarbonModifier::command);
    result.setFlag(Qt::ShiftModifier, carbonMask & CarbonModifier::shift);
    result.setFlag(Qt::AltModifier, carbonMask & CarbonModifier::option);
    result.setFlag(Qt::MetaModifier, carbonMask & CarbonModifier::control);
    return result;
}

// Drops every Qt modifier other than the four mapped ones, including KeypadModifier, which lives
// in the key code instead.
std::uint32_t KeyCodes::carbonModifiers(Qt::KeyboardModifiers modifiers)
{
    std::uint32_t mask = 0;
    mask |= modifiers.testFlag(Qt::ControlModifier) ? CarbonModifier::command : 0;
    mask |= modifiers.testFlag(Qt::ShiftModifier) ? CarbonModifier::shift : 0;
    mask |= modifiers.testFlag(Qt::AltModifier) ? CarbonModifier::option : 0;
    mask |= modifiers.testFlag(Qt::MetaModifier) ? CarbonModifier::control : 0;
    return mask;
}

// The bits are the X11 core masks: ShiftMask 0x1, ControlMask 0x4, Mod1Mask 0x8 and Mod4Mask 0x40.
// Carbon command maps to ControlMask, so Command+C and Ctrl+C mean the same thing on X11.
std::uint16_t KeyCodes::x11Modifiers(std::uint32_t carbonMask)
{
    std::uint16_t mask = 0;
    mask |= (carbonMask & CarbonModifier::shift) ? 0x1 : 0;
    mask |= (carbonMask & CarbonModifier::command) ? 0x4 : 0;
    mask |= (carbonMask & CarbonModifier::option) ? 0x8 : 0;
    mask |= (carbonMask & CarbonModifier::control) ? 0x40 : 0;
    return mask;
}

// The keypad modifier comes from the table, not the input. Key 82 gives Key_0 with KeypadModifier,
// and fromQt maps that back to 82.
std::optional<QKeyCombination> KeyCodes::toQt(KeyCombination combination)
{
    const Entry *e = entry(combination.keyCode);
    if (!e) {
        return std::nullopt;
    }
    Qt::KeyboardModifiers modifiers = qtModifiers(combination.modifiers);
    modifiers.setFlag(Qt::KeypadModifier, e->flags & keypad);
    return QKeyCombination(modifiers, e->qtKey);
}

// Shift is kept as given, so Shift+'!' becomes key 18 with the shift bit set. Unknown keys give
// nullopt rather than a guessed code.
std::optional<KeyCombination> KeyCodes::fromQt(QKeyCombination combination)
{
    const auto code = keyCodeForQtKey(combination.key(), combination.keyboardModifiers());
    if (!code) {
        return std::nullopt;
    }
    return KeyCombination{*code, carbonModifiers(combination.keyboardModifiers())};
}

bool KeyCodes::isPrintable(std::uint32_t keyCode)
{
    const Entry *e = entry(keyCode);
    return e && (e->flags & printable);
}

// A combination is refused only when it has no bit of CarbonModifier::nonShift and its key prints.
// For example, key 0 ("A") alone is refused, while key 96 (F5) alone is allowed.
bool KeyCodes::isAllowedGlobalKey(KeyCombination combination)
{
    return (combination.modifiers & CarbonModifier::nonShift) != 0 || !isPrintable(combination.keyCode);
}

// Every code gets some name; an unknown 10 becomes "Key10".
QString KeyCodes::keyText(std::uint32_t keyCode)
{
    const Entry *e = entry(keyCode);
    return e ? QString::fromLatin1(e->text) : QStringLiteral("Key") + QString::number(keyCode);
}

// Key 82 with the Carbon command bit gives "Ctrl", "Num", "0".
QStringList KeyCodes::combinationParts(KeyCombination combination)
{
    // Qt's order on X11: Meta, Ctrl, Alt, Shift, then the keypad mark.
    QStringList parts;
    if (combination.modifiers & CarbonModifier::control) {
        parts << QStringLiteral("Meta");
    }
    if (combination.modifiers & CarbonModifier::command) {
        parts << QStringLiteral("Ctrl");
    }
    if (combination.modifiers & CarbonModifier::option) {
        parts << QStringLiteral("Alt");
    }
    if (combination.modifiers & CarbonModifier::shift) {
        parts << QStringLiteral("Shift");
    }
    if (isKeypad(combination.keyCode)) {
        parts << QStringLiteral("Num");
    }
    parts << keyText(combination.keyCode);
    return parts;
}

// A key whose text is "+" still joins plainly: key 69 alone gives "Num++".
QString KeyCodes::combinationText(KeyCombination combination)
{
    return combinationParts(combination).join(QLatin1Char('+'));
}

} // namespace mivolk
