#include "platform/linux/libsecret_secret_store.h"

#include "config/settings_manager.h"
#include "preferences/secrets_note.h"
#include "support/child_test.h"
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/stuck_secret_service.h"
#include "support/temp_home.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QUuid>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

#include <gtest/gtest.h>

#include <memory>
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

// Longest a start may take: a few seconds, where the keyring takes longer to answer.
constexpr qint64 kFewSecondsMs = 10000;
// "At once": a call the quit ended, asked again.
constexpr qint64 kAtOnceMs = 2000;
// The slow keyring starts this long after the first call, longer than a start may take.
constexpr int kSlowKeyringStartMs = 12000;
// Longest the slow keyring takes to answer on a loaded machine.
constexpr int kKeyringAnswersMs = kSlowKeyringStartMs + 30000;

SettingsManager::Locations locationsIn(const test::TempHome &home)
{
    return {home.configHome() + QStringLiteral("/Mivolk"), home.path(QStringLiteral("Documents"))};
}

// In a process on a keyring bus: hands gnome-keyring the login password as a login would (its own interface for
// that, which asks no prompt), unlocking the login keyring, or making one where there is none. Answers whether it
// took it.
bool letTheKeyringTakeSecrets(bool makeOne)
{
    const QString service = QStringLiteral("org.freedesktop.secrets");
    const QString root = QStringLiteral("/org/freedesktop/secrets");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage open = QDBusMessage::createMethodCall(service, root, QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("OpenSession"));
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = bus.call(open);
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2) {
        return false;
    }
    QDBusArgument password;
    password.beginStructure();
    password << qdbus_cast<QDBusObjectPath>(opened.arguments().at(1)) << QByteArray()
             << test::SecretServiceBus::keyringPassword() << QStringLiteral("text/plain");
    password.endStructure();
    const QString internal = QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface");
    QDBusMessage call;
    if (makeOne) {
        // Named "login", it is the one the keyring falls back on as the default.
        call = QDBusMessage::createMethodCall(service, root, internal, QStringLiteral("CreateWithMasterPassword"));
        call << QVariantMap{{QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("login")}};
    } else {
        call = QDBusMessage::createMethodCall(service, root, internal, QStringLiteral("UnlockWithMasterPassword"));
        call << QVariant::fromValue(QDBusObjectPath(root + QStringLiteral("/collection/login")));
    }
    call << QVariant::fromValue(password);
    const QDBusMessage answer = bus.call(call);
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    return answer.type() == QDBusMessage::ReplyMessage;
}

} // namespace

// Run by AServiceThatNeverAnswersHoldsNothingAndTheQuitEndsItsWait in a process of its own on a
// StuckSecretServiceBus.
TEST(LibsecretSecretStoreStuck, DISABLED_HoldsNothingAndTheQuitEndsItsWait)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(test::StuckSecretServiceBus::thisProcessIsOnOne()) << "runs on a StuckSecretServiceBus";
    const QString account = SettingsManager::githubTokenAccount();
    test::LogCapture logs;

    // A call waiting on the service ends when the store's stop is requested, as the application quits; later calls
    // end at once.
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
    EXPECT_EQ(stopped.error(), SecretStoreError::ended);
    EXPECT_TRUE(
        logs.contains(QStringLiteral("read for githubAccessToken ended unanswered: the application is quitting")))
        << logs.joined().toStdString();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(stoppable.storeSecret(account, QStringLiteral("typed")).error(), SecretStoreError::ended);
    EXPECT_LT(timer.elapsed(), kAtOnceMs);

    // Settings over a store on it start at once and wait for the keychain: they say it has not answered, never that
    // none runs, and keep the token that waits in settings.json for it there, also through a later save. The quit
    // ends the wait, and the settings go at once.
    test::TempHome home;
    const SettingsManager::Locations locations = locationsIn(home);
    const QString settingsPath = locations.appDataDirectory + QStringLiteral("/settings.json");
    ASSERT_TRUE(test::writeFile(settingsPath, R"({"githubAccessToken":"ghp_waiting_for_the_keychain"})"));
    std::stop_source appQuit;
    LibsecretSecretStore keychain(appQuit.get_token());
    test::ManualScheduler clock;
    timer.restart();
    auto settings = std::make_unique<SettingsManager>(locations, keychain, clock);
    settings->updateShowMenuBarIcon(false);
    EXPECT_LT(timer.elapsed(), kAtOnceMs);
    // Nothing to wait for but time: the keychain must not be taken for none after the bound it once had (3 s).
    test::runEventsUntil([] { return false; }, 4000);
    EXPECT_EQ(settings->secretKeeping(), SecretKeeping::waiting);
    EXPECT_TRUE(settings->secretCallsWaiting());
    EXPECT_EQ(settings->threadSafeGithubAccessToken(), QStringLiteral("ghp_waiting_for_the_keychain"));
    EXPECT_TRUE(test::readFile(settingsPath).contains("\"ghp_waiting_for_the_keychain\""));
    appQuit.request_stop();
    timer.restart();
    settings.reset();
    EXPECT_LT(timer.elapsed(), kAtOnceMs);
    EXPECT_TRUE(test::readFile(settingsPath).contains("\"ghp_waiting_for_the_keychain\""));
}

