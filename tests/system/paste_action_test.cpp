#include "platform/key_stroke_sender.h"
#include "platform/pasteboard.h"
#include "support/fake_accessibility_trust.h"
#include "support/fake_front_application_tracker.h"
#include "system/accessibility_permission_checker.h"
#include "system/paste_action.h"
#include "system/paste_simulator.h"
#include "system/toast_notifier.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

class RecordingPasteboard final : public PasteboardWriting {
public:
    void clearContents() override { calls.append(QStringLiteral("clear")); }
    void setString(const QString &text, PasteboardType) override { calls.append(QStringLiteral("set ") + text); }
    QStringList calls;
};

class RecordingToasts final : public ToastNotifying {
public:
    void showToast(const QString &message, ToastType type) override { toasts.append({message, type}); }
    QList<std::pair<QString, ToastType>> toasts;
};

class RecordingSender final : public KeyStrokeSender {
public:
    bool sendKeyCombination(KeyCombination combination) override
    {
        sent.append(combination);
        return succeeds;
    }
    QList<KeyCombination> sent;
    bool succeeds = true;
};

class PasteActionTest : public ::testing::Test {
protected:
    PasteActionTest()
    {
        m_defaults.pasteboard = m_pasteboard;
        m_defaults.toastNotifier = m_toasts;
        m_defaults.makePermissionChecker = [this] {
            return std::make_shared<DefaultAccessibilityPermissionChecker>(m_trust);
        };
    }

    std::shared_ptr<RecordingPasteboard> m_pasteboard = std::make_shared<RecordingPasteboard>();
    std::shared_ptr<RecordingToasts> m_toasts = std::make_shared<RecordingToasts>();
    test::FakeAccessibilityTrust m_trust;
    PasteActionDefaults m_defaults;
};

} // namespace

TEST_F(PasteActionTest, CopiesTheTrimmedTextWithoutControlCharacters)
{
    struct Case {
        QString invokeCommand;
        QString pasted;
    };
    const QList<Case> cases{
        {QStringLiteral("   /review-code\n"), QStringLiteral("/review-code")},
        {QStringLiteral("@ar\x1b[2Jch\x07it\x7f"
                        "ect\r"),
         QStringLiteral("@ar[2Jchitect")},
        {QStringLiteral("/plan ünïcode 🚀"), QStringLiteral("/plan ünïcode 🚀")},
    };
    for (const Case &c : cases) {
        m_pasteboard->calls.clear();
        PasteAction action(c.invokeCommand, false, m_defaults);
        EXPECT_EQ(action.id(), QStringLiteral("paste-action"));
        EXPECT_FALSE(action.showsLoadingState());
        EXPECT_EQ(action.execute(),
                  ActionResult::success(c.pasted + QStringLiteral(" copied to clipboard"), ActionData::text(c.pasted)));
        EXPECT_EQ(m_pasteboard->calls, (QStringList{QStringLiteral("clear"), QStringLiteral("set ") + c.pasted}));
    }
    // Auto-paste off: no trust test, no prompt, no toast, whatever the trust.
    m_trust.trusted = false;
    EXPECT_EQ(PasteAction(QStringLiteral("/a"), false, m_defaults).execute().kind, ActionResult::Kind::success);
    EXPECT_EQ(m_trust.checks, 0);
    EXPECT_TRUE(m_toasts->toasts.isEmpty());
}

TEST_F(PasteActionTest, NothingToPasteLeavesTheClipboardAlone)
{
    for (const QString &text : {QString(), QStringLiteral("  \n\t "), QStringLiteral("\x1b\x7f")}) {
        EXPECT_EQ(PasteAction(text, true, m_defaults).execute(),
                  ActionResult::failure(QStringLiteral("Cannot paste empty command")));
    }
    EXPECT_TRUE(m_pasteboard->calls.isEmpty());
    EXPECT_EQ(m_trust.checks, 0);
}

