/*
 * Drives the application delegate on a live X11 test desktop and checks what a user would see: the
 * tray menu, the launcher hot key, closing on a click elsewhere, the quit flow, the taskbar entry
 * while the settings or welcome window is open, hot key failures, start-up services and the
 * cleanup of leftover fetch folders. Each test gets its services from the fixture's container and
 * calls start() to bring the delegate up. Where a test needs a different click monitor, it copies
 * the container's options, swaps in the monitor and rebuilds the container, all before start().
 * Timed behaviour runs on the fixture's hand-driven scheduler, so advance() alone moves the clock.
 */
#include "shell_fixture.h"

#include "base/app_constants.h"
#include "base/notification_center.h"
#include "config/settings_manager.h"
#include "install/fetch_work_folder.h"
#include "install/install_flow_coordinator_holder.h"
#include "platform/front_application_tracker.h"
#include "platform/global_click_monitor.h"
#include "platform/linux/x11_global_click_monitor.h"
#include "platform/pasteboard.h"
#include "support/key_press_recorder.h"
#include "support/log_capture.h"
#include "system/hotkey_registry.h"
#include "ui/shell/status_menu.h"
#include "ui/shell/toast_window.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSystemTrayIcon>

#include <utime.h>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

// A settings window host that only counts its show() calls, into an int the test owns. The int is
// held by reference, so it must outlive every window the factory makes.
class CountingSettingsWindow final : public SettingsWindowHost {
public:
    explicit CountingSettingsWindow(int &shows) : m_shows(shows) {}
    void show() override { ++m_shows; }

private:
    int &m_shows;
};

// An onboarding host that records its visibility in a plain flag, so a test can see that start-up
// showed it without any real window.
class FakeOnboardingWindow final : public OnboardingWindowHost {
public:
    void show() override { visible = true; }
    void hide() override { visible = false; }
    bool visible = false;
};

// The desktop's real click monitor, counting each click once the application's callback has returned: the marker
// that a click elsewhere has been seen and handled.
class CountingClickMonitor final : public GlobalClickMonitor {
public:
    // Wraps the application's callback so that handled goes up only after that callback has
    // returned, never before. The result is whatever the X11 monitor's own start reports.
    bool start(std::function<void(ClickTarget)> onMouseDown) override
    {
        return m_monitor.start([this, onMouseDown = std::move(onMouseDown)](ClickTarget target) {
            onMouseDown(target);
            ++handled;
        });
    }
    void stop() override { m_monitor.stop(); }
    int handled = 0;

private:
    X11GlobalClickMonitor m_monitor;
};

// Clicks elsewhere given by hand, that the window manager never sees.
class HandClickMonitor final : public GlobalClickMonitor {
public:
    // Keeps the callback and always reports success, so the delegate believes clicks from other
    // applications are being watched; the test then feeds click targets by hand.
    bool start(std::function<void(ClickTarget)> onMouseDown) override
    {
        m_onMouseDown = std::move(onMouseDown);
        return true;
    }
    // Dropping the callback makes a click() after stop() fail its assertion rather than reach a
    // delegate that has stopped listening.
    void stop() override { m_onMouseDown = nullptr; }
    // Delivers the target synchronously, on the caller's thread, so the delegate's reaction is in
    // place when click() returns. A failed ASSERT_TRUE returns from this function only, though it
    // still marks the test failed.
    void click(ClickTarget target) const
    {
        ASSERT_TRUE(m_onMouseDown);
        m_onMouseDown(target);
    }

private:
    std::function<void(ClickTarget)> m_onMouseDown;
};

// Clicks a button of the modal alert as soon as it is up.
void answerAlertWith(const QString &buttonText)
{
    // The zero-delay timer fires on the next turn of an event loop, and the modal loop of the
    // alert is one, so this must be called before the call that opens the alert and blocks. Until
    // an alert is the active modal widget, the lambda schedules itself again, once per event loop
    // turn.
    QTimer::singleShot(0, [buttonText] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr) {
            answerAlertWith(buttonText);
            return;
        }
        // Clicks each button whose text matches; when none matches nothing happens, and the alert
        // stays up.
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == buttonText) {
                button->click();
            }
        }
    });
}

} // namespace

class AppDelegateTest : public test::ShellTest {
protected:
    // Outlive the services that hold them (they go in TearDown).
    CountingClickMonitor m_clicks;
    // Lets a test give click targets in an exact order and at exact moments, independent of any
    // window manager.
    HandClickMonitor m_handClicks;
};