TEST(LibsecretSecretStoreStuck, AServiceThatNeverAnswersHoldsNothingAndTheQuitEndsItsWait)
{
    test::StuckSecretServiceBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
    EXPECT_TRUE(test::runChildTest(
        QStringLiteral("LibsecretSecretStoreStuck.DISABLED_HoldsNothingAndTheQuitEndsItsWait"), bus.environment()));
}

// Run by AServiceThatTakesItsNameButNeverAnswersHoldsNothing on a bus whose service answers Ping only.
TEST(LibsecretSecretStoreSilent, DISABLED_SettingsStartAtOnceAndWait)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    test::TempHome home;
    std::stop_source quit;
    LibsecretSecretStore keychain(quit.get_token());
    test::ManualScheduler clock;
    QElapsedTimer timer;
    timer.start();
    auto settings = std::make_unique<SettingsManager>(locationsIn(home), keychain, clock);
    settings->updateGithubAccessToken(QStringLiteral("ghp_typed"));
    EXPECT_LT(timer.elapsed(), kAtOnceMs);
    ASSERT_TRUE(test::runEventsUntil([] { return test::SecretServiceBus::serviceStartedHere(); }, kFewSecondsMs));
    // Nothing to wait for but time: the keychain must not be taken for none while it is silent.
    test::runEventsUntil([] { return false; }, 4000);
    EXPECT_EQ(settings->secretKeeping(), SecretKeeping::waiting);
    EXPECT_EQ(settings->threadSafeGithubAccessToken(), QStringLiteral("ghp_typed"));
    quit.request_stop();
    timer.restart();
    settings.reset();
    EXPECT_LT(timer.elapsed(), kAtOnceMs);
}

TEST(LibsecretSecretStoreSilent, AServiceThatTakesItsNameButNeverAnswersHoldsNothing)
{
    test::SecretServiceBus bus(test::SecretServiceProgram::takesTheNameAndStaysSilent, 0,
                               QStringLiteral(MIVOLK_SILENT_SECRET_SERVICE));
    ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
    EXPECT_TRUE(test::runChildTest(QStringLiteral("LibsecretSecretStoreSilent.DISABLED_SettingsStartAtOnceAndWait"),
                                   bus.environment()));
}

