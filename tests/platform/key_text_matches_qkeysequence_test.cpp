// The core builds combination texts without QtGui; they must read exactly as Qt's own native text on X11.
#include "base/key_codes.h"

#include <QtGui/QKeySequence>

#include <gtest/gtest.h>

using namespace mivolk;

// The masks step by CarbonModifier::command, and any mask with bits outside CarbonModifier::all is
// skipped. The final count asserts that this leaves 16 combinations per key.
TEST(KeyTextMatchesQKeySequence, EveryKeyWithEveryModifierSet)
{
    int compared = 0;
    for (const std::uint32_t keyCode : KeyCodes::allKeyCodes()) {
        for (std::uint32_t mask = 0; mask <= CarbonModifier::all; mask += CarbonModifier::command) {
            if ((mask & ~CarbonModifier::all) != 0) {
                continue;
            }
            const KeyCombination combination{keyCode, mask};
            const auto qt = KeyCodes::toQt(combination);
            // Every key code must have a Qt equivalent; the ASSERT stops at the first one that
            // does not.
            ASSERT_TRUE(qt.has_value()) << keyCode;
            const QString expected = QKeySequence(*qt).toString(QKeySequence::NativeText);
            EXPECT_EQ(KeyCodes::combinationText(combination), expected) << "key " << keyCode << " mask " << mask;
            ++compared;
        }
    }
    EXPECT_EQ(compared, int(KeyCodes::allKeyCodes().size()) * 16);
}

// Literal texts pin the format, so that the core and Qt cannot drift apart together unnoticed.
TEST(KeyTextMatchesQKeySequence, NamedExamples)
{
    EXPECT_EQ(QKeySequence(*KeyCodes::toQt(kDefaultLauncherKey)).toString(QKeySequence::NativeText),
              QStringLiteral("Ctrl+Shift+Space"));
    // Key code 40 with command must read as Ctrl+K, and key code 0 with option and shift as
    // Alt+Shift+A.
    EXPECT_EQ(KeyCodes::combinationText({40, CarbonModifier::command}), QStringLiteral("Ctrl+K"));
    EXPECT_EQ(KeyCodes::combinationText({0, CarbonModifier::option | CarbonModifier::shift}),
              QStringLiteral("Alt+Shift+A"));
}