TEST_F(AppDelegateTest, TrayMenuHoldsTheItemsInOrder)
{
    // The test desktop's tray host may still be starting on a busy machine.
    ASSERT_TRUE(test::runEventsUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    // The tooltip, the items and their shortcuts are all checked on the menu the delegate built,
    // so start() must run first.
    AppDelegate &delegate = start();
    ASSERT_NE(delegate.statusMenu(), nullptr);
    EXPECT_TRUE(delegate.statusMenu()->trayIcon()->isVisible());
    EXPECT_EQ(delegate.statusMenu()->trayIcon()->toolTip(), QStringLiteral("Mivolk - Click to open launcher"));

    // Separators become "-", so one list comparison checks both the items and how they are
    // grouped.
    QStringList items;
    for (QAction *action : delegate.statusMenu()->menu()->actions()) {
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    const QString version = QStringLiteral("Version ") + AppConstants::version() + QStringLiteral(" (") +
                            AppConstants::build() + QLatin1Char(')');
    EXPECT_EQ(items, (QStringList{QStringLiteral("Open Mivolk"), QStringLiteral("Settings..."), QStringLiteral("-"),
                                  QStringLiteral("Check for Updates"), QStringLiteral("Report Issue"),
                                  QStringLiteral("-"), version, QStringLiteral("Quit Mivolk")}));
    // The version line is informational: it is expected to be disabled while still listed in its
    // place.
    EXPECT_FALSE(delegate.statusMenu()->action(version)->isEnabled());
    EXPECT_EQ(delegate.statusMenu()->action(QStringLiteral("Settings..."))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(delegate.statusMenu()->action(QStringLiteral("Quit Mivolk"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_GE(delegate.statusMenu()->menu()->minimumWidth(), 200);
}

TEST_F(AppDelegateTest, HotKeyTogglesTheLauncherAndGivesFocusBack)
{
    // The terminal is active before the launcher opens, so that after the second key press the
    // test can check that focus went back to it.
    test::XtermWindow xterm;
    xterm.activate();
    ASSERT_TRUE(test::runEventsUntil([&] { return xterm.isActive(); }));
    start();
    ASSERT_FALSE(launcher()->isLauncherVisible());

    test::runXdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+space")});
    ASSERT_TRUE(waitForLauncher(true));
    EXPECT_TRUE(test::runEventsUntil([&] { return launcher()->isActiveWindow(); }));
    EXPECT_EQ(launcher()->size(), QSize(810, 200));
    // Clicks outside are watched only while the launcher is shown; the checks after the second key
    // press expect the watch to be gone.
    EXPECT_TRUE(m_delegate->isMonitoringClicksOutside());

    test::runXdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+space")});
    ASSERT_TRUE(waitForLauncher(false));
    EXPECT_TRUE(test::runEventsUntil([&] { return xterm.isActive(); }));
    EXPECT_FALSE(m_delegate->isMonitoringClicksOutside());
}

TEST_F(AppDelegateTest, OpenMivolkShowsTheLauncherAndAClickElsewhereHidesIt)
{
    // The options are copied so everything else stays as the fixture set it; only the click
    // monitor changes, and the new container takes effect because start() comes after.
    ServiceContainer::Options options = m_container->options();
    options.globalClickMonitor = &m_clicks;
    m_container = std::make_unique<ServiceContainer>(options);

    test::XtermWindow xterm;
    // Moves the pointer into the terminal window (20, 20 from its corner) and clicks the first
    // button, a real click that the window manager sees.
    const auto clickXterm = [&xterm] {
        test::runXdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(xterm.window()),
                          QStringLiteral("20"), QStringLiteral("20"), QStringLiteral("click"), QStringLiteral("1")});
    };
    start();
    m_delegate->statusMenu()->action(QStringLiteral("Open Mivolk"))->trigger();
    ASSERT_TRUE(waitForLauncher(true));
    ASSERT_TRUE(test::runEventsUntil([&] { return launcher()->isActiveWindow(); }));

    // While one of the launcher's own dialogs is open, a click in another application leaves it open.
    m_container->notificationCenter().post(QStringLiteral("setPreventAutoClose"), {{QStringLiteral("prevent"), true}});
    clickXterm();
    // Both ways a click elsewhere could close it have been handled: the click itself, and the focus it took away.
    ASSERT_TRUE(test::runEventsUntil([&] { return m_clicks.handled == 1 && !launcher()->isActiveWindow(); }));
    // Lets any hide that was queued run, so the visibility check below cannot pass just because
    // the hide had not happened yet.
    test::processPendingEvents();
    EXPECT_TRUE(launcher()->isLauncherVisible());
    EXPECT_TRUE(m_delegate->isMonitoringClicksOutside());

    // Once the dialog is gone, the next click elsewhere closes it, though the launcher no longer has the focus.
    m_container->notificationCenter().post(QStringLiteral("setPreventAutoClose"), {{QStringLiteral("prevent"), false}});
    clickXterm();
    EXPECT_TRUE(waitForLauncher(false));
    EXPECT_TRUE(test::runEventsUntil([&] { return !m_delegate->isMonitoringClicksOutside(); }));
}

// A click the window manager answers with no activation (on the bare background, a panel, a window that takes no
// keyboard) closes the launcher at once, also while a click on a window waits; one on a window closes it once that
// window is active, or at the bound where the window manager never makes it so (these clicks reach no window
// manager). A click back into the launcher, or the launcher opened again, before then keeps it open.
TEST_F(AppDelegateTest, AClickElsewhereClosesTheLauncherAtOnceOrOnceTheWindowClickedIsActive)
{
    ServiceContainer::Options options = m_container->options();
    options.globalClickMonitor = &m_handClicks;
    m_container = std::make_unique<ServiceContainer>(options);
    start();
    // The launcher is treated as open only once the front application tracker reports the
    // launcher's own window, so each click is judged against a launcher in front.
    const auto openLauncher = [&] {
        m_delegate->showLauncher();
        return test::runEventsUntil([&] {
            const std::optional<RunningApplication> front = m_container->frontApplicationTracker().frontApplication();
            return front && front->windowId == launcher()->winId();
        });
    };
    // Closed means both hidden and no longer watching clicks; either one alone would leave the
    // delegate half closed.
    const auto closed = [&] { return !launcher()->isLauncherVisible() && !m_delegate->isMonitoringClicksOutside(); };

    // closedAtOnce is the expected state right after the clicks, closedAtTheBound the state once
    // kClickElsewhereWait has passed. For example, "a window" expects false, then false at the
    // wait less 1 ms, then true at the wait itself.
    struct Case {
        const char *name;
        std::vector<ClickTarget> clicks;
        bool closedAtOnce;
        bool closedAtTheBound;
    };
    const Case cases[] = {
        {"the background", {ClickTarget::nothingActivated}, true, true},
        {"a window", {ClickTarget::activatedWindow}, false, true},
        {"a window, then the background", {ClickTarget::activatedWindow, ClickTarget::nothingActivated}, true, true},
        {"a window, then back into the launcher", {ClickTarget::activatedWindow, ClickTarget::ownWindow}, false, false},
        {"the launcher", {ClickTarget::ownWindow}, false, false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_TRUE(openLauncher());
        for (const ClickTarget target : each.clicks) {
            m_handClicks.click(target);
        }
        EXPECT_EQ(closed(), each.closedAtOnce);
        // Stopping 1 ms short of the bound shows that nothing changes early; the last millisecond
        // alone decides the cases that wait on a window becoming active.
        m_scheduler.advance(AppDelegate::kClickElsewhereWait - 1ms);
        EXPECT_EQ(closed(), each.closedAtOnce);
        m_scheduler.advance(1ms);
        EXPECT_EQ(closed(), each.closedAtTheBound);
        // The launcher key right after opens it again, and it stays.
        if (closed()) {
            m_delegate->toggleLauncher();
            EXPECT_TRUE(test::runEventsUntil([&] { return launcher()->isLauncherVisible(); }));
            m_scheduler.advance(AppDelegate::kClickElsewhereWait);
            EXPECT_TRUE(launcher()->isLauncherVisible());
        }
        // Hides the launcher so each case starts from a closed launcher.
        launcher()->hide(true);
    }

    // A click on a window leaves a wait pending; the launcher is then closed and opened again
    // before the bound, and the pending wait must not close this new showing or stop the watch.
    ASSERT_TRUE(openLauncher());
    m_handClicks.click(ClickTarget::activatedWindow);
    // Closed as Escape closes it, and opened again.
    launcher()->hide(true);
    ASSERT_TRUE(openLauncher());
    m_scheduler.advance(AppDelegate::kClickElsewhereWait);
    EXPECT_TRUE(launcher()->isLauncherVisible());
    EXPECT_TRUE(m_delegate->isMonitoringClicksOutside());
}

TEST_F(AppDelegateTest, WithoutClicksFromOtherApplicationsLosingTheFocusStandsInForThem)
{
    // A monitor whose start() fails: the delegate must fall back on the launcher losing focus, and
    // it still reports watching clicks outside while the launcher is shown.
    class UnavailableClickMonitor final : public GlobalClickMonitor {
    public:
        bool start(std::function<void(ClickTarget)>) override { return false; }
        void stop() override {}
    } unavailable;
    ServiceContainer::Options options = m_container->options();
    options.globalClickMonitor = &unavailable;
    m_container = std::make_unique<ServiceContainer>(options);

    test::XtermWindow xterm;
    start();
    m_delegate->showLauncher();
    ASSERT_TRUE(test::runEventsUntil([&] { return launcher()->isActiveWindow(); }));
    EXPECT_TRUE(m_delegate->isMonitoringClicksOutside());
    // Activating the terminal takes the focus away, and that alone has to close the launcher and
    // end the watch.
    xterm.activate();
    EXPECT_TRUE(waitForLauncher(false));
    EXPECT_TRUE(test::runEventsUntil([&] { return !m_delegate->isMonitoringClicksOutside(); }));
}

TEST_F(AppDelegateTest, CheckForUpdatesWithoutAReleasePageShowsAToast)
{
    // With the fixture's release page left unset, the action shows a toast, which may be created
    // after the trigger returns, hence the wait, and it opens no URL.
    start();
    m_delegate->statusMenu()->action(QStringLiteral("Check for Updates"))->trigger();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_container->toastPresenter().lastWindow() != nullptr; }));
    ToastWindow *toast = m_container->toastPresenter().lastWindow();
    EXPECT_TRUE(test::runEventsUntil([&] { return toast->isVisible(); }));
    EXPECT_TRUE(m_openedUrls.isEmpty());
}

TEST_F(AppDelegateTest, CheckForUpdatesOpensTheReleasePageWhenOneIsSet)
{
    m_releasePageUrl = QStringLiteral("https://example.invalid/releases");
    start();
    // Both actions are expected to open their pages synchronously, in the order they were
    // triggered, and to show no toast even after pending events have run.
    m_delegate->statusMenu()->action(QStringLiteral("Check for Updates"))->trigger();
    m_delegate->statusMenu()->action(QStringLiteral("Report Issue"))->trigger();
    EXPECT_EQ(m_openedUrls, (QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/releases")),
                                         QUrl(QStringLiteral("https://example.invalid/support"))}));
    test::processPendingEvents();
    EXPECT_EQ(m_container->toastPresenter().lastWindow(), nullptr);
}

TEST_F(AppDelegateTest, QuitFromTheMenuDoesNotAskOtherQuitsDo)
{
    start();
    // The menu's Quit ends the application at once, without asking; m_terminations counts each
    // termination.
    m_delegate->statusMenu()->action(QStringLiteral("Quit Mivolk"))->trigger();
    EXPECT_EQ(m_terminations, 1);

    // The answer is queued first because requestTermination() blocks in the alert's modal loop
    // until a button is clicked. Cancel leaves the count at 1; Quit then raises it to 2.
    answerAlertWith(QStringLiteral("Cancel"));
    m_delegate->requestTermination();
    EXPECT_EQ(m_terminations, 1);

    answerAlertWith(QStringLiteral("Quit"));
    m_delegate->requestTermination();
    EXPECT_EQ(m_terminations, 2);
}

// A clipboard write from the pool (a result's action) waits for the GUI thread, which serves no more events once the
// quit is under way: the quit lets it go, where it would otherwise hold the pool, and the process, for good.
TEST_F(AppDelegateTest, TheQuitLetsGoOfAClipboardWriteThatWaitsForTheGuiThread)
{
    start();
    PasteboardWriting &clipboard = m_container->pasteboard();
    // The write runs on a pool thread and has to wait for the GUI thread, which is busy in this
    // test and serves no events until runEventsUntil below.
    const QFuture<void> writing =
        QtConcurrent::run([&clipboard] { clipboard.setString(QStringLiteral("reviewer"), PasteboardType::string); });
    m_delegate->applicationWillTerminate();
    // Sampled before any events are served: only the quit itself can have finished the write by
    // now.
    const bool letGo = writing.isFinished();
    // Served, if the quit did not let it go, before the clipboard goes.
    ASSERT_TRUE(test::runEventsUntil([&] { return writing.isFinished(); }));
    EXPECT_TRUE(letGo);
}

TEST_F(AppDelegateTest, QuitAlertHasTheTextsAndButtons)
{
    // The alert is built on its own and never shown, so its texts and buttons can be read without
    // a modal loop.
    std::unique_ptr<QMessageBox> alert = StatusMenu::makeQuitConfirmationAlert();
    EXPECT_EQ(alert->text(), QStringLiteral("Quit Mivolk?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Are you sure you want to quit Mivolk? This will close the application."));
    ASSERT_EQ(alert->buttons().size(), 2);
    QStringList roles;
    // Each button is recorded as "text=role", so each pairing is checked whatever order the
    // buttons come in.
    for (QAbstractButton *button : alert->buttons()) {
        roles.append(button->text() + QLatin1Char('=') + QString::number(alert->buttonRole(button)));
    }
    EXPECT_TRUE(roles.contains(QStringLiteral("Quit=") + QString::number(QMessageBox::DestructiveRole)));
    EXPECT_TRUE(roles.contains(QStringLiteral("Cancel=") + QString::number(QMessageBox::RejectRole)));
}

TEST_F(AppDelegateTest, CtrlCommaOpensSettingsOnlyWithExactlyCtrl)
{
    int shows = 0;
    // The factory is replaced before start(), so every settings window the delegate asks for is a
    // counting fake.
    m_container->startupServices().makeSettingsWindow = [&shows](SettingsWindowRequests) {
        return std::make_unique<CountingSettingsWindow>(shows);
    };
    start();
    m_delegate->showLauncher();
    ASSERT_TRUE(test::runEventsUntil([&] { return launcher()->isActiveWindow(); }));

    {
        // Installed after the delegate's filter, the recorder sees every key just before the delegate does. Shift
        // turns the last comma into "<".
        test::KeyPressRecorder keys;
        // Each key here comes with a modifier state other than Ctrl alone: Caps Lock turned on
        // around the first comma, Alt with the second, Shift with the third. The recorder is
        // expected to see three presses, two of them comma keys, while settings never open and the
        // launcher stays up.
        test::runXdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock"), QStringLiteral("ctrl+comma"),
                          QStringLiteral("Caps_Lock"), QStringLiteral("ctrl+alt+comma"),
                          QStringLiteral("ctrl+shift+comma")});
        ASSERT_TRUE(test::runEventsUntil([&] { return keys.total() == 3; })) << keys.total();
        EXPECT_EQ(keys.count(Qt::Key_Comma), 2);
        test::processPendingEvents();
        EXPECT_EQ(shows, 0);
        EXPECT_TRUE(launcher()->isLauncherVisible());
    }
    // Ctrl and comma alone open the settings, hide the launcher and give the application a taskbar
    // entry.
    test::runXdotool({QStringLiteral("key"), QStringLiteral("ctrl+comma")});
    ASSERT_TRUE(test::runEventsUntil([&] { return shows == 1; }));
    EXPECT_TRUE(waitForLauncher(false));
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::regular);
}

