#include "platform/key_stroke_sender.h"
#include "platform/pasteboard.h"
#include "support/fake_accessibility_trust.h"
#include "support/fake_front_application_tracker.h"
#include "support/manual_scheduler.h"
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
    bool sendKeyCombination(std::uint32_t window, KeyCombination combination, HeldKeys held) override
    {
        sent.append({window, combination, held});
        return succeeds;
    }
    bool keysHeld() override { return held; }
    struct Stroke {
        std::uint32_t window;
        KeyCombination combination;
        HeldKeys held;
        bool operator==(const Stroke &) const = default;
    };
    QList<Stroke> sent;
    bool succeeds = true;
    bool held = false;
};

// A clipboard whose readiness the test gives: at once, or when the test answers the wait.
class ScriptedReadiness final : public ClipboardReadiness {
public:
    WaitId whenReadable(std::uint32_t window, const QString &application, std::function<void(bool)> then) override
    {
        asked.append({window, application});
        if (answerAtOnce) {
            then(*answerAtOnce);
        } else {
            waiting = std::move(then);
        }
        return ++lastId;
    }
    bool endWait(WaitId id) override
    {
        ended.append(id);
        waiting = {};
        return readableNow;
    }
    void answer(bool readable) { std::exchange(waiting, {})(readable); }

    std::optional<bool> answerAtOnce = true;
    bool readableNow = true;
    std::function<void(bool)> waiting;
    QList<std::pair<std::uint32_t, QString>> asked;
    QList<WaitId> ended;
    WaitId lastId = 0;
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

// The paste from the front window's return to its key stroke: the key goes into the front window once it can read
// the clipboard, and the toast says pasted only when it went out; a launcher opening again meanwhile settles it.
TEST(PasteDelivery, SaysPastedOnlyWhenTheKeyStrokeWentOut)
{
    using Held = KeyStrokeSender::HeldKeys;
    const RunningApplication xterm{7, 2, QStringLiteral("XTerm"), QStringLiteral("xterm")};
    const KeyCombination shiftInsert{114, CarbonModifier::shift};
    const QString pasted = QStringLiteral("/ship copied and pasted");
    const std::pair<QString, ToastType> manual{QStringLiteral("Copied! Paste manually with Ctrl+V"), ToastType::info};
    struct Case {
        const char *name;
        bool front;                    // a window is in front
        std::optional<bool> readiness; // at once; nothing: the launcher opens again while it waits
        bool readableNow;              // the readiness's word when the wait is ended early
        bool senderSucceeds;           // the focus is where the key is meant to go
        std::optional<QString> message;
        QList<RecordingSender::Stroke> strokes;
        QList<std::pair<QString, ToastType>> toasts;
    };
    const QList<Case> cases{
        {"readable", true, true, true, true, pasted, {{7, shiftInsert, Held::allowed}}, {{pasted, ToastType::success}}},
        {"a model row's paste says nothing",
         true,
         true,
         true,
         true,
         std::nullopt,
         {{7, shiftInsert, Held::allowed}},
         {}},
        {"the focus went elsewhere", true, true, true, false, pasted, {{7, shiftInsert, Held::allowed}}, {manual}},
        {"a window that asks was not answered", true, false, true, true, pasted, {}, {manual}},
        {"no window in front", false, true, true, true, pasted, {}, {manual}},
        {"settled early, readable",
         true,
         std::nullopt,
         true,
         true,
         pasted,
         {{7, shiftInsert, Held::refused}},
         {{pasted, ToastType::success}}},
        {"settled early, not answered", true, std::nullopt, false, true, pasted, {}, {manual}},
        {"settled early, the focus went elsewhere",
         true,
         std::nullopt,
         true,
         false,
         pasted,
         {{7, shiftInsert, Held::refused}},
         {manual}},
    };
    for (const Case &c : cases) {
        test::FakeFrontApplicationTracker tracker;
        if (c.front) {
            tracker.front = xterm;
        }
        RecordingSender sender;
        sender.succeeds = c.senderSucceeds;
        DefaultPasteSimulator simulator(sender);
        ScriptedReadiness readiness;
        readiness.answerAtOnce = c.readiness;
        readiness.readableNow = c.readableNow;
        RecordingToasts toasts;
        test::ManualScheduler scheduler;
        PasteDelivery delivery(simulator, readiness, tracker, toasts, scheduler);

        delivery.pasteIntoFront(c.message);
        EXPECT_EQ(delivery.isWaiting(), !c.readiness && c.front) << c.name;
        bool over = false;
        delivery.settle([&over] { over = true; });
        EXPECT_TRUE(over) << c.name;
        EXPECT_FALSE(delivery.isWaiting()) << c.name;
        delivery.settle(); // nothing left to settle: nothing more happens
        EXPECT_EQ(sender.sent, c.strokes) << c.name;
        EXPECT_EQ(toasts.toasts, c.toasts) << c.name;
        EXPECT_EQ(readiness.ended.size(), !c.readiness && c.front ? 1 : 0) << c.name;
        if (c.front) {
            EXPECT_EQ(readiness.asked, (QList<std::pair<std::uint32_t, QString>>{{7, QStringLiteral("xterm")}}))
                << c.name;
        }
    }

    // One paste at a time: a second one settles the first before it starts.
    test::FakeFrontApplicationTracker tracker;
    tracker.front = xterm;
    RecordingSender sender;
    DefaultPasteSimulator simulator(sender);
    ScriptedReadiness readiness;
    readiness.answerAtOnce.reset();
    RecordingToasts toasts;
    test::ManualScheduler scheduler;
    PasteDelivery delivery(simulator, readiness, tracker, toasts, scheduler);
    delivery.pasteIntoFront(QStringLiteral("/a copied and pasted"));
    delivery.pasteIntoFront(QStringLiteral("/b copied and pasted"));
    EXPECT_EQ(readiness.ended, (QList<ClipboardReadiness::WaitId>{1}));
    readiness.answer(true);
    EXPECT_EQ(sender.sent.size(), 2);
    EXPECT_EQ(toasts.toasts,
              (QList<std::pair<QString, ToastType>>{{QStringLiteral("/a copied and pasted"), ToastType::success},
                                                    {QStringLiteral("/b copied and pasted"), ToastType::success}}));

    // Settled while the hot key that opens the launcher again is still held: the key waits until it is let go, and
    // the launcher shows after it; held past the bound, the paste is given up.
    for (const bool letGo : {true, false}) {
        sender.sent.clear();
        toasts.toasts.clear();
        sender.held = true;
        delivery.pasteIntoFront(QStringLiteral("/c copied and pasted"));
        bool over = false;
        delivery.settle([&over] { over = true; });
        scheduler.advance(PasteDelivery::kHeldKeysBound / 2);
        EXPECT_FALSE(over);
        EXPECT_TRUE(sender.sent.isEmpty());
        sender.held = !letGo;
        scheduler.advance(PasteDelivery::kHeldKeysBound);
        EXPECT_TRUE(over);
        EXPECT_FALSE(delivery.isWaiting());
        EXPECT_EQ(sender.sent.size(), letGo ? 1 : 0);
        EXPECT_EQ(toasts.toasts.size(), 1);
        EXPECT_EQ(toasts.toasts.value(0).first, letGo ? QStringLiteral("/c copied and pasted")
                                                      : QStringLiteral("Copied! Paste manually with Ctrl+V"));
    }
}
