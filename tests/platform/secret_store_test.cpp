#include "platform/linux/libsecret_secret_store.h"

#include "config/settings_manager.h"
#include "support/child_test.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/stuck_secret_service.h"
#include "support/temp_home.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QUuid>

#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

using namespace mivolk;

// Runs against the Secret Service of the test desktop (gnome-keyring on a private session bus).
TEST(LibsecretSecretStore, StoresReadsReplacesAndDeletesASecret)
{
    LibsecretSecretStore store;
    const QString account = QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString other = account + QStringLiteral(".other");

    const auto missing = store.readSecret(account);
    ASSERT_TRUE(missing.has_value()) << qPrintable(secretStoreErrorText(missing.error()));
    EXPECT_FALSE(missing->has_value());

    ASSERT_TRUE(store.storeSecret(account, QStringLiteral("first ünïcode")).has_value());
    ASSERT_TRUE(store.storeSecret(other, QStringLiteral("other")).has_value());
    EXPECT_EQ(store.readSecret(account).value(), QStringLiteral("first ünïcode"));

    ASSERT_TRUE(store.storeSecret(account, QStringLiteral("second")).has_value());
    EXPECT_EQ(store.readSecret(account).value(), QStringLiteral("second"));

    ASSERT_TRUE(store.deleteSecret(account).has_value());
    EXPECT_FALSE(store.readSecret(account).value().has_value());
    EXPECT_TRUE(store.deleteSecret(account).has_value()); // nothing left to delete is no failure
    EXPECT_EQ(store.readSecret(other).value(), QStringLiteral("other"));
    ASSERT_TRUE(store.deleteSecret(other).has_value());
}

namespace {

// Longest a start may wait on the Secret Service: a few seconds, where the bus alone would hold it for 25.
constexpr qint64 kFewSecondsMs = 10000;

} // namespace

// Run by AServiceThatNeverAnswersIsGivenUpWithinSecondsAndNothingIsLost in a process of its own on a
// StuckSecretServiceBus.
TEST(LibsecretSecretStoreStuck, DISABLED_GivesUpWithinSecondsAndLosesNothing)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(test::StuckSecretServiceBus::thisProcessIsOnOne()) << "runs on a StuckSecretServiceBus";
    const QString account = SettingsManager::githubTokenAccount();
    test::LogCapture logs;

    // A call waiting on the service ends when the store's stop is requested, as the application quits; later calls
    // answer at once.
    std::stop_source quit;
    LibsecretSecretStore stoppable(quit.get_token());
    std::thread quitter([&] {
        const QDeadlineTimer deadline(kFewSecondsMs);
        while (!test::StuckSecretServiceBus::serviceStartedHere() && !deadline.hasExpired()) {
            std::this_thread::sleep_for(10ms);
        }
        quit.request_stop();
    });
    const auto stopped = stoppable.readSecret(account);
    quitter.join();
    ASSERT_TRUE(test::StuckSecretServiceBus::serviceStartedHere()) << "the bus never started the service";
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), SecretStoreError::unavailable);
    EXPECT_TRUE(
        logs.contains(QStringLiteral("read for githubAccessToken ended unanswered: the application is quitting")))
        << logs.joined().toStdString();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(stoppable.storeSecret(account, QStringLiteral("typed")).error(), SecretStoreError::unavailable);
    EXPECT_LT(timer.elapsed(), LibsecretSecretStore::kAnswerTimeoutMs);

    // Without a stop, the service is given up within seconds, and answered for at once while it stays silent.
    LibsecretSecretStore store;
    timer.restart();
    const auto read = store.readSecret(account);
    EXPECT_LT(timer.elapsed(), kFewSecondsMs);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), SecretStoreError::unavailable);
    timer.restart();
    EXPECT_EQ(store.storeSecret(account, QStringLiteral("typed")).error(), SecretStoreError::unavailable);
    EXPECT_EQ(store.deleteSecret(account).error(), SecretStoreError::unavailable);
    EXPECT_LT(timer.elapsed(), LibsecretSecretStore::kAnswerTimeoutMs);

    // Settings over a fresh store load within seconds, say that secrets are not kept, and keep the token that waits
    // in settings.json for the keychain there, also through a later save.
    test::TempHome home;
    const SettingsManager::Locations locations{home.configHome() + QStringLiteral("/Mivolk"),
                                               home.path(QStringLiteral("Documents"))};
    const QString settingsPath = locations.appDataDirectory + QStringLiteral("/settings.json");
    ASSERT_TRUE(test::writeFile(settingsPath, R"({"githubAccessToken":"ghp_waiting_for_the_keychain"})"));
    LibsecretSecretStore keychain;
    test::ManualScheduler clock;
    timer.restart();
    SettingsManager settings(locations, keychain, clock);
    EXPECT_LT(timer.elapsed(), kFewSecondsMs);
    EXPECT_FALSE(settings.secretsArePersistent());
    EXPECT_EQ(settings.settings().githubAccessToken, QStringLiteral("ghp_waiting_for_the_keychain"));
    settings.updateShowMenuBarIcon(false);
    EXPECT_TRUE(test::readFile(settingsPath).contains("\"ghp_waiting_for_the_keychain\""));
}

TEST(LibsecretSecretStoreStuck, AServiceThatNeverAnswersIsGivenUpWithinSecondsAndNothingIsLost)
{
    test::StuckSecretServiceBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
    EXPECT_TRUE(test::runChildTest(
        QStringLiteral("LibsecretSecretStoreStuck.DISABLED_GivesUpWithinSecondsAndLosesNothing"), bus.environment()));
}