TEST_F(AppDelegateTest, SettingsWindowSwitchesThePolicyUntilItCloses)
{
    int shows = 0;
    std::function<void()> closed;
    // The close callback is kept from the requests, so the test can close the window by calling
    // it.
    m_container->startupServices().makeSettingsWindow = [&](SettingsWindowRequests requests) {
        closed = requests.onClosed;
        return std::make_unique<CountingSettingsWindow>(shows);
    };
    start();
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::accessory);
    m_delegate->statusMenu()->action(QStringLiteral("Settings..."))->trigger();
    m_delegate->showSettings();
    // The menu item and showSettings() reach the same window: the factory runs once and show()
    // twice.
    EXPECT_EQ(shows, 2); // one window, made once, shown twice
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::regular);
    closed();
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(AppDelegateTest, FirstLaunchShowsTheWelcomeWindowAndCompletingItOpensTheLauncher)
{
    // Marks onboarding as not done, so start() makes and shows the welcome window and the
    // application starts with a taskbar entry.
    m_container->settingsManager().updateOnboardingCompleted(false);
    FakeOnboardingWindow *window = nullptr;
    std::function<void()> complete;
    m_container->startupServices().makeOnboardingWindow = [&](std::function<void()> onComplete, std::function<void()>) {
        complete = onComplete;
        auto made = std::make_unique<FakeOnboardingWindow>();
        window = made.get();
        return made;
    };
    start();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::regular);

    // Completing the welcome stores the flag and drops the entry; the launcher then opens only
    // once 500 ms have passed on the scheduler, not at 499 ms.
    complete();
    EXPECT_TRUE(m_container->settingsManager().settings().hasCompletedOnboarding);
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::accessory);
    m_scheduler.advance(499ms);
    EXPECT_FALSE(launcher()->isLauncherVisible());
    m_scheduler.advance(1ms);
    EXPECT_TRUE(waitForLauncher(true));
}

