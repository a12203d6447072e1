/*
 * Checks the KeyCodes tables that turn a key code into a Qt key, keypad flag, X keysym and label,
 * and turn Qt keys and keysyms back into codes. It also checks the modifier-mask conversions, the
 * combination texts and the rule for which combinations may be global. Each test drives a small
 * table of rows through the static KeyCodes functions. The round-trip test walks allKeyCodes(), so
 * every listed key is covered and not only the sampled rows.
 */
#include "base/key_codes.h"

#include <gtest/gtest.h>

#include <set>

using namespace mivolk;

TEST(KeyCodes, TableMapsKnownKeysToQtAndX)
{
    // One key code with the expected answer from each of the four lookups tested below.
    struct Row {
        std::uint32_t keyCode;
        Qt::Key qtKey;
        bool keypad;
        std::uint32_t keysym;
        const char *text;
    };
    // Code 0 maps to A, so zero is a real key and not a missing value; keypad rows such as 82
    // share a Qt key with a main key (29) and differ only in isKeypad and keysym.
    const Row rows[] = {
        {49, Qt::Key_Space, false, 0x20, "Space"},
        {40, Qt::Key_K, false, 0x6b, "K"},
        {0, Qt::Key_A, false, 0x61, "A"},
        {36, Qt::Key_Return, false, 0xff0d, "Return"},
        {53, Qt::Key_Escape, false, 0xff1b, "Esc"},
        {123, Qt::Key_Left, false, 0xff51, "Left"},
        {124, Qt::Key_Right, false, 0xff53, "Right"},
        {125, Qt::Key_Down, false, 0xff54, "Down"},
        {126, Qt::Key_Up, false, 0xff52, "Up"},
        {122, Qt::Key_F1, false, 0xffbe, "F1"},
        {111, Qt::Key_F12, false, 0xffc9, "F12"},
        {90, Qt::Key_F20, false, 0xffd1, "F20"},
        {29, Qt::Key_0, false, 0x30, "0"},
        {23, Qt::Key_5, false, 0x35, "5"},
        {50, Qt::Key_QuoteLeft, false, 0x60, "`"},
        {42, Qt::Key_Backslash, false, 0x5c, "\\"},
        {51, Qt::Key_Backspace, false, 0xff08, "Backspace"},
        {117, Qt::Key_Delete, false, 0xffff, "Del"},
        {82, Qt::Key_0, true, 0xffb0, "0"},
        {76, Qt::Key_Enter, true, 0xff8d, "Enter"},
        {67, Qt::Key_Asterisk, true, 0xffaa, "*"},
        {116, Qt::Key_PageUp, false, 0xff55, "PgUp"},
    };
    for (const Row &row : rows) {
        // Tags each failure with the key code, since every row fails on the same lines.
        SCOPED_TRACE(row.keyCode);
        EXPECT_EQ(KeyCodes::qtKey(row.keyCode), row.qtKey);
        EXPECT_EQ(KeyCodes::isKeypad(row.keyCode), row.keypad);
        EXPECT_EQ(KeyCodes::keysym(row.keyCode), row.keysym);
        EXPECT_EQ(KeyCodes::keyText(row.keyCode), QString::fromLatin1(row.text));
    }
    EXPECT_FALSE(KeyCodes::qtKey(10).has_value());  // ISO section key: not on the ANSI layout
    EXPECT_FALSE(KeyCodes::keysym(55).has_value()); // Command alone is never a combination's key
    // A code with no name still gets a label: "Key" plus the decimal code, so 10 gives Key10.
    EXPECT_EQ(KeyCodes::keyText(10), QStringLiteral("Key10"));
}

TEST(KeyCodes, EveryKeyRoundTripsThroughQtAndX)
{
    // Collects keysyms so that two codes sharing one, which would make keyCodeForKeysym ambiguous,
    // fail the test.
    std::set<std::uint32_t> keysyms;
    for (const std::uint32_t keyCode : KeyCodes::allKeyCodes()) {
        SCOPED_TRACE(keyCode);
        // Uses the full modifier mask so every modifier bit has to survive the trip through Qt and
        // back.
        const auto qt = KeyCodes::toQt({keyCode, CarbonModifier::all});
        // ASSERT ends the test here, because the next line dereferences the optional.
        ASSERT_TRUE(qt.has_value());
        EXPECT_EQ(KeyCodes::fromQt(*qt), (KeyCombination{keyCode, CarbonModifier::all}));
        // Each listed code must have a keysym, and looking that keysym up must give the same code
        // back.
        EXPECT_EQ(KeyCodes::keyCodeForKeysym(*KeyCodes::keysym(keyCode)), keyCode);
        EXPECT_TRUE(keysyms.insert(*KeyCodes::keysym(keyCode)).second) << "key symbol used twice";
    }
    // The floor keeps a truncated or emptied table from passing the loop above with few or no
    // rows.
    EXPECT_GE(KeyCodes::allKeyCodes().size(), 100u);
}

