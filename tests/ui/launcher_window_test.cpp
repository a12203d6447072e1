#include "base/notification_center.h"
#include "base/toast_manager.h"
#include "launcher/launcher_view_model.h"
#include "platform/pasteboard.h"
#include "support/event_loop.h"
#include "support/fake_accessibility_trust.h"
#include "support/fake_front_application_tracker.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/toast_recorder.h"
#include "system/app_focus_observer.h"
#include "system/paste_simulator.h"
#include "system/permission_manager.h"
#include "system/toast_notifier.h"
#include "ui/launcher/launcher_view.h"
#include "ui/launcher/launcher_window.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

class LauncherWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
        QObject::connect(&m_notifications, &NotificationCenter::posted,
                         [this](const QString &name, const QVariantMap &) { m_posts.append(name); });
        m_window = std::make_unique<LauncherWindow>(
            LauncherWindow::Services{m_notifications, m_memory, m_waiter, m_scheduler, &m_toasts.manager(), nullptr});
    }

    const RunningApplication m_editor{42, 4242, QStringLiteral("Editor"), QStringLiteral("editor")};
    test::ManualScheduler m_scheduler;
    NotificationCenter m_notifications;
    test::FakeFrontApplicationTracker m_tracker;
    test::FakeAccessibilityTrust m_trust;
    PermissionManager m_memory{m_tracker, m_trust, QCoreApplication::applicationPid()};
    AppFocusObserver m_waiter{m_tracker, m_scheduler};
    test::ToastRecorder m_toasts{m_scheduler};
    QStringList m_posts;
    std::unique_ptr<LauncherWindow> m_window;

    // Toasts shown or waiting their turn.
    std::size_t toastCount()
    {
        test::processPendingEvents();
        return static_cast<std::size_t>(m_toasts.made().size()) + m_toasts.manager().queuedCount();
    }
};

} // namespace

TEST_F(LauncherWindowTest, ShowPlacesTheEmptyPanelAndAsksForFocusThreeTimes)
{
    m_window->show();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_window->isActiveWindow(); }));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(m_window->size(), QSize(810, 200));
    // The window manager places the panel in its own time: wait for the place rather than for a fixed delay.
    const QPoint expected(available.left() + (available.width() - 810) / 2,
                          available.top() + qRound(0.3 * available.height()));
    EXPECT_TRUE(test::runEventsUntil([&] { return m_window->pos() == expected; }))
        << m_window->pos().x() << "," << m_window->pos().y();
    EXPECT_EQ(m_posts.count(QStringLiteral("launcherWindowDidBecomeKey")), 1);

    test::processPendingEvents();
    m_scheduler.advance(49ms);
    EXPECT_EQ(m_posts.count(QStringLiteral("shouldFocusSearchField")), 0);
    m_scheduler.advance(151ms);
    EXPECT_EQ(m_posts.count(QStringLiteral("shouldFocusSearchField")), 3);

    // Showing again while visible asks three more times.
    m_window->show();
    test::processPendingEvents();
    m_scheduler.advance(200ms);
    EXPECT_EQ(m_posts.count(QStringLiteral("shouldFocusSearchField")), 6);
}

TEST_F(LauncherWindowTest, ResultCountResizesWithTheTopEdgeFixed)
{
    m_window->show();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_window->isVisible(); }));
    // Read the top edge once the window manager has placed the panel where show() asked.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const int expectedTop = available.top() + qRound(0.3 * available.height());
    ASSERT_TRUE(test::runEventsUntil([&] { return m_window->geometry().top() == expectedTop; }));
    const int top = m_window->geometry().top();

    m_notifications.post(QStringLiteral("searchResultsDidChange"), {{QStringLiteral("resultCount"), QString()}});
    test::processPendingEvents();
    EXPECT_EQ(m_window->height(), 200);

    m_notifications.post(QStringLiteral("searchResultsDidChange"), {{QStringLiteral("resultCount"), 1}});
    EXPECT_EQ(m_window->height(), 200); // never inside the poster's call
    ASSERT_TRUE(test::runEventsUntil([&] { return m_window->height() == 245; }));
    EXPECT_EQ(m_window->geometry().top(), top);

    m_notifications.post(QStringLiteral("searchResultsDidChange"), {{QStringLiteral("resultCount"), 0}});
    EXPECT_TRUE(test::runEventsUntil([&] { return m_window->height() == 200; }));
}