TEST_F(AppDelegateTest, TheTaskbarEntryStaysWhileEitherTheSettingsOrTheWelcomeWindowIsOpen)
{
    // The entry is expected to stay while at least one of the two windows is open, and to go only
    // once both are closed.
    m_container->settingsManager().updateOnboardingCompleted(false);
    std::function<void()> settingsClosed;
    std::function<void()> welcomeClosed;
    int shows = 0;
    m_container->startupServices().makeSettingsWindow = [&](SettingsWindowRequests requests) {
        settingsClosed = requests.onClosed;
        return std::make_unique<CountingSettingsWindow>(shows);
    };
    m_container->startupServices().makeOnboardingWindow = [&](std::function<void()>, std::function<void()> onClosed) {
        welcomeClosed = onClosed;
        return std::make_unique<FakeOnboardingWindow>();
    };
    start();
    ASSERT_EQ(m_delegate->activationPolicy(), ActivationPolicy::regular);

    // Settings opened and closed while the welcome window stays: the entry stays.
    m_delegate->showSettings();
    settingsClosed();
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::regular);
    // The welcome window closed while the settings window stays: the entry stays too.
    m_delegate->showSettings();
    welcomeClosed();
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::regular);
    // With the welcome window already closed, closing settings leaves no window open, and the
    // entry goes.
    settingsClosed();
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(AppDelegateTest, FinishingTheWelcomeWindowKeepsTheEntryOfAnOpenSettingsWindow)
{
    m_container->settingsManager().updateOnboardingCompleted(false);
    std::function<void()> settingsClosed;
    std::function<void()> welcomeComplete;
    int shows = 0;
    m_container->startupServices().makeSettingsWindow = [&](SettingsWindowRequests requests) {
        settingsClosed = requests.onClosed;
        return std::make_unique<CountingSettingsWindow>(shows);
    };
    m_container->startupServices().makeOnboardingWindow = [&](std::function<void()> onComplete, std::function<void()>) {
        welcomeComplete = onComplete;
        return std::make_unique<FakeOnboardingWindow>();
    };
    start();
    // Completing the welcome window while settings are open must not drop the entry the settings
    // window still needs; only closing settings drops it.
    m_delegate->showSettings();
    welcomeComplete();
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::regular);
    settingsClosed();
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(AppDelegateTest, NoTrayIconWhenTheSettingSaysSoAndItFollowsChanges)
{
    // The tray icon follows the setting while running: the status menu is null when it is off and
    // is rebuilt when it is turned on.
    m_container->settingsManager().updateShowMenuBarIcon(false);
    start();
    EXPECT_EQ(m_delegate->statusMenu(), nullptr);
    m_container->settingsManager().updateShowMenuBarIcon(true);
    ASSERT_NE(m_delegate->statusMenu(), nullptr);
    m_container->settingsManager().updateShowMenuBarIcon(false);
    EXPECT_EQ(m_delegate->statusMenu(), nullptr);
}

