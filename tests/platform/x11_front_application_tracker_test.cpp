/*
 * Drives the X11 front-application tracker with real xterm clients and this application's own Qt
 * windows. The tests cover which process, window and class it reports as front, activation
 * requests, activation observers, the topmost-first list of running applications, and how
 * PermissionManager remembers the last other application. Every test skips without an X11
 * connection. The window manager applies changes in its own time, so checks poll through
 * test::runEventsUntil instead of reading once. bringOwnWindowToFront and frontIs wrap that
 * polling for the common case.
 */
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_front_application_tracker.h"
#include "support/event_loop.h"
#include "support/fake_accessibility_trust.h"
#include "support/x11_clients.h"
#include "system/permission_manager.h"

#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

class X11FrontApplicationTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test needs a real X display; without Qt's X11 connection it is skipped rather than
        // failed.
        if (!qtX11Connection()) {
            GTEST_SKIP() << x11UnavailableReason().toStdString();
        }
    }
    // Shows a window of this application and makes it the active one.
    bool bringOwnWindowToFront(QWidget &own)
    {
        own.resize(200, 100);
        own.show();
        // One activation request only: a second one still on its way would take the focus back later.
        if (!test::runEventsUntil([&] { return own.isVisible() && own.windowHandle()->isExposed(); })) {
            return false;
        }
        // The --sync option makes xdotool wait until the window is active; the tracker is then
        // polled until it reports this application's own process.
        test::runXdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(own.winId())});
        return frontIs(QCoreApplication::applicationPid());
    }
    // Polls until the tracker's front application has this process id; false when the wait gives
    // up or nothing is in front.
    bool frontIs(qint64 pid)
    {
        return test::runEventsUntil([&] {
            const auto front = m_tracker.frontApplication();
            return front && front->processId == pid;
        });
    }

    // A single tracker serves each test, and the PermissionManager instances below are built on
    // it.
    X11FrontApplicationTracker m_tracker;
};

} // namespace

TEST_F(X11FrontApplicationTrackerTest, ReportsTheActiveWindowsProcessAndClass)
{
    test::XtermWindow xterm;
    ASSERT_NE(xterm.window(), 0u);
    xterm.activate();
    ASSERT_TRUE(frontIs(xterm.pid()));
    const auto front = m_tracker.frontApplication();
    EXPECT_EQ(front->windowId, xterm.window());
    // The name carries xterm's class "XTerm" and the identifier its lowercase "xterm".
    EXPECT_EQ(front->name, QStringLiteral("XTerm"));
    EXPECT_EQ(front->identifier, QStringLiteral("xterm"));
}

TEST_F(X11FrontApplicationTrackerTest, MemoryIgnoresThisApplicationAndActivationRestoresTheOther)
{
    test::XtermWindow xterm;
    ASSERT_NE(xterm.window(), 0u);
    xterm.activate();
    ASSERT_TRUE(frontIs(xterm.pid()));

    test::FakeAccessibilityTrust trust;
    // Given this application's own process id, so it can tell its own windows from the application
    // to remember.
    PermissionManager memory(m_tracker, trust, QCoreApplication::applicationPid());
    memory.updateLastActiveApplication();
    ASSERT_TRUE(memory.lastActiveApplication().has_value());
    EXPECT_EQ(memory.lastActiveApplication()->processId, xterm.pid());

    QWidget own;
    ASSERT_TRUE(bringOwnWindowToFront(own));
    memory.updateLastActiveApplication(); // this application in front: the remembered one stays
    EXPECT_EQ(memory.lastActiveApplication()->processId, xterm.pid());

    // Activating the remembered entry must return the front to xterm, not leave this application's
    // window there.
    ASSERT_TRUE(m_tracker.activate(*memory.lastActiveApplication()));
    EXPECT_TRUE(frontIs(xterm.pid()));
}

TEST_F(X11FrontApplicationTrackerTest, ActivatingAWindowThatIsGoneFails)
{
    RunningApplication gone;
    {
        // Leaving the block destroys the xterm, so the stored window and process no longer exist.
        test::XtermWindow xterm;
        ASSERT_NE(xterm.window(), 0u);
        gone.windowId = xterm.window();
        gone.processId = xterm.pid();
    }
    // The window disappears asynchronously, so activation is retried until it fails rather than
    // expected to fail at once.
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_tracker.activate(gone); }));
    // An empty RunningApplication cannot be activated either.
    EXPECT_FALSE(m_tracker.activate(RunningApplication{}));
}

