/*
 * Runs the real program as its own process in a temp home and checks it from outside: with no
 * usable display it prints one line and exits with 1, and a second start reports "already
 * running", exits with 0 and leaves the first instance running. In the second case the first
 * instance's launcher takes the focus and its hot key still works. Onboarding is stored as
 * completed in SetUp before any start, so no welcome window takes the focus.
 */
#include "shell_fixture.h"
#include "support/mivolk_process.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcessEnvironment>

using namespace mivolk;

namespace {

using test::MivolkProcess;

// Asks xdotool for the active window's pid; output that does not parse as a number gives 0, so it
// never matches a real pid.
bool activeWindowBelongsTo(qint64 pid)
{
    return test::runXdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")}).toLongLong() == pid;
}

class SingleInstanceTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        // A non-null reason means the program cannot be started here, so every case is skipped.
        if (const char *reason = test::mivolkCannotRun()) {
            GTEST_SKIP() << reason;
        }
        // Not a first start: no welcome window takes the focus.
        test::storeOnboardingCompleted(true);
    }
};

} // namespace

TEST_F(SingleInstanceTest, WithoutADisplayItSaysSoAndFails)
{
    const struct {
        QString display; // empty: unset
        QString message;
    } rows[] = {
        {QString(), QStringLiteral("Mivolk needs an X11 display: DISPLAY is not set.\n")},
        // Set, but no server there: Qt would abort; one plain line instead.
        {QStringLiteral(":77"), QStringLiteral("Mivolk could not open the X11 display :77.\n")},
    };
    for (const auto &row : rows) {
        // All three variables are removed, so the row's DISPLAY, or none, is the only display the
        // program can find.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!row.display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), row.display);
        }
        MivolkProcess mivolk(environment);
        EXPECT_EQ(mivolk.finish(), 1) << row.display.toStdString();
        EXPECT_EQ(mivolk.errors(), row.message);
    }
}

TEST_F(SingleInstanceTest, SecondStartShowsTheRunningLauncherAndExits)
{
    MivolkProcess first;
    // Waits up to 10 s for the hot key log line, so the first instance is fully up before the
    // second one starts.
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return first.logged(QStringLiteral("✅ Main hotkey registered successfully")); }, 10000))
        << first.errors().toStdString();

    MivolkProcess second;
    EXPECT_EQ(second.finish(), 0);
    EXPECT_TRUE(second.errors().contains(QStringLiteral("already running")));
    // The running instance showed its launcher and took focus.
    EXPECT_TRUE(test::runEventsUntil([&] { return activeWindowBelongsTo(first.process().processId()); }));

    // The first instance still owns the hot key: it hides the launcher again.
    test::runXdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+space")});
    // The launcher is shown at this point, so the hot key toggles it to hidden.
    EXPECT_TRUE(test::runEventsUntil([&] { return first.logged(QStringLiteral("Hiding launcher window")); }));

    // SIGTERM ends it normally, releasing its keys.
    first.terminate();
    EXPECT_EQ(first.finish(), 0);
    EXPECT_TRUE(first.logged(QStringLiteral("🗑️ Unregistering main app hotkey")));
}

TEST_F(SingleInstanceTest, ALockFileKeepsOneInstanceWhenAStartHasNoSessionBus)
{
    // Both environments share the same detailed-log settings and differ only in the bus address,
    // which points at a path where no bus exists.
    const QProcessEnvironment withBus = test::withDetailedLog(QProcessEnvironment::systemEnvironment());
    QProcessEnvironment withoutBus = withBus;
    withoutBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    const struct {
        const char *name;
        // These are references to the two locals above, which outlive the loop.
        const QProcessEnvironment &first;
        const QProcessEnvironment &second;
    } rows[] = {
        {"neither has a bus", withoutBus, withoutBus},
        {"the running one has the bus", withBus, withoutBus},
        {"only the second start has the bus", withoutBus, withBus},
    };
    for (const auto &row : rows) {
        MivolkProcess first(row.first);
        ASSERT_TRUE(test::runEventsUntil(
            [&] { return first.logged(QStringLiteral("✅ Main hotkey registered successfully")); }, 10000))
            << row.name << ": " << first.log().toStdString();
        MivolkProcess second(row.second);
        EXPECT_EQ(second.finish(), 0) << row.name;
        EXPECT_TRUE(second.errors().contains(QStringLiteral("Mivolk is already running.\n"))) << row.name;
        // The second start must not have ended or replaced the first.
        EXPECT_EQ(first.process().state(), QProcess::Running) << row.name;
        first.terminate();
        EXPECT_EQ(first.finish(), 0) << row.name;
    }
}