TEST_F(AppDelegateTest, HotKeyHeldByAnotherClientIsLoggedAndStartUpGoesOn)
{
    // Another X client holds Ctrl+Shift+Space before Mivolk starts.
    auto other = std::make_unique<test::OtherX11Client>();
    // The other client's grab must succeed (0) before start(), so the delegate's own registration
    // of the same key fails.
    ASSERT_EQ(other->grab(other->keycode(' '), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);

    test::LogCapture logs;
    start();
    // The failure is only logged: no hot key is registered, yet the tray menu still opens the
    // launcher.
    EXPECT_TRUE(logs.contains(QStringLiteral("❌ Failed to register hotkey:")));
    EXPECT_FALSE(m_delegate->hotkeyManager()->registeredHotkeyId().has_value());
    m_delegate->statusMenu()->action(QStringLiteral("Open Mivolk"))->trigger();
    EXPECT_TRUE(waitForLauncher(true));

    // Once the other client lets go, the key can be recorded and is stored.
    other.reset();
    ASSERT_TRUE(m_delegate->updateHotkey(49, 768).has_value());
    EXPECT_TRUE(m_delegate->hotkeyManager()->registeredHotkeyId().has_value());
}

TEST_F(AppDelegateTest, AFailedHotKeyChangeKeepsThePreviousKeyAndStoresNothing)
{
    start();
    ASSERT_TRUE(m_delegate->hotkeyManager()->registeredHotkeyId().has_value());
    // Ctrl+Shift+K is taken by another Mivolk key.
    ASSERT_TRUE(m_container->hotkeyRegistry()
                    .registerHotkey(40, 768, HotkeyType::quickLink(QStringLiteral("docs")), [] {})
                    .has_value());
    const auto result = m_delegate->updateHotkey(40, 768);
    ASSERT_FALSE(result.has_value());
    // The error reports the key still in use, and the stored settings keep the old key code, so
    // nothing was saved.
    EXPECT_EQ(result.error().previousKeyKept, (KeyCombination{49, 768}));
    EXPECT_EQ(m_container->settingsManager().settings().mainHotkeyKeyCode, 49);

    // The previous key still toggles the launcher.
    test::runXdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+space")});
    EXPECT_TRUE(waitForLauncher(true));
}

TEST_F(AppDelegateTest, StoredHotKeyOutOfRangeIsLoggedAndStartUpGoesOn)
{
    // A negative key code is written straight into the stored settings and saved, so start() reads
    // it back as stored.
    MivolkSettings settings = m_container->settingsManager().settings();
    settings.mainHotkeyKeyCode = -5;
    m_container->settingsManager().setSettings(settings);
    m_container->settingsManager().saveSettings();
    test::LogCapture logs;
    start();
    EXPECT_TRUE(logs.contains(QStringLiteral("is out of range")));
    // The bad key is logged and skipped; no hot key is registered, while the tray menu is still
    // built.
    EXPECT_FALSE(m_delegate->hotkeyManager()->registeredHotkeyId().has_value());
    EXPECT_NE(m_delegate->statusMenu(), nullptr);
}

TEST_F(AppDelegateTest, MissingServicesAreReportedAndStartUpGoesOn)
{
    m_container->settingsManager().updateOnboardingCompleted(false);
    // An empty factory stands for a welcome window that cannot be made; start-up must log it and
    // go on.
    m_container->startupServices().makeOnboardingWindow = {};
    test::LogCapture logs;
    start();
    EXPECT_TRUE(logs.contains(QStringLiteral("The welcome window is not available yet")));
    EXPECT_TRUE(logs.contains(QStringLiteral("LaunchToolScan started in background")));
    EXPECT_TRUE(logs.contains(QStringLiteral("🚀 WindowHotkeyManager initializing with unified registry...")));
    EXPECT_TRUE(logs.contains(QStringLiteral("🚀 QuickLinkHotkeyManager initializing...")));
    // The application hot keys and the emoji table are there.
    EXPECT_TRUE(logs.contains(QStringLiteral("🚀 AppHotkeyManager initializing...")));
    EXPECT_TRUE(logs.contains(QStringLiteral("✅ EmojiManager initialized and loading emojis")));
    // None of these services may be reported missing, since the container provides them all.
    for (const char *name : {"WindowHotkeyManager", "QuickLinkHotkeyManager", "AppHotkeyManager", "EmojiManager"}) {
        EXPECT_FALSE(logs.contains(QString::fromLatin1(name) + QStringLiteral(" is not available yet"))) << name;
    }
    // The provider configs and the install coordinator are set up after start() returns, once
    // pending events have run.
    test::processPendingEvents();
    EXPECT_TRUE(logs.contains(QStringLiteral("Loaded 6 provider configs from store")));
    EXPECT_TRUE(logs.contains(QStringLiteral("✅ InstallFlowCoordinatorHolder initialized with 6 providers")));
    EXPECT_NE(m_container->installFlowCoordinatorHolder().coordinator(), nullptr);

    // The launcher and its hot key work all the same.
    EXPECT_TRUE(m_delegate->hotkeyManager()->registeredHotkeyId().has_value());
}

TEST_F(AppDelegateTest, TheTrayMenuAndCtrlCommaOpenTheOneSettingsWindow)
{
    start();
    // Finds the settings windows among the top-level widgets by their title, so the test can see
    // that only one ever exists.
    auto settingsWindows = [] {
        QList<QWidget *> found;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == QLatin1String("Mivolk Settings")) {
                found.append(widget);
            }
        }
        return found;
    };
    m_delegate->statusMenu()->action(QStringLiteral("Settings..."))->trigger();
    ASSERT_TRUE(
        test::runEventsUntil([&] { return settingsWindows().size() == 1 && settingsWindows()[0]->isActiveWindow(); }));
    QWidget *window = settingsWindows()[0];
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::regular);

    // Closing the real window reaches the delegate through its close callback and drops the
    // taskbar entry.
    window->close();
    ASSERT_TRUE(test::runEventsUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::accessory);

    m_delegate->showLauncher();
    ASSERT_TRUE(test::runEventsUntil([&] { return launcher()->isActiveWindow(); }));
    // Ctrl and comma from the launcher show that same window again rather than making a second
    // one.
    test::runXdotool({QStringLiteral("key"), QStringLiteral("ctrl+comma")});
    ASSERT_TRUE(test::runEventsUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(settingsWindows(), QList<QWidget *>{window});
    EXPECT_TRUE(waitForLauncher(false));
    EXPECT_EQ(m_delegate->activationPolicy(), ActivationPolicy::regular);
}

