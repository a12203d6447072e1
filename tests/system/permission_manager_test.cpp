#include "base/toast_manager.h"
#include "support/event_loop.h"
#include "support/fake_accessibility_trust.h"
#include "support/fake_front_application_tracker.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/toast_recorder.h"
#include "system/permission_manager.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

const qint64 kOwnPid = 1000;

RunningApplication application(std::uint32_t window, qint64 pid, const QString &identifier)
{
    return RunningApplication{window, pid, identifier.toUpper(), identifier};
}

class PermissionManagerTest : public ::testing::Test {
protected:
    test::ManualScheduler m_scheduler;
    test::ToastRecorder m_toasts{m_scheduler};
    test::FakeFrontApplicationTracker m_tracker;
    test::FakeAccessibilityTrust m_trust;
    PermissionManager m_manager{m_tracker, m_trust, kOwnPid, &m_toasts.manager()};

    const RunningApplication m_own = application(1, kOwnPid, QStringLiteral("mivolk"));
    const RunningApplication m_editor = application(10, 100, QStringLiteral("editor"));

    std::optional<std::uint32_t> targetWindow()
    {
        const WindowManagementResult result = m_manager.testWindowManagementCapability();
        if (result.kind != WindowManagementResult::Kind::available) {
            return std::nullopt;
        }
        return result.window;
    }
};

} // namespace

TEST_F(PermissionManagerTest, RemembersOtherApplicationsThatComeToTheFront)
{
    test::LogCapture logs;
    m_tracker.setFront(m_editor);
    EXPECT_EQ(m_manager.lastActiveApplication(), m_editor);
    EXPECT_TRUE(logs.contains(QStringLiteral("App activated: EDITOR")));

    // This application itself, or no active window at all, changes nothing.
    m_tracker.setFront(m_own);
    m_tracker.setFront(std::nullopt);
    EXPECT_EQ(m_manager.lastActiveApplication(), m_editor);
    m_manager.updateLastActiveApplication();
    EXPECT_EQ(m_manager.lastActiveApplication(), m_editor);

    const RunningApplication terminal = application(20, 200, QStringLiteral("xterm"));
    m_tracker.front = terminal; // no report: the delegate asks before it shows the launcher
    m_manager.updateLastActiveApplication();
    EXPECT_EQ(m_manager.lastActiveApplication(), terminal);
    EXPECT_TRUE(logs.contains(QStringLiteral("Stored last active application: XTERM")));
}

TEST_F(PermissionManagerTest, FindsTheTargetApplication)
{
    m_trust.trusted = true;
    m_tracker.front = m_own;
    const RunningApplication beta = application(30, 300, QStringLiteral("beta"));
    const RunningApplication alpha = application(40, 400, QStringLiteral("alpha"));
    RunningApplication unnamed = application(50, 500, QString());
    RunningApplication desktop = application(60, 600, QStringLiteral("aaa-desktop"));
    desktop.isDesktopShell = true;
    RunningApplication toolOnly = application(70, 700, QStringLiteral("aaa-tool"));
    toolOnly.isRegular = false;
    const RunningApplication windowless = application(80, 800, QStringLiteral("aaa-windowless"));
    m_tracker.running = {m_own, unnamed, desktop, toolOnly, windowless, beta, alpha};
    m_tracker.windows = {{kOwnPid, {1}}, {500, {50}}, {600, {60}}, {700, {70}}, {300, {31, 30}}, {400, {41, 40}}};

    // Nothing remembered, this application in front: the first identifier in the user's locale among ordinary
    // applications with windows; its topmost window.
    test::LogCapture logs;
    EXPECT_EQ(targetWindow(), 41u);
    EXPECT_TRUE(logs.contains(QStringLiteral("Found suitable fallback application: ALPHA")));
    EXPECT_EQ(m_manager.lastActiveApplication(), std::nullopt); // the fallback is not remembered

    // Only one without an identifier left: it is still found.
    m_tracker.running = {desktop, unnamed};
    EXPECT_EQ(targetWindow(), 50u);

    // Only the desktop's owner has windows: no target.
    m_tracker.running = {m_own, desktop, toolOnly};
    EXPECT_EQ(m_manager.testWindowManagementCapability().kind, WindowManagementResult::Kind::noTargetApp);
    EXPECT_TRUE(logs.contains(QStringLiteral("No suitable application with windows found")));

    // Another application in front is taken as it is, also the desktop's owner; the remembered one comes first.
    m_tracker.front = desktop;
    EXPECT_EQ(targetWindow(), 60u);
    m_tracker.setFront(beta);
    m_tracker.front = alpha;
    EXPECT_EQ(targetWindow(), 31u);

    // A remembered application without windows (it quit meanwhile).
    m_tracker.setFront(windowless);
    EXPECT_EQ(m_manager.testWindowManagementCapability().kind, WindowManagementResult::Kind::noWindows);

    m_trust.trusted = false;
    EXPECT_EQ(m_manager.testWindowManagementCapability().kind, WindowManagementResult::Kind::permissionDenied);
    EXPECT_TRUE(logs.contains(QStringLiteral("AXIsProcessTrusted returned false - permissions denied")));
}