TEST_F(X11FrontApplicationTrackerTest, ReportsActivationsAsWindowsOpenCloseAndTakeFocus)
{
    // Every notification is kept, including empty ones sent when no window is active.
    QList<std::optional<RunningApplication>> reports;
    const auto id =
        m_tracker.addActivationObserver([&](const std::optional<RunningApplication> &front) { reports.append(front); });
    ASSERT_NE(id, 0u);
    // Waits until the latest report names the given window, ignoring earlier reports in between.
    const auto reportedWindow = [&](std::uint32_t window) {
        return test::runEventsUntil(
            [&] { return !reports.isEmpty() && reports.last() && reports.last()->windowId == window; });
    };

    test::XtermWindow first;
    test::XtermWindow second;
    ASSERT_NE(first.window(), 0u);
    ASSERT_NE(second.window(), 0u);
    first.activate();
    ASSERT_TRUE(reportedWindow(first.window()));
    EXPECT_EQ(reports.last()->processId, first.pid());
    EXPECT_EQ(reports.last()->identifier, QStringLiteral("xterm"));
    second.activate();
    ASSERT_TRUE(reportedWindow(second.window()));

    // Activation through the tracker (a time-stamped request) is reported as well.
    ASSERT_TRUE(m_tracker.activate(RunningApplication{first.window(), first.pid(), {}, {}}));
    ASSERT_TRUE(reportedWindow(first.window()));

    // The active window closes: the next report names another window or none, never the closed one.
    std::uint32_t closed = 0;
    qsizetype whileOpen = 0;
    {
        test::XtermWindow closing;
        closing.activate();
        ASSERT_TRUE(reportedWindow(closing.window()));
        closed = closing.window();
        // The report count while the window is open lets the wait below require a report that came
        // after the close.
        whileOpen = reports.size();
    }
    ASSERT_TRUE(test::runEventsUntil([&] { return reports.size() > whileOpen; }));
    // The last report may be empty when nothing took over the focus.
    EXPECT_TRUE(!reports.last() || reports.last()->windowId != closed);

    // A removed observer hears nothing; one still there hears the activation that follows, which proves it was
    // reported.
    m_tracker.removeActivationObserver(id);
    // The count after removal must stay the same through the activation below.
    const qsizetype after = reports.size();
    QList<std::uint32_t> heard;
    const auto probe = m_tracker.addActivationObserver(
        [&](const std::optional<RunningApplication> &front) { heard.append(front ? front->windowId : 0); });
    ASSERT_NE(probe, 0u);
    // Activating the window that is already active might produce no report, so the other xterm is
    // used.
    const test::XtermWindow &inactive = first.isActive() ? second : first;
    inactive.activate();
    ASSERT_TRUE(test::runEventsUntil([&] { return heard.contains(inactive.window()); }));
    EXPECT_EQ(reports.size(), after);
    m_tracker.removeActivationObserver(probe);
}

TEST_F(X11FrontApplicationTrackerTest, ListsApplicationsWithTheirWindowsTopmostFirst)
{
    test::XtermWindow xterm;
    ASSERT_NE(xterm.window(), 0u);
    // As a Qt::Tool window it gives this application a listed window that is not a regular one.
    QWidget tool(nullptr, Qt::Tool);
    tool.resize(100, 50);
    tool.show();
    ASSERT_TRUE(test::runEventsUntil([&] { return tool.windowHandle()->isExposed(); }));
    xterm.activate();

    // The window manager lists new windows and restacks the active one in its own time: wait until this application
    // is listed and, of the ordinary applications, the active one is on top.
    std::vector<RunningApplication> running;
    const auto find = [&](qint64 pid) {
        return std::find_if(running.begin(), running.end(),
                            [pid](const RunningApplication &app) { return app.processId == pid; });
    };
    const auto firstOrdinaryApplication = [&] {
        return std::find_if(running.begin(), running.end(),
                            [](const RunningApplication &app) { return app.isRegular && !app.isDesktopShell; });
    };
    // The list is taken again on each poll until both conditions hold, and the checks below use
    // that last list.
    ASSERT_TRUE(test::runEventsUntil([&] {
        running = m_tracker.runningApplications();
        return find(QCoreApplication::applicationPid()) != running.end() &&
               firstOrdinaryApplication() != running.end() && firstOrdinaryApplication()->processId == xterm.pid();
    }));
    ASSERT_NE(find(xterm.pid()), running.end());
    EXPECT_TRUE(find(xterm.pid())->isRegular);
    EXPECT_FALSE(find(xterm.pid())->isDesktopShell);
    EXPECT_EQ(find(xterm.pid())->windowId, xterm.window());
    ASSERT_NE(find(QCoreApplication::applicationPid()), running.end());
    EXPECT_FALSE(find(QCoreApplication::applicationPid())->isRegular); // a tool window only
    // The tray host's panel is a dock: it draws the desktop's furniture.
    for (const RunningApplication &app : running) {
        // Only checked when a trayer panel is running; without one the loop asserts nothing.
        if (app.identifier == QLatin1String("trayer")) {
            EXPECT_TRUE(app.isDesktopShell);
        }
    }

    // The xterm owns exactly one window, the one the tracker reported.
    EXPECT_EQ(m_tracker.windowsOf(*find(xterm.pid())), std::vector<std::uint32_t>{xterm.window()});
    // A made-up application with window 1 and process 0 gets no windows.
    EXPECT_TRUE(m_tracker.windowsOf(RunningApplication{1, 0, {}, {}}).empty());
}

TEST_F(X11FrontApplicationTrackerTest, WindowOperationsActOnTheRememberedApplicationAndBringItBack)
{
    test::XtermWindow xterm;
    ASSERT_NE(xterm.window(), 0u);
    xterm.activate();
    ASSERT_TRUE(frontIs(xterm.pid()));
    test::FakeAccessibilityTrust trust;
    PermissionManager permissions(m_tracker, trust, QCoreApplication::applicationPid());
    permissions.updateLastActiveApplication();

    QWidget own;
    ASSERT_TRUE(bringOwnWindowToFront(own));

    std::uint32_t actedOn = 0;
    bool succeeded = false;
    // The operation receives the remembered window's id and reports success; the error callback is
    // ignored here.
    permissions.performWindowOperation(
        [&](std::uint32_t window) {
            actedOn = window;
            return true;
        },
        [&] { succeeded = true; }, [](WindowManagementError) {});
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(actedOn, xterm.window());
    // Once the operation has run, the remembered application is cleared.
    EXPECT_EQ(permissions.lastActiveApplication(), std::nullopt);
    // The operation also brings xterm back to the front, taking it from this application's window.
    EXPECT_TRUE(frontIs(xterm.pid()));
}
