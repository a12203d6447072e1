/*
 * Pins down key-cap text, stored shortcut codes and launcher colors as pure functions of their
 * inputs. Shortcut strings and numeric codes with modifier masks both become cap lists with
 * modifiers first. LocalShortcut turns typed characters and modifier flags into the numbers that
 * fromKeyCode reads back, and the color tables give a base plus a fraction for each appearance.
 */
#include "launcher/launcher_keys.h"
#include "launcher/launcher_view_model.h"

#include <gtest/gtest.h>

using namespace mivolk;

TEST(KeyCaps, ShortcutTextsSplitIntoCapsInLinuxWords)
{
    EXPECT_EQ(KeyCaps::parseKeyCombo("⌘⇧Space"), (QStringList{"Ctrl", "Shift", "Space"}));
    EXPECT_EQ(KeyCaps::parseKeyCombo("⌥⌘←"), (QStringList{"Alt", "Ctrl", "←"}));
    // Symbol text is split one character at a time, so a plain letter before a modifier keeps its
    // place.
    EXPECT_EQ(KeyCaps::parseKeyCombo("A⌘B"), (QStringList{"A", "Ctrl", "B"}));
    EXPECT_EQ(KeyCaps::parseKeyCombo("Ctrl+Shift+Space"), (QStringList{"Ctrl", "Shift", "Space"}));
    // A plus right after the separator is the key itself, not another separator.
    EXPECT_EQ(KeyCaps::parseKeyCombo("Ctrl++"), (QStringList{"Ctrl", "+"}));
    EXPECT_EQ(KeyCaps::parseKeyCombo("Key10"), QStringList{"Key10"});
    EXPECT_TRUE(KeyCaps::parseKeyCombo("").isEmpty());

    EXPECT_EQ(KeyCaps::fromKeyCode(40, 0x100), (QStringList{"Ctrl", "K"}));
    EXPECT_EQ(KeyCaps::fromKeyCode(40, 0), QStringList{"K"});
    // The mask 0x1B00, which carbonModifiers returns with all four flags set, yields four modifier
    // caps plus the key.
    EXPECT_EQ(KeyCaps::fromKeyCode(40, 0x1B00).size(), 5);
    // A code with no name falls back to "Key" followed by its number, as 10 does.
    for (auto [code, text] : {std::pair{49u, "Space"}, {23u, "5"}, {29u, "0"}, {10u, "Key10"}}) {
        EXPECT_EQ(KeyCaps::keyCodeToString(code), text);
    }
    EXPECT_EQ(KeyCaps::fromShortcut({"K", {"Ctrl", "Shift"}}), (QStringList{"Ctrl", "Shift", "K"}));
}

TEST(LocalShortcut, CharactersAndModifiersBecomeStoredCodes)
{
    EXPECT_EQ(LocalShortcut::virtualKeyCode("k"), 40);
    EXPECT_EQ(LocalShortcut::virtualKeyCode("K"), 40);
    EXPECT_EQ(LocalShortcut::virtualKeyCode("a"), 0);
    EXPECT_EQ(LocalShortcut::virtualKeyCode("."), 47);
    EXPECT_EQ(LocalShortcut::virtualKeyCode("\\"), 42);
    EXPECT_EQ(LocalShortcut::virtualKeyCode("5"), 23);
    // Only a single visible character gets a code; a name, empty text, a space and a NUL give
    // none.
    EXPECT_FALSE(LocalShortcut::virtualKeyCode("Return"));
    EXPECT_FALSE(LocalShortcut::virtualKeyCode(""));
    EXPECT_FALSE(LocalShortcut::virtualKeyCode(" "));
    EXPECT_FALSE(LocalShortcut::virtualKeyCode(QString(QChar(0))));

    EXPECT_EQ(LocalShortcut::carbonModifiers(true, false, false, false), 0x100);
    EXPECT_EQ(LocalShortcut::carbonModifiers(true, true, true, true), 0x1B00);

    // With key 40, the mask 0x100 (Ctrl, as fromKeyCode reads it) passes but 0x200 does not. Space
    // (49, per keyCodeToString) is refused even with Ctrl.
    EXPECT_FALSE(LocalShortcut::isValidProjectPickerShortcut(40, 0x200));
    EXPECT_TRUE(LocalShortcut::isValidProjectPickerShortcut(40, 0x100));
    EXPECT_TRUE(LocalShortcut::isValidProjectPickerShortcut(40, 0x800));
    EXPECT_FALSE(LocalShortcut::isValidProjectPickerShortcut(49, 0x100));
    EXPECT_FALSE(LocalShortcut::isValidProjectPickerShortcut(36, 0x1100));
}

TEST(AppColors, EachAppearanceHasItsShade)
{
    using B = LauncherColor::Base;
    EXPECT_EQ(AppColors::surfacePrimary(ColorScheme::light), (LauncherColor{B::primary, 0.05}));
    EXPECT_EQ(AppColors::surfacePrimary(ColorScheme::dark), (LauncherColor{B::black, 0.9}));
    // Selection uses the same accent shade in both appearances.
    EXPECT_EQ(AppColors::selectionBackground(ColorScheme::light), (LauncherColor{B::accent, 0.8}));
    EXPECT_EQ(AppColors::selectionBackground(ColorScheme::dark), (LauncherColor{B::accent, 0.8}));
    EXPECT_EQ(AppColors::hoverBackground(ColorScheme::dark), (LauncherColor{B::white, 0.06}));
    // The dark footer is an explicit rgb of 17, 17, 17 at full weight rather than a tint of a
    // named base.
    EXPECT_EQ(AppColors::footerSurface(ColorScheme::dark), (LauncherColor{B::rgb, 1.0, 17, 17, 17}));
    EXPECT_EQ(AppColors::footerBorder(ColorScheme::light), (LauncherColor{B::secondary, 0.2}));
    EXPECT_EQ(AppColors::stroke(ColorScheme::dark), (LauncherColor{B::white, 0.15}));
    EXPECT_EQ(AppColors::shadow(ColorScheme::light), (LauncherColor{B::black, 0.15}));
    EXPECT_EQ(AppColors::shadow(ColorScheme::dark), (LauncherColor{B::black, 0.5}));
}

TEST(KeyCapColors, SelectedCapsAreWhiteBasedInBothAppearances)
{
    using B = LauncherColor::Base;
    // Selected caps use the same white-based triple in both appearances. Unselected caps keep
    // primary text and use white in dark mode but black in light mode.
    const KeyCapColors selected{{B::white, 0.7}, {B::white, 0.2}, {B::white, 0.3}};
    EXPECT_EQ(KeyCapColors::of(true, ColorScheme::light), selected);
    EXPECT_EQ(KeyCapColors::of(true, ColorScheme::dark), selected);
    EXPECT_EQ(KeyCapColors::of(false, ColorScheme::dark),
              (KeyCapColors{{B::primary, 1.0}, {B::white, 0.12}, {B::white, 0.2}}));
    EXPECT_EQ(KeyCapColors::of(false, ColorScheme::light),
              (KeyCapColors{{B::primary, 1.0}, {B::black, 0.08}, {B::black, 0.15}}));
}