TEST_F(PermissionManagerTest, WindowOperationsRunBehindTheTest)
{
    m_tracker.setFront(m_editor);
    m_tracker.front = m_own;
    m_tracker.windows = {{100, {12, 10}}};
    QList<std::uint32_t> actedOn;
    int successes = 0;
    QList<WindowManagementError> failures;
    const auto run = [&](bool operationSucceeds) {
        m_manager.performWindowOperation(
            [&](std::uint32_t window) {
                actedOn.append(window);
                return operationSucceeds;
            },
            [&] { ++successes; }, [&](WindowManagementError error) { failures.append(error); });
    };

    // The operation fails: the remembered application stays.
    run(false);
    EXPECT_EQ(failures, QList<WindowManagementError>{WindowManagementError::operationFailed});
    EXPECT_EQ(m_manager.lastActiveApplication(), m_editor);
    EXPECT_TRUE(m_tracker.activated.isEmpty());

    // It succeeds: the window acted on is activated, the remembered application forgotten.
    QList<bool> availability;
    QObject::connect(&m_manager, &PermissionManager::windowManagementAvailableChanged,
                     [&](bool available) { availability.append(available); });
    run(true);
    EXPECT_EQ(actedOn, (QList<std::uint32_t>{12, 12}));
    EXPECT_EQ(successes, 1);
    ASSERT_EQ(m_tracker.activated.size(), 1);
    EXPECT_EQ(m_tracker.activated[0].windowId, 12u);
    EXPECT_EQ(m_manager.lastActiveApplication(), std::nullopt);
    test::processPendingEvents();
    EXPECT_TRUE(m_manager.windowManagementAvailable());

    // No trust: refused before the operation runs, and window management is marked unavailable.
    m_trust.trusted = false;
    run(true);
    EXPECT_EQ(failures.last(), WindowManagementError::permissionDenied);
    EXPECT_EQ(actedOn.size(), 2);
    test::processPendingEvents();
    EXPECT_FALSE(m_manager.windowManagementAvailable());
    EXPECT_EQ(availability, (QList<bool>{true, false}));
    EXPECT_EQ(successes, 1);
}

TEST_F(PermissionManagerTest, ErrorsBecomeFourSecondErrorToastsExceptMissingPermission)
{
    m_trust.trusted = false;
    test::LogCapture logs;
    m_manager.showWindowManagementError(WindowManagementError::permissionDenied);
    EXPECT_FALSE(logs.contains(QStringLiteral("Requesting accessibility permissions..."))); // later, not inside
    test::processPendingEvents();
    EXPECT_TRUE(logs.contains(QStringLiteral("Requesting accessibility permissions...")));
    EXPECT_TRUE(logs.contains(QStringLiteral("need the XTEST extension")));
    EXPECT_TRUE(m_toasts.messages().isEmpty());

    m_manager.showWindowManagementError(WindowManagementError::noWindows);
    test::processPendingEvents();
    EXPECT_EQ(m_toasts.messages(),
              QStringList{QStringLiteral("No Windows Available: The target application doesn't have any windows to "
                                         "manage.")});
    ASSERT_EQ(m_toasts.made().size(), 1);
    EXPECT_EQ(m_toasts.made()[0].type, ToastType::error);
    m_scheduler.advance(3999ms);
    EXPECT_EQ(m_toasts.hiddenCount(), 0);
    m_scheduler.advance(1ms);
    EXPECT_EQ(m_toasts.hiddenCount(), 1);

    EXPECT_EQ(userFriendlyDescription(WindowManagementError::noTargetApp).title,
              QStringLiteral("No Target Application"));
    EXPECT_EQ(userFriendlyDescription(WindowManagementError::operationFailed).message,
              QStringLiteral("The window management operation could not be completed. The target window may not "
                             "support this operation."));
}