// Run by AKeyringThatStartsSlowlyIsReadWhenItAnswers on a bus whose keyring starts kSlowKeyringStartMs late. The
// keyring holds "ghp_stored" for the token and "sk-stored" for both endpoints M1 and M2.
TEST(LibsecretSecretStoreSlow, DISABLED_SettingsTakeTheSecretsWhenTheKeyringAnswers)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    test::TempHome home;
    const SettingsManager::Locations locations = locationsIn(home);
    const QString settingsPath = locations.appDataDirectory + QStringLiteral("/settings.json");
    // The token waits in the file for the keychain; M1's key is only in the keychain; M2's will be typed.
    ASSERT_TRUE(test::writeFile(settingsPath, R"({"githubAccessToken":"ghp_from_file","modelProviders":[
        {"id":"M1","name":"A","triggerPrefix":"a","endpointURL":"http://127.0.0.1:9/v1"},
        {"id":"M2","name":"B","triggerPrefix":"b","endpointURL":"http://127.0.0.1:9/v2"}]})"));
    std::stop_source quit;
    LibsecretSecretStore keychain(quit.get_token());
    test::ManualScheduler clock;
    QElapsedTimer timer;
    timer.start();
    SettingsManager settings(locations, keychain, clock);
    EXPECT_LT(timer.elapsed(), kAtOnceMs);
    EXPECT_EQ(settings.secretKeeping(), SecretKeeping::waiting);
    MivolkSettings::ModelProviderConfig typed = settings.settings().modelProviders.at(1);
    typed.apiKey = QStringLiteral("sk-typed");
    settings.updateModelProvider(typed);

    const auto keys = [&] {
        QStringList list;
        for (const MivolkSettings::ModelProviderConfig &endpoint : settings.getModelProviders()) {
            list.append(endpoint.apiKey);
        }
        return list;
    };
    ASSERT_TRUE(test::runEventsUntil([&] { return !settings.secretCallsWaiting(); }, kKeyringAnswersMs));
    EXPECT_EQ(settings.secretKeeping(), SecretKeeping::kept);
    // Read late and used from then on; the typed key won over the late read and went over the stored one.
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("sk-stored"), QStringLiteral("sk-typed")}));
    EXPECT_EQ(settings.settings().modelProviders.at(0).apiKey, QStringLiteral("sk-stored"));
    EXPECT_EQ(keychain.readSecret(SettingsManager::apiKeyAccount(QStringLiteral("M2"))).value(),
              QStringLiteral("sk-typed"));
    EXPECT_EQ(keychain.readSecret(SettingsManager::apiKeyAccount(QStringLiteral("M1"))).value(),
              QStringLiteral("sk-stored"));
    // The token that waited in the file is in the keychain now, and the file holds it no more.
    EXPECT_EQ(settings.threadSafeGithubAccessToken(), QStringLiteral("ghp_from_file"));
    EXPECT_EQ(keychain.readSecret(SettingsManager::githubTokenAccount()).value(), QStringLiteral("ghp_from_file"));
    EXPECT_FALSE(test::readFile(settingsPath).contains("ghp_from_file"));
}

TEST(LibsecretSecretStoreSlow, AKeyringThatStartsSlowlyIsReadWhenItAnswers)
{
    test::SecretServiceBus bus(test::SecretServiceProgram::keyring);
    ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
    for (const char *account : {"githubAccessToken", "modelProvider.M1", "modelProvider.M2"}) {
        ASSERT_TRUE(bus.storeSecret(QString::fromLatin1(account), account[0] == 'g' ? "ghp_stored" : "sk-stored"));
    }
    // The child's first call starts it again, slowly.
    bus.stopService();
    ASSERT_TRUE(bus.setStartDelay(kSlowKeyringStartMs));
    EXPECT_TRUE(test::runChildTest(
        QStringLiteral("LibsecretSecretStoreSlow.DISABLED_SettingsTakeTheSecretsWhenTheKeyringAnswers"),
        bus.environment(), 2 * kKeyringAnswersMs));
}