TEST(KeyCodes, OtherFormsOfAKeyFindItsCode)
{
    struct Row {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        std::optional<std::uint32_t> keyCode;
    };
    // The same Qt key gives different codes by modifier: Plus is 24 with Shift but 69 with
    // KeypadModifier, and Minus is 27 plain but 78 on the keypad. Modifier-only keys and keys
    // absent from the layout give nullopt.
    const Row qtRows[] = {
        {Qt::Key_Exclam, Qt::ShiftModifier, 18},
        {Qt::Key_Plus, Qt::ShiftModifier, 24},
        {Qt::Key_Plus, Qt::KeypadModifier, 69},
        {Qt::Key_Asterisk, Qt::ShiftModifier, 28},
        {Qt::Key_Minus, {}, 27},
        {Qt::Key_Minus, Qt::KeypadModifier, 78},
        {Qt::Key_Enter, {}, 76},
        {Qt::Key_Backtab, Qt::ShiftModifier, 48},
        {Qt::Key_AsciiTilde, Qt::ShiftModifier, 50},
        {Qt::Key_Question, Qt::ShiftModifier, 44},
        {Qt::Key_Insert, Qt::KeypadModifier, 114},
        {Qt::Key_Control, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Eacute, {}, std::nullopt},
    };
    for (const Row &row : qtRows) {
        EXPECT_EQ(KeyCodes::keyCodeForQtKey(row.qtKey, row.modifiers), row.keyCode) << row.qtKey;
    }
    // 0x4b, labelled K here, finds code 40 just as the table's 0x6b does.
    EXPECT_EQ(KeyCodes::keyCodeForKeysym(0x4b), 40u);             // K
    EXPECT_EQ(KeyCodes::keyCodeForKeysym(0x40), 19u);             // at
    EXPECT_EQ(KeyCodes::keyCodeForKeysym(0xfe20), 48u);           // ISO_Left_Tab
    EXPECT_FALSE(KeyCodes::keyCodeForKeysym(0xffe3).has_value()); // Control_L
}

TEST(KeyCodes, ModifiersMapAsQtMapsThem)
{
    // 768 is 0x300, which must come out as Ctrl plus Shift.
    EXPECT_EQ(KeyCodes::qtModifiers(768), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(KeyCodes::qtModifiers(CarbonModifier::option), Qt::KeyboardModifiers(Qt::AltModifier));
    // Carbon control becomes Meta, while command becomes Ctrl, as the next check shows.
    EXPECT_EQ(KeyCodes::qtModifiers(CarbonModifier::control), Qt::KeyboardModifiers(Qt::MetaModifier));
    EXPECT_EQ(KeyCodes::qtModifiers(0x400 | 0x2000), Qt::KeyboardModifiers()); // Caps Lock, right Shift
    // KeypadModifier has no Carbon bit and is dropped, leaving only command.
    EXPECT_EQ(KeyCodes::carbonModifiers(Qt::ControlModifier | Qt::KeypadModifier), CarbonModifier::command);
    // Steps through masks in units of command's value up to all. Masking with all keeps only the
    // known bits, so each round trip compares values the conversion can represent.
    for (std::uint32_t mask = 0; mask <= CarbonModifier::all; mask += CarbonModifier::command) {
        const std::uint32_t clean = mask & CarbonModifier::all;
        EXPECT_EQ(KeyCodes::carbonModifiers(KeyCodes::qtModifiers(clean)), clean);
    }
    EXPECT_EQ(KeyCodes::x11Modifiers(CarbonModifier::all), 0x1 | 0x4 | 0x8 | 0x40);
    // The Ctrl-plus-Shift mask from above yields 0x5, the 0x1 | 0x4 part of the full mask.
    EXPECT_EQ(KeyCodes::x11Modifiers(768), 0x5);
}

TEST(KeyCodes, CombinationTextsReadAsQtWritesThem)
{
    struct Row {
        KeyCombination combination;
        const char *text;
        QStringList parts;
    };
    // Labels are always ordered Meta, Ctrl, Alt, Shift, whatever the mask's bit order. Keypad keys
    // add "Num" before the key label (87 gives Ctrl+Num+5), and an unnamed code keeps its Key10
    // label.
    const Row rows[] = {
        {kDefaultLauncherKey, "Ctrl+Shift+Space", {"Ctrl", "Shift", "Space"}},
        {{40, 256}, "Ctrl+K", {"Ctrl", "K"}},
        {{0, 0x800 | 0x200}, "Alt+Shift+A", {"Alt", "Shift", "A"}},
        {{123, 0x1B00}, "Meta+Ctrl+Alt+Shift+Left", {"Meta", "Ctrl", "Alt", "Shift", "Left"}},
        {{87, 0x100}, "Ctrl+Num+5", {"Ctrl", "Num", "5"}},
        {{10, 0x100}, "Ctrl+Key10", {"Ctrl", "Key10"}},
        {{53, 0}, "Esc", {"Esc"}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(KeyCodes::combinationText(row.combination), QString::fromUtf8(row.text));
        EXPECT_EQ(KeyCodes::combinationParts(row.combination), row.parts) << row.text;
    }
}

TEST(KeyCodes, PrintableKeysNeedCtrlAltOrMetaToBeGlobal)
{
    struct Row {
        KeyCombination combination;
        bool allowed;
    };
    // Letters, space, minus and keypad keys are refused with only Shift or no modifier, and
    // allowed once command, option or control is added. Function, Return and arrow keys are
    // allowed even with Shift alone or nothing.
    const Row rows[] = {
        {{0, CarbonModifier::shift}, false},
        {{49, CarbonModifier::shift}, false},
        {{27, 0}, false},
        {{87, CarbonModifier::shift}, false},
        {{0, CarbonModifier::command}, true},
        {{0, CarbonModifier::option | CarbonModifier::shift}, true},
        {{0, CarbonModifier::control}, true},
        {{122, CarbonModifier::shift}, true},
        {{122, 0}, true},
        {{36, CarbonModifier::shift}, true},
        {{123, CarbonModifier::shift}, true},
    };
    for (const Row &row : rows) {
        // Streams both fields so a failure names the combination.
        EXPECT_EQ(KeyCodes::isAllowedGlobalKey(row.combination), row.allowed)
            << row.combination.keyCode << "/" << row.combination.modifiers;
    }
}