TEST_F(LauncherWindowTest, ATargetMetWhileShrinkingStopsTheShrinkAndKeepsTheHeight)
{
    // Every opening empties the panel and fills it again at once: the shrink that began must not carry on.
    m_window->show();
    m_window->updateWindowHeight(5);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_window->height() == 421; }));
    m_window->updateWindowHeight(0);
    m_window->updateWindowHeight(5);
    ASSERT_TRUE(test::runEventsUntil([&] {
        const auto animations = m_window->findChildren<QPropertyAnimation *>();
        return std::none_of(animations.begin(), animations.end(),
                            [](auto *a) { return a->state() == QAbstractAnimation::Running; });
    }));
    EXPECT_EQ(m_window->height(), 421);

    m_window->updateWindowHeight(0);
    EXPECT_TRUE(test::runEventsUntil([&] { return m_window->height() == 200; }));
}

TEST_F(LauncherWindowTest, PreventAutoCloseFollowsTheViewAndEveryHideClearsIt)
{
    m_notifications.post(QStringLiteral("setPreventAutoClose"), {{QStringLiteral("prevent"), 1}});
    EXPECT_FALSE(m_window->preventAutoClose()); // not a Bool: ignored
    m_notifications.post(QStringLiteral("setPreventAutoClose"), {{QStringLiteral("prevent"), true}});
    EXPECT_TRUE(m_window->preventAutoClose());
    m_window->hide(false);
    EXPECT_FALSE(m_window->preventAutoClose());
}

TEST_F(LauncherWindowTest, HidingHandsFocusBackAndPastesOnceTheApplicationIsInFront)
{
    m_tracker.front = m_editor;
    m_memory.updateLastActiveApplication();
    m_tracker.front.reset();

    int pastes = 0;
    m_window->show();
    test::LogCapture logs;
    m_window->hide(true, [&pastes] { ++pastes; });
    EXPECT_TRUE(
        logs.contains(QStringLiteral("🙈 LauncherWindow.hide() called with restoreFocus: true, pasteAfterHide: true")));
    EXPECT_TRUE(logs.contains(QStringLiteral("🎯 Restored focus to app: Editor")));
    EXPECT_TRUE(logs.contains(QStringLiteral("✅ LauncherWindow hide completed - isVisible: false")));
    EXPECT_FALSE(m_window->isLauncherVisible());
    ASSERT_EQ(m_tracker.activated.size(), 1);
    EXPECT_EQ(m_tracker.activated[0], m_editor);
    EXPECT_EQ(pastes, 1);
    test::processPendingEvents();
    EXPECT_TRUE(m_toasts.messages().isEmpty());
}

TEST_F(LauncherWindowTest, PasteFallsBackToAToastWhenFocusCannotBeRestored)
{
    int pastes = 0;
    // Without focus restoration the paste never runs: the toast comes at once.
    m_window->hide(false, [&pastes] { ++pastes; });
    test::processPendingEvents();
    EXPECT_EQ(m_toasts.messages(), QStringList{QStringLiteral("Copied! Paste manually with Ctrl+V")});

    // The remembered application does not come to the front: the toast after 0.3 s.
    m_tracker.front = m_editor;
    m_memory.updateLastActiveApplication();
    m_tracker.front.reset();
    m_tracker.activates = false;
    m_window->hide(true, [&pastes] { ++pastes; });
    m_scheduler.advance(299ms);
    EXPECT_EQ(toastCount(), 1u);
    m_scheduler.advance(1ms);
    EXPECT_EQ(toastCount(), 2u);
    EXPECT_EQ(pastes, 0);

    // Nothing remembered: there is no application to paste into, so the toast says to paste by hand.
    PermissionManager empty(m_tracker, m_trust, QCoreApplication::applicationPid());
    LauncherWindow other({m_notifications, empty, m_waiter, m_scheduler, &m_toasts.manager(), nullptr});
    other.hide(true, [&pastes] { ++pastes; });
    EXPECT_EQ(toastCount(), 3u);
    m_scheduler.advance(1s);
    EXPECT_EQ(toastCount(), 3u);
    EXPECT_EQ(pastes, 0);
}