// Run by AStoreTheKeyringRefusesIsNeverShownAsKept on a bus whose keyring is locked (holding "ghp_old" for the token)
// or has no login keyring at all, with a prompter that counts the prompts and cancels each: the typed token is refused
// without a prompt (to unlock the keyring, or to make one) and said so, stays in the record and out of settings.json,
// and is stored once the keyring takes secrets.
TEST(LibsecretSecretStoreRefusing, DISABLED_ATokenTheKeyringRefusesIsStoredOnceItTakesIt)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    const bool noKeyring = qEnvironmentVariable("MIVOLK_TEST_KEYRING") == QLatin1String("none");
    test::TempHome home;
    const SettingsManager::Locations locations = locationsIn(home);
    std::stop_source quit;
    LibsecretSecretStore keychain(quit.get_token());
    test::ManualScheduler clock;
    SettingsManager settings(locations, keychain, clock);
    const QString refused =
        QStringLiteral("The Secret Service refused to keep this (its keyring may be locked); Mivolk holds it while it "
                       "runs and stores it once the keyring takes it, but a quit before then loses it.");
    ASSERT_TRUE(test::runEventsUntil([&] { return !settings.secretCallsWaiting(); }, kKeyringAnswersMs));
    // A locked keyring hides its items: no token found there is no answer.
    EXPECT_EQ(secretsNote(settings.secretKeeping()), noKeyring ? QString() : refused);
    settings.updateGithubAccessToken(QStringLiteral("ghp_typed"));
    ASSERT_TRUE(test::runEventsUntil([&] { return !settings.secretCallsWaiting(); }, kKeyringAnswersMs));
    EXPECT_EQ(secretsNote(settings.secretKeeping()), refused);
    EXPECT_EQ(settings.threadSafeGithubAccessToken(), QStringLiteral("ghp_typed"));
    EXPECT_FALSE(test::readFile(locations.appDataDirectory + QStringLiteral("/settings.json")).contains("ghp_typed"));
    EXPECT_EQ(test::SecretServiceBus::promptsAskedHere(), 0);

    ASSERT_TRUE(letTheKeyringTakeSecrets(noKeyring));
    EXPECT_TRUE(test::runEventsUntil(
        [&] { return secretsNote(settings.secretKeeping()).isEmpty() && !settings.secretCallsWaiting(); },
        kKeyringAnswersMs));
    EXPECT_EQ(keychain.readSecret(SettingsManager::githubTokenAccount()).value(), QStringLiteral("ghp_typed"));
    EXPECT_EQ(settings.threadSafeGithubAccessToken(), QStringLiteral("ghp_typed"));
}

TEST(LibsecretSecretStoreRefusing, AStoreTheKeyringRefusesIsNeverShownAsKept)
{
    for (const char *keyring : {"locked", "none"}) {
        SCOPED_TRACE(keyring);
        test::SecretServiceBus bus(test::SecretServiceProgram::keyring);
        ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
        if (QLatin1String(keyring) == QLatin1String("locked")) {
            // Made and unlocked with its password, then started again without it, as at an automatic login.
            ASSERT_TRUE(bus.storeSecret(SettingsManager::githubTokenAccount(), "ghp_old"));
            bus.stopService();
        }
        ASSERT_TRUE(bus.setKeyringLocked(true));
        ASSERT_TRUE(bus.addPrompter(QStringLiteral(MIVOLK_COUNTING_PROMPTER)));
        QProcessEnvironment environment = bus.environment();
        environment.insert(QStringLiteral("MIVOLK_TEST_KEYRING"), QString::fromLatin1(keyring));
        EXPECT_TRUE(test::runChildTest(
            QStringLiteral("LibsecretSecretStoreRefusing.DISABLED_ATokenTheKeyringRefusesIsStoredOnceItTakesIt"),
            environment, 2 * kKeyringAnswersMs));
    }
}

