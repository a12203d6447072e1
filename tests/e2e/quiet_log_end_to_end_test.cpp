// What a normal run prints: the real program started from a clean home on the test desktop, its launcher opened and
// closed with its key. Its expected events stay out of stderr unless the detailed log is asked for.
#include "support/event_loop.h"
#include "support/mivolk_process.h"
#include "support/temp_home.h"
#include "support/x11_clients.h"

#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

class QuietLogEndToEndTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        if (const char *reason = test::mivolkCannotRun()) {
            GTEST_SKIP() << reason;
        }
    }

    // The environment of a person's start: no logging rules; each line printed with its level in front.
    static QProcessEnvironment plainEnvironment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{type} %{category}: %{message}"));
        return environment;
    }

    // A first start: the welcome window, the launcher opened and closed with its key, then quit. What it printed.
    static QString firstRunLog(const QProcessEnvironment &environment)
    {
        test::MivolkProcess mivolk(environment);
        const auto launcherShown = [&] { return test::visibleWindow(mivolk.pid(), QStringLiteral("Mivolk")) != 0; };
        EXPECT_TRUE(test::runEventsUntil(
            [&] { return test::visibleWindow(mivolk.pid(), QStringLiteral("Welcome to Mivolk")) != 0; }, 10000))
            << mivolk.log().toStdString();
        pressLauncherKey();
        EXPECT_TRUE(test::runEventsUntil(launcherShown)) << mivolk.log().toStdString();
        pressLauncherKey();
        EXPECT_TRUE(test::runEventsUntil([&] { return !launcherShown(); })) << mivolk.log().toStdString();
        mivolk.terminate();
        EXPECT_EQ(mivolk.finish(), 0);
        return mivolk.log();
    }

    static void pressLauncherKey()
    {
        test::runXdotool(
            {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+space")});
    }

    // Lines of expected events from start-up, the launcher's showing and hiding, and quitting.
    static inline const QStringList kExpectedEvents = {
        QStringLiteral("Failed to load settings: The file does not exist"),
        QStringLiteral("📝 No saved hotkey found for top-right"),
        QStringLiteral("✅ Set app activation policy to .accessory (background app)"),
        QStringLiteral("✅ Main hotkey registered successfully"),
        QStringLiteral("🚪 LauncherWindow.show() called"),
        QStringLiteral("Hiding launcher window"),
        QStringLiteral("🗑️ Unregistering main app hotkey"),
    };
};

} // namespace

TEST_F(QuietLogEndToEndTest, ANormalRunPrintsOnlyWarnings)
{
    const QString log = firstRunLog(plainEnvironment());
    for (const QString &line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("warning ")) || line.startsWith(QStringLiteral("critical ")))
            << line.toStdString();
    }
    for (const QString &event : kExpectedEvents) {
        EXPECT_FALSE(log.contains(event)) << event.toStdString();
    }
}

TEST_F(QuietLogEndToEndTest, TheDetailedLogRuleShowsTheExpectedEvents)
{
    const QString log = firstRunLog(test::withDetailedLog(plainEnvironment()));
    for (const QString &event : kExpectedEvents) {
        EXPECT_TRUE(log.contains(event)) << event.toStdString() << "\n" << log.toStdString();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("debug com.ostrane.mivolk.WindowHotkeyManager: 📝 No saved hotkey found")));
    EXPECT_TRUE(log.contains(QStringLiteral("info com.ostrane.mivolk.AppDelegate: ✅ Set app activation policy")));
}