TEST_F(LauncherWindowTest, OpeningAgainGivesUpAPasteWhoseApplicationHasNotComeBack)
{
    m_tracker.front = m_editor;
    m_memory.updateLastActiveApplication();
    m_tracker.front.reset();
    m_tracker.activates = false;
    int pastes = 0;
    m_window->show();
    m_window->hide(true, [&pastes] { ++pastes; });

    // Asked for again before the editor is in front: the paste could only land in the launcher now.
    m_window->show();
    EXPECT_EQ(toastCount(), 1u);
    m_tracker.setFront(m_editor);
    m_scheduler.advance(1s);
    EXPECT_EQ(pastes, 0);
    EXPECT_EQ(toastCount(), 1u);
    EXPECT_EQ(m_toasts.messages(), QStringList{QStringLiteral("Copied! Paste manually with Ctrl+V")});
}

namespace {

// A paste key stroke into a window whose client asks for the clipboard's formats and has not yet, while the hot key
// that opens the launcher again is still held down.
class HeldHotKeyPaste final : public PasteSimulating, public ClipboardReadiness {
public:
    bool simulatePaste(const RunningApplication &, KeyStrokeSender::HeldKeys) override { return ++pastes, true; }
    bool keysHeld() override { return held; }
    WaitId whenReadable(std::uint32_t, const QString &, std::function<void(bool)>) override { return 1; }
    bool endWait(WaitId) override { return true; }

    bool held = true;
    int pastes = 0;
};

} // namespace

TEST_F(LauncherWindowTest, ClosedWhileItWaitsForAPasteToGoOutFirstItStaysClosed)
{
    HeldHotKeyPaste keyboard;
    DefaultToastNotifier toasts(m_toasts.manager());
    PasteDelivery paste(keyboard, keyboard, m_tracker, toasts, m_scheduler);
    LauncherWindow window({m_notifications, m_memory, m_waiter, m_scheduler, &m_toasts.manager(), nullptr, &paste});
    m_tracker.front = m_editor;
    paste.pasteIntoFront(QStringLiteral("/ship copied and pasted"));

    // Opened again with the hot key still down: the paste goes first, once it is let go.
    window.show();
    EXPECT_TRUE(window.isLauncherVisible());
    EXPECT_FALSE(window.isVisible());
    // Closed meanwhile (a click elsewhere): the paste still goes out, and the launcher does not open after it.
    window.hide(false);
    keyboard.held = false;
    m_scheduler.advance(PasteDelivery::kHeldKeysPoll);
    test::processPendingEvents();
    EXPECT_EQ(keyboard.pastes, 1);
    EXPECT_FALSE(window.isLauncherVisible());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(LauncherWindowTest, WindowGrowsToShowAPanelTallerThanTheRowRuleAllows)
{
    // The catalog is not counted in rows: with no results the rule says 200, but the panel must show whole.
    LauncherViewModel::Dependencies deps;
    deps.scheduler = &m_scheduler;
    deps.notifications = &m_notifications;
    LauncherViewModel model(std::move(deps), nullptr, nullptr);
    auto *view = new LauncherView(model);
    auto *section = new QWidget;
    section->setFixedHeight(320);
    view->setResultsSection(section);
    m_window->setView(view);

    const double screen = 1000;
    EXPECT_EQ(m_window->targetHeight(0, screen), 440); // 60 + 320 + the margins
    EXPECT_EQ(m_window->targetHeight(7, screen), 500); // the rule, when it asks for more
    EXPECT_EQ(m_window->targetHeight(0, 300), 300);    // never taller than the screen
    section->setFixedHeight(0);
    test::processPendingEvents();
    EXPECT_EQ(m_window->targetHeight(0, screen), 200);
}