// Run by AKeyringTheSessionStartsLaterIsReadWhenItsNameAppears on a bus that cannot start a Secret Service: its
// keyring, holding "ghp_stored" for the token, is started by this test once the settings found none.
TEST(LibsecretSecretStoreLater, DISABLED_SettingsReadAndStoreOnceTheKeyringsNameAppears)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    test::TempHome home;
    const SettingsManager::Locations locations = locationsIn(home);
    ASSERT_TRUE(test::writeFile(locations.appDataDirectory + QStringLiteral("/settings.json"), R"({"modelProviders":[
        {"id":"M1","name":"A","triggerPrefix":"a","endpointURL":"http://127.0.0.1:9/v1"}]})"));
    std::stop_source quit;
    LibsecretSecretStore keychain(quit.get_token());
    test::ManualScheduler clock;
    SettingsManager settings(locations, keychain, clock);
    ASSERT_TRUE(
        test::runEventsUntil([&] { return settings.secretKeeping() == SecretKeeping::notKept; }, kFewSecondsMs));
    EXPECT_EQ(settings.threadSafeGithubAccessToken(), QString());
    MivolkSettings::ModelProviderConfig typed = settings.settings().modelProviders.at(0);
    typed.apiKey = QStringLiteral("sk-typed");
    settings.updateModelProvider(typed);
    ASSERT_TRUE(test::runEventsUntil([&] { return !settings.secretCallsWaiting(); }, kFewSecondsMs));

    ASSERT_TRUE(test::SecretServiceBus::startServiceHere());
    EXPECT_TRUE(test::runEventsUntil(
        [&] { return settings.threadSafeGithubAccessToken() == QStringLiteral("ghp_stored"); }, kKeyringAnswersMs));
    ASSERT_TRUE(test::runEventsUntil([&] { return !settings.secretCallsWaiting(); }, kKeyringAnswersMs));
    EXPECT_EQ(settings.secretKeeping(), SecretKeeping::kept);
    EXPECT_EQ(keychain.readSecret(SettingsManager::apiKeyAccount(QStringLiteral("M1"))).value(),
              QStringLiteral("sk-typed"));
}

TEST(LibsecretSecretStoreLater, AKeyringTheSessionStartsLaterIsReadWhenItsNameAppears)
{
    test::SecretServiceBus bus(test::SecretServiceProgram::keyring, 0, {}, test::SecretServiceStart::byTheTest);
    ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
    ASSERT_TRUE(bus.startService());
    // The tool finds no keyring until it has taken its name.
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return bus.storeSecret(SettingsManager::githubTokenAccount(), "ghp_stored", kFewSecondsMs); },
        kKeyringAnswersMs));
    bus.stopService();
    EXPECT_TRUE(test::runChildTest(
        QStringLiteral("LibsecretSecretStoreLater.DISABLED_SettingsReadAndStoreOnceTheKeyringsNameAppears"),
        bus.environment(), 2 * kKeyringAnswersMs));
}

// Run by ALockedKeyringAsksOnceAtStartAndNeverFromAKeystroke on a bus whose login keyring, holding "ghp_stored" for the
// token and "sk-stored" for endpoint M1, was locked while it ran, and whose prompter counts the prompts and cancels
// each.
TEST(LibsecretSecretStoreLocked, DISABLED_TheStartAsksOnceAndNoKeystrokeAsks)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    test::TempHome home;
    const SettingsManager::Locations locations = locationsIn(home);
    const QString settingsPath = locations.appDataDirectory + QStringLiteral("/settings.json");
    ASSERT_TRUE(test::writeFile(settingsPath, R"({"modelProviders":[
        {"id":"M1","name":"A","triggerPrefix":"a","endpointURL":"http://127.0.0.1:9/v1"}]})"));
    const QString token = SettingsManager::githubTokenAccount();
    const auto prompts = [] { return test::SecretServiceBus::promptsAskedHere(); };
    std::stop_source quit;
    LibsecretSecretStore keychain(quit.get_token());
    test::ManualScheduler clock;
    SettingsManager settings(locations, keychain, clock);
    // Its first read finds the token locked and asks once; the key's read, and the reads the watch's first report
    // asks again, do not.
    ASSERT_TRUE(
        test::runEventsUntil([&] { return prompts() >= 1 && !settings.secretCallsWaiting(); }, kKeyringAnswersMs));
    EXPECT_EQ(prompts(), 1);
    EXPECT_EQ(settings.secretKeeping(), SecretKeeping::refused);

    // A token typed key by key, each key a save, and an endpoint removed: each store and delete is refused without a
    // prompt, which would take the keys typed after it.
    const QString typed = QStringLiteral("ghp_typed_whole");
    for (qsizetype length = 1; length <= typed.size(); ++length) {
        settings.updateGithubAccessToken(typed.left(length));
        ASSERT_TRUE(test::runEventsUntil([&] { return !settings.secretCallsWaiting(); }, kKeyringAnswersMs));
    }
    settings.removeModelProvider(QStringLiteral("M1"));
    ASSERT_TRUE(test::runEventsUntil([&] { return !settings.secretCallsWaiting(); }, kKeyringAnswersMs));
    EXPECT_EQ(prompts(), 1);
    EXPECT_EQ(settings.secretKeeping(), SecretKeeping::refused);
    EXPECT_EQ(settings.threadSafeGithubAccessToken(), typed);
    EXPECT_FALSE(test::readFile(settingsPath).contains("ghp_typed"));

    // Unlocked by the person elsewhere: the whole token is stored, the removed endpoint's key deleted.
    ASSERT_TRUE(letTheKeyringTakeSecrets(false));
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return settings.secretKeeping() == SecretKeeping::kept && !settings.secretCallsWaiting(); },
        kKeyringAnswersMs));
    EXPECT_EQ(test::SecretServiceBus::lookUpSecretHere(token), typed.toUtf8());
    EXPECT_EQ(test::SecretServiceBus::lookUpSecretHere(SettingsManager::apiKeyAccount(QStringLiteral("M1"))),
              QByteArray());
    EXPECT_EQ(settings.threadSafeGithubAccessToken(), typed);
    EXPECT_EQ(prompts(), 1);
}

