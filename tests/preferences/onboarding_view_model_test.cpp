/*
 * Tests OnboardingViewModel's two-step flow. stepTexts flattens a step's visible texts and flags
 * into one list, so a single comparison covers a whole screen. The tests check that next and back
 * stay within the two steps and signal only real moves, that the hotkey step's key caps and
 * description follow the KeyCombination passed in, and that finish runs the completion callback
 * once without moving the step.
 */
#include "preferences/onboarding_view_model.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Icon, title, colour and button title come first, then words for the back and hotkey flags, so a
// mismatch reads as text in the failure output.
QStringList stepTexts(const OnboardingViewModel &model)
{
    const OnboardingStep &step = model.step();
    return {step.icon,
            step.title,
            step.primaryColor,
            model.primaryButtonTitle(),
            model.canGoBack() ? QStringLiteral("back") : QStringLiteral("no back"),
            model.showsHotkeyBlock() ? QStringLiteral("hot-key block") : QStringLiteral("description")};
}

} // namespace

TEST(OnboardingViewModel, TwoStepsMovedThroughWithNextAndBackWithoutLeavingThem)
{
    OnboardingViewModel model(kDefaultLauncherKey, {});
    QList<int> changes;
    // The final expectation of {1, 0} shows that a back on step 0 and a next on step 1 emit
    // nothing; only the two real moves are recorded.
    QObject::connect(&model, &OnboardingViewModel::currentStepChanged, [&](int step) { changes.append(step); });

    EXPECT_EQ(model.currentStep(), 0);
    EXPECT_EQ(stepTexts(model),
              (QStringList{"terminal.fill", "What Mivolk Does", "blue", "Next", "no back", "description"}));
    EXPECT_EQ(
        model.step().description,
        QStringLiteral("Your AI coding tools launcher. Invoke skills, agents, commands, and workflows instantly."));
    // The current dot is filled and larger; the one ahead is neither.
    EXPECT_EQ(model.dots(), (QList<OnboardingDot>{{true, 1.2}, {false, 1.0}}));

    model.back(); // already on the first step
    model.next();
    EXPECT_EQ(stepTexts(model),
              (QStringList{"keyboard", "Your Hotkey", "green", "Get Started", "back", "hot-key block"}));
    EXPECT_EQ(model.dots(), (QList<OnboardingDot>{{true, 1.0}, {true, 1.2}}));

    model.next(); // already on the last step
    model.back();
    EXPECT_EQ(model.currentStep(), 0);
    EXPECT_EQ(model.dots(), (QList<OnboardingDot>{{true, 1.2}, {false, 1.0}}));
    EXPECT_EQ(changes, (QList<int>{1, 0}));
}

TEST(OnboardingViewModel, TheHotKeyStepTeachesTheKeyTheSettingsHold)
{
    struct Case {
        KeyCombination key;
        QStringList caps;
        QString description;
    };
    // Each case pairs a key with the caps and sentence expected; the last two show the naming in
    // use, with Command+Option+K reading Ctrl, Alt, K and Control+Space reading Meta, Space.
    const Case cases[] = {
        {kDefaultLauncherKey, {"Ctrl", "Shift", "Space"}, "Press Ctrl+Shift+Space anywhere to open Mivolk."},
        // Command+Option+K and Control+Space as recorded on the General tab
        {{40, 0x100 | 0x800}, {"Ctrl", "Alt", "K"}, "Press Ctrl+Alt+K anywhere to open Mivolk."},
        {{49, 0x1000}, {"Meta", "Space"}, "Press Meta+Space anywhere to open Mivolk."},
    };
    for (const Case &c : cases) {
        OnboardingViewModel model(c.key, {});
        EXPECT_EQ(model.hotkeyCaps(), c.caps);
        EXPECT_EQ(model.steps().at(OnboardingViewModel::kHotkeyStep).description, c.description);
    }
}

TEST(OnboardingViewModel, FinishingRunsTheCompletionOnceFromEitherStep)
{
    for (int step : {0, 1}) {
        int completions = 0;
        // A fresh model and counter for each starting step, so a completion run from step 0 cannot
        // carry over into the step 1 run.
        OnboardingViewModel model(kDefaultLauncherKey, [&] { ++completions; });
        if (step == 1) {
            model.next();
        }
        model.finish();
        model.finish(); // Escape again before the window has gone
        EXPECT_EQ(completions, 1) << "step " << step;
        EXPECT_TRUE(model.isFinished());
        EXPECT_EQ(model.currentStep(), step); // finishing moves nothing
    }
}