// An install fetch cut short by a kill leaves its work folder, up to a whole archive unpacked, in the temp folder: the
// next start removes it.
TEST_F(AppDelegateTest, StartUpRemovesWhatTheFetchesOfAnEndedRunLeft)
{
    // TMPDIR points into the fake home for this test, and the scope guard restores the old value
    // when the test leaves, even on a failed assertion.
    const auto restoreTemp = qScopeGuard([saved = qgetenv("TMPDIR")] { qputenv("TMPDIR", saved); });
    ASSERT_TRUE(QDir().mkpath(m_home.path(QStringLiteral("tmp"))));
    qputenv("TMPDIR", m_home.path(QStringLiteral("tmp")).toUtf8());
    // A work folder named as a fetch would name it, with an uppercase UUID, holding an unpacked
    // file, as a run ended by a kill would leave it.
    const QString left = FetchWorkFolder::defaultRoot() + QStringLiteral("/mivolk-fetch-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    ASSERT_TRUE(test::writeFile(left + QStringLiteral("/extracted/owner-repo-abc123/SKILL.md"), "# Skill\n"));
    // The folder's times are set an hour back, so at start-up it is an hour old.
    const struct utimbuf anHourAgo {
        ::time(nullptr) - 3600, ::time(nullptr) - 3600
    };
    ASSERT_EQ(::utime(QFile::encodeName(left).constData(), &anHourAgo), 0);

    start();
    // The removal runs in the background: the test waits for the folder to go and then for the
    // thread pool to go idle, so no removal is still running when the test ends.
    EXPECT_TRUE(test::runEventsUntil([&] { return !QFileInfo::exists(left); }));
    EXPECT_TRUE(test::runEventsUntilThreadPoolIsIdle());
}

TEST(DefaultProviderConfigsForInstall, FiveEnabledProvidersWithOneFolderPerCategory)
{
    // Builds the configs under a given home folder, so each expected path is that folder plus a
    // fixed suffix.
    const QList<ProviderConfig> configs = AppDelegate::defaultProviderConfigsForInstall(QStringLiteral("/home/u"));
    QStringList ids;
    for (const ProviderConfig &config : configs) {
        ids.append(config.id);
        EXPECT_TRUE(config.isEnabled);
    }
    // Exactly five ids, in this order, and every config enabled; the path checks pick one category
    // each from different providers.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("cursor"),
                                QStringLiteral("antigravity"), QStringLiteral("opencode")}));
    EXPECT_EQ(configs[0].name, QStringLiteral("Claude Code"));
    EXPECT_EQ(configs[3].paths(ToolCategory::skill), QStringList{QStringLiteral("/home/u/.gemini/skills")});
    EXPECT_EQ(configs[4].paths(ToolCategory::workflow), QStringList{QStringLiteral("/home/u/.opencode/workflows")});
    EXPECT_EQ(configs[1].name, QStringLiteral("Codex"));
    EXPECT_EQ(configs[2].paths(ToolCategory::agent), QStringList{QStringLiteral("/home/u/.cursor/agents")});
}