TEST(LibsecretSecretStoreLocked, ALockedKeyringAsksOnceAtStartAndNeverFromAKeystroke)
{
    test::SecretServiceBus bus(test::SecretServiceProgram::keyring);
    ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
    ASSERT_TRUE(bus.storeSecret(SettingsManager::githubTokenAccount(), "ghp_stored"));
    ASSERT_TRUE(bus.storeSecret(SettingsManager::apiKeyAccount(QStringLiteral("M1")), "sk-stored"));
    // Locked while it runs, its items stay known to a search: a read that unlocked what it found would prompt.
    ASSERT_TRUE(bus.lockKeyring());
    ASSERT_TRUE(bus.addPrompter(QStringLiteral(MIVOLK_COUNTING_PROMPTER)));
    EXPECT_TRUE(
        test::runChildTest(QStringLiteral("LibsecretSecretStoreLocked.DISABLED_TheStartAsksOnceAndNoKeystrokeAsks"),
                           bus.environment(), 2 * kKeyringAnswersMs));
}

// Run by AKeyringStartedAgainIsSpokenToAnew on a bus that starts the keyring (unlocked) for the first call after it
// ended.
TEST(LibsecretSecretStoreRestarted, DISABLED_WhatIsTypedAfterEachStartIsKept)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    test::TempHome home;
    std::stop_source quit;
    LibsecretSecretStore keychain(quit.get_token());
    test::ManualScheduler clock;
    SettingsManager settings(locationsIn(home), keychain, clock);
    ASSERT_TRUE(test::runEventsUntil([&] { return !settings.secretCallsWaiting(); }, kKeyringAnswersMs));
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        const QString typed = QStringLiteral("ghp_typed_in_start_%1").arg(start);
        settings.updateGithubAccessToken(typed);
        ASSERT_TRUE(test::runEventsUntil([&] { return !settings.secretCallsWaiting(); }, kKeyringAnswersMs));
        EXPECT_EQ(settings.secretKeeping(), SecretKeeping::kept);
        EXPECT_EQ(test::SecretServiceBus::lookUpSecretHere(SettingsManager::githubTokenAccount()), typed.toUtf8());
        if (start < 3) {
            // Ended: the next store has the bus start it again, with none of the sessions it had.
            test::SecretServiceBus::stopServiceHere();
        }
    }
}

TEST(LibsecretSecretStoreRestarted, AKeyringStartedAgainIsSpokenToAnew)
{
    test::SecretServiceBus bus(test::SecretServiceProgram::keyring);
    ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
    EXPECT_TRUE(
        test::runChildTest(QStringLiteral("LibsecretSecretStoreRestarted.DISABLED_WhatIsTypedAfterEachStartIsKept"),
                           bus.environment(), 2 * kKeyringAnswersMs));
}