TEST_F(PasteActionTest, AutoPasteNeedsTrustAndRemembersADenialPerResult)
{
    PasteAction trusted(QStringLiteral("/ship"), true, m_defaults);
    EXPECT_EQ(trusted.execute(), ActionResult::successNeedsPaste(QStringLiteral("/ship copied and pasted"),
                                                                 ActionData::text(QStringLiteral("/ship"))));
    EXPECT_TRUE(m_toasts->toasts.isEmpty());

    m_trust.trusted = false;
    const PasteActionFactory factory = makePasteActionFactory(m_defaults);
    const std::shared_ptr<CommandAction> denied = factory(QStringLiteral("/ship"), true);
    const ActionResult expected =
        ActionResult::success(QStringLiteral("/ship copied to clipboard (permission needed for paste)"),
                              ActionData::text(QStringLiteral("/ship")));
    EXPECT_EQ(denied->execute(), expected);
    ASSERT_EQ(m_toasts->toasts.size(), 1);
    EXPECT_EQ(m_toasts->toasts[0],
              std::make_pair(QStringLiteral("Copied! Paste manually with Ctrl+V"), ToastType::info));

    // Granted meanwhile: this result keeps its denial (asks again, toasts again); a new result pastes.
    m_trust.trusted = true;
    const int checksBefore = m_trust.checks;
    EXPECT_EQ(denied->execute(), expected);
    EXPECT_EQ(m_trust.checks, checksBefore + 1); // the request asks; the test does not
    EXPECT_EQ(m_toasts->toasts.size(), 2);
    EXPECT_EQ(factory(QStringLiteral("/ship"), true)->execute().kind, ActionResult::Kind::successNeedsPaste);
}

TEST(PasteKeystroke, FollowsTheFrontWindowsClass)
{
    const KeyCombination ctrlV{9, CarbonModifier::command};
    const KeyCombination ctrlShiftV{9, CarbonModifier::command | CarbonModifier::shift};
    const KeyCombination shiftInsert{114, CarbonModifier::shift};
    struct Case {
        QString instance;
        QString windowClass;
        KeyCombination expected;
    };
    const QList<Case> cases{
        {QStringLiteral("xterm"), QStringLiteral("XTerm"), shiftInsert},
        {QStringLiteral("urxvt"), QStringLiteral("URxvt"), shiftInsert},
        {QStringLiteral("lxterminal"), QStringLiteral("Lxterminal"), ctrlShiftV},
        {QStringLiteral("gnome-terminal-server"), QStringLiteral("Gnome-terminal"), ctrlShiftV},
        {QStringLiteral("st-256color"), QStringLiteral("st-256color"), ctrlShiftV},
        {QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("org.wezfurlong.wezterm"), ctrlShiftV},
        {QStringLiteral("kitty"), QStringLiteral("kitty"), ctrlShiftV},
        {QStringLiteral("firefox"), QStringLiteral("Firefox"), ctrlV},
        {QStringLiteral("stterm-like"), QStringLiteral("Editor"), ctrlV},
        {QString(), QString(), ctrlV},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pasteKeyCombination(RunningApplication{1, 2, c.windowClass, c.instance}), c.expected)
            << c.instance.toStdString();
    }
    EXPECT_EQ(pasteKeyCombination(std::nullopt), ctrlV);
}

TEST(PasteSimulator, SaysPastedOnlyOnceTheKeyStrokeWentOut)
{
    test::FakeFrontApplicationTracker tracker;
    tracker.front = RunningApplication{1, 2, QStringLiteral("XTerm"), QStringLiteral("xterm")};
    RecordingSender sender;
    DefaultPasteSimulator simulator(tracker, sender);
    RecordingToasts toasts;
    const auto pasteStep = makePasteAfterHide(simulator, toasts, QStringLiteral("/ship copied and pasted"));

    pasteStep();
    EXPECT_EQ(sender.sent, (QList<KeyCombination>{{114, CarbonModifier::shift}}));
    EXPECT_EQ(toasts.toasts,
              (QList<std::pair<QString, ToastType>>{{QStringLiteral("/ship copied and pasted"), ToastType::success}}));

    sender.succeeds = false;
    pasteStep();
    EXPECT_EQ(toasts.toasts.last(),
              std::make_pair(QStringLiteral("Copied! Paste manually with Ctrl+V"), ToastType::info));
}
