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
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QUuid>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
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

// Runs the desktop's own Secret Service tool on the test desktop's keyring; answers what it printed.
QByteArray secretTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(60000));
    return tool.readAll();
}

// The items of a Mivolk account, as the desktop's tool lists them (each "[/path]" and its attributes).
QList<QByteArray> itemsOf(const QString &account)
{
    QList<QByteArray> items;
    for (const QByteArray &line :
         secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("application"),
                     QStringLiteral("com.ostrane.mivolk"), QStringLiteral("account"), account})
             .split('\n')) {
        if (line.startsWith("[/")) {
            items.append(line);
        } else if (!items.isEmpty() && !line.startsWith("secret = ")) {
            items.last() += '\n' + line;
        }
    }
    return items;
}

} // namespace

// A value another program kept as bytes that are not text reads alike over two sessions: it is the item's own, not a
// session's fault, so no more sessions are opened for it, then or at a later read. The item is left as it is, and a
// store replaces it.
TEST(LibsecretSecretStore, BytesThatAreNotTextAreTheItemsOwnOnceTwoSessionsGiveThem)
{
    const QString account = QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray bytes = "\xff\xfe\x80 not text";
    secretTool({QStringLiteral("store"), QStringLiteral("--label=Mivolk"), QStringLiteral("application"),
                QStringLiteral("com.ostrane.mivolk"), QStringLiteral("account"), account},
               bytes);
    LibsecretSecretStore store;
    test::LogCapture logs;
    const auto read = store.readSecret(account);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), SecretStoreError::notText);
    EXPECT_EQ(logs.joined().count(QStringLiteral("asked again over a new session")), 1);
    // Read again (the keyring announced a change), they are known over the first session.
    const auto again = store.readSecret(account);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), SecretStoreError::notText);
    EXPECT_EQ(logs.joined().count(QStringLiteral("asked again over a new session")), 1);
    EXPECT_EQ(secretTool({QStringLiteral("lookup"), QStringLiteral("application"), QStringLiteral("com.ostrane.mivolk"),
                          QStringLiteral("account"), account}),
              bytes);

    ASSERT_TRUE(store.storeSecret(account, QStringLiteral("typed")).has_value());
    EXPECT_EQ(store.readSecret(account).value(), QStringLiteral("typed"));
    EXPECT_EQ(itemsOf(account).size(), 1);
    ASSERT_TRUE(store.deleteSecret(account).has_value());
}

// Mivolk's items are those with its application and the account, whatever other attributes they carry: an item
// written by an earlier version (with the schema's name) or by another program (without it) is read, a store leaves
// one item, which earlier versions (which match on the schema's name too) still find, and a delete removes it.
TEST(LibsecretSecretStore, ItemsAreFoundByApplicationAndAccountAndAStoreLeavesOne)
{
    const QString schemaName = QStringLiteral("com.ostrane.mivolk.Secret");
    const struct {
        const char *writtenBy;
        QStringList attributes;
    } rows[] = {
        {"an earlier version", {QStringLiteral("xdg:schema"), schemaName}},
        {"another program", {}},
    };
    LibsecretSecretStore store;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.writtenBy);
        const QString account = QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        secretTool(QStringList{QStringLiteral("store"), QStringLiteral("--label=Mivolk")} + row.attributes +
                       QStringList{QStringLiteral("application"), QStringLiteral("com.ostrane.mivolk"),
                                   QStringLiteral("account"), account},
                   "stored before");
        ASSERT_EQ(itemsOf(account).size(), 1);
        EXPECT_EQ(store.readSecret(account).value(), QStringLiteral("stored before"));

        ASSERT_TRUE(store.storeSecret(account, QStringLiteral("stored now")).has_value());
        const QList<QByteArray> items = itemsOf(account);
        ASSERT_EQ(items.size(), 1) << items.join("\n").toStdString();
        EXPECT_TRUE(items.first().contains(QByteArray("schema = " + schemaName.toUtf8())))
            << items.first().toStdString();
        EXPECT_EQ(store.readSecret(account).value(), QStringLiteral("stored now"));
        EXPECT_EQ(secretTool({QStringLiteral("lookup"), QStringLiteral("xdg:schema"), schemaName,
                              QStringLiteral("application"), QStringLiteral("com.ostrane.mivolk"),
                              QStringLiteral("account"), account}),
                  QByteArray("stored now"));

        ASSERT_TRUE(store.deleteSecret(account).has_value());
        EXPECT_TRUE(itemsOf(account).isEmpty());
        EXPECT_FALSE(store.readSecret(account).value().has_value());
    }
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

const QString kNoKeyringNote = QStringLiteral(
    "The Secret Service has no keyring to keep this in; Mivolk holds it while it runs and stores it once "
    "a keyring is made, but a quit before then loses it.");
const QString kRefusedNote =
    QStringLiteral("The Secret Service refused to keep this (its keyring may be locked); Mivolk holds it while it "
                   "runs and stores it once the keyring takes it, but a quit before then loses it.");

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

namespace {

// The login keyring's path, and the service's, on a test bus.
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
const QString kServiceRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kLoginKeyring = QStringLiteral("/org/freedesktop/secrets/collection/login");

// In a process on a keyring bus: whether the keyring (the login keyring unless another is named) is locked, asked as
// another program would, without a prompt (none when the keyring does not answer).
std::optional<bool> keyringLocked(QDBusConnection bus, const QString &keyring = kLoginKeyring)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        kSecretService, keyring, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    get.setAutoStartService(false);
    const QDBusMessage answer = bus.call(get);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        return std::nullopt;
    }
    return qvariant_cast<QDBusVariant>(answer.arguments().first()).variant().toBool();
}

// In a process on a keyring bus: another program unlocks the login keyring through the desktop's prompter: the
// Secret Service's Unlock, whose prompt it shows and then goes, as a command-line tool ended may. The person answers
// the prompt later (the prompter answers late); gnome-keyring unlocks then and announces nothing. Answers whether the
// keyring is unlocked once the prompt is answered.
bool unlockThroughThePrompter()
{
    const QString name = QStringLiteral("another program");
    bool asked = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        QDBusMessage unlock = QDBusMessage::createMethodCall(
            kSecretService, kServiceRoot, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Unlock"));
        unlock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLoginKeyring)});
        const QDBusMessage unlocking = bus.call(unlock);
        if (unlocking.type() == QDBusMessage::ReplyMessage && unlocking.arguments().size() == 2) {
            const QString prompt = qdbus_cast<QDBusObjectPath>(unlocking.arguments().at(1)).path();
            asked = bus.call(QDBusMessage::createMethodCall(kSecretService, prompt,
                                                            QStringLiteral("org.freedesktop.Secret.Prompt"),
                                                            QStringLiteral("Prompt"))
                             << QString())
                        .type() == QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(name); // its last handle gone, the connection closes
    return asked &&
           test::runEventsUntil([] { return keyringLocked(QDBusConnection::sessionBus()) == false; }, kFewSecondsMs);
}

// In a process on a keyring bus: the unique name that owns the Secret Service's name (empty when none).
QString secretServiceOwner()
{
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << kSecretService;
    const QDBusMessage answer = QDBusConnection::sessionBus().call(ask);
    return answer.type() == QDBusMessage::ReplyMessage ? answer.arguments().value(0).toString() : QString();
}

// Makes the bus's keyring one that refuses what is stored: "locked" (its login keyring, holding "ghp_old" for the
// token, started again without its password, as at an automatic login), "none" (no keyring at all) or "missing" (a
// default alias naming a keyring that is not there); with a prompter that cancels each prompt until told otherwise.
// The child's environment names which.
QProcessEnvironment refusingKeyring(test::SecretServiceBus &bus, const char *keyring)
{
    if (QLatin1String(keyring) == QLatin1String("locked")) {
        EXPECT_TRUE(bus.storeSecret(SettingsManager::githubTokenAccount(), "ghp_old"));
        bus.stopService();
    } else if (QLatin1String(keyring) == QLatin1String("missing")) {
        EXPECT_TRUE(bus.setDefaultKeyringMissing());
    }
    EXPECT_TRUE(bus.setKeyringLocked(true));
    EXPECT_TRUE(bus.addPrompter(QStringLiteral(MIVOLK_COUNTING_PROMPTER)));
    QProcessEnvironment environment = bus.environment();
    environment.insert(QStringLiteral("MIVOLK_TEST_KEYRING"), QString::fromLatin1(keyring));
    return environment;
}

// In a process on a keyring bus: settings over its keyring, in a home of their own.
// settings.json naming endpoint M1 (with its key in the file, where one is given).
QByteArray endpointM1(const QByteArray &keyInFile = {})
{
    return R"({"modelProviders":[{"id":"M1","name":"A","triggerPrefix":"a","endpointURL":"http://127.0.0.1:9/v1")" +
           (keyInFile.isEmpty() ? QByteArray() : ",\"apiKey\":\"" + keyInFile + '"') + "}]}";
}

struct KeyringSettings {
    // withEndpoint: settings.json names endpoint M1 before the start, so its key is read too.
    explicit KeyringSettings(bool withEndpoint = false) : KeyringSettings(withEndpoint ? endpointM1() : QByteArray()) {}
    // settingsJson: what settings.json holds before the start (no file where empty).
    explicit KeyringSettings(const QByteArray &settingsJson)
        : endpointWritten(settingsJson.isEmpty() || test::writeFile(settingsPath(), settingsJson))
    {
        EXPECT_TRUE(endpointWritten);
    }
    QString settingsPath() const { return locationsIn(home).appDataDirectory + QStringLiteral("/settings.json"); }

    test::TempHome home;
    bool endpointWritten;
    std::stop_source quit;
    LibsecretSecretStore keychain{quit.get_token()};
    test::ManualScheduler clock;
    SettingsManager settings{locationsIn(home), keychain, clock};

    // Waits until every call the settings made has been answered.
    bool answered() const
    {
        return test::runEventsUntil([&] { return !settings.secretCallsWaiting(); }, kKeyringAnswersMs);
    }
};

} // namespace

// Run by AValueLeftIsAskedForOnceAndKeptOnceTheKeyringTakesIt on a bus whose keyring has no keyring to keep secrets
// in ("none": an empty data folder; "missing": a default alias naming a keyring that is not there) or whose login
// keyring is locked ("locked", started without its password), with a prompter that cancels prompts until told to
// answer them with the keyring's password.
TEST(LibsecretSecretStoreAsking, DISABLED_ALeftValueIsAskedForOnce)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    const bool locked = qEnvironmentVariable("MIVOLK_TEST_KEYRING") == QLatin1String("locked");
    const QString token = SettingsManager::githubTokenAccount();
    // The locked keyring holds a token: the start asks once to read it, and is cancelled.
    const int atStart = locked ? 1 : 0;
    const auto prompts = [atStart] { return test::SecretServiceBus::promptsAskedHere() - atStart; };
    KeyringSettings keyring;
    SettingsManager &settings = keyring.settings;
    const auto answered = [&] { return keyring.answered(); };
    ASSERT_TRUE(answered());

    // Typed key by key, each key a save: refused without a prompt, and said which way.
    const QString typed = QStringLiteral("ghp_typed");
    for (qsizetype length = 1; length <= typed.size(); ++length) {
        settings.updateGithubAccessToken(typed.left(length));
        ASSERT_TRUE(answered());
    }
    EXPECT_EQ(prompts(), 0);
    EXPECT_EQ(secretsNote(settings.secretKeeping(token)), locked ? kRefusedNote : kNoKeyringNote);

    // Left: asked once; cancelled, left again, not again.
    settings.secretEntryFinished(token);
    ASSERT_TRUE(answered());
    EXPECT_EQ(prompts(), 1);
    settings.secretEntryFinished(token);
    ASSERT_TRUE(answered());
    EXPECT_EQ(prompts(), 1);
    EXPECT_EQ(secretsNote(settings.secretKeeping(token)), locked ? kRefusedNote : kNoKeyringNote);

    // Another value, left: asked again, and answered with a password: the keyring is unlocked, or made, and keeps it.
    ASSERT_TRUE(test::SecretServiceBus::setPromptAnswerHere("answer " + test::SecretServiceBus::keyringPassword()));
    settings.updateGithubAccessToken(QStringLiteral("ghp_kept"));
    ASSERT_TRUE(answered());
    EXPECT_EQ(prompts(), 1);
    settings.secretEntryFinished(token);
    ASSERT_TRUE(answered());
    EXPECT_EQ(prompts(), 2);
    EXPECT_EQ(test::SecretServiceBus::promptsShownHere(),
              QStringList{locked ? QStringLiteral("Authentication required")
                                 : QStringLiteral("Choose password for new keyring")});
    EXPECT_EQ(test::SecretServiceBus::lookUpSecretHere(token), QByteArray("ghp_kept"));
    EXPECT_EQ(settings.secretKeeping(), SecretKeeping::kept);
    EXPECT_EQ(prompts(), 2);
}

TEST(LibsecretSecretStoreAsking, AValueLeftIsAskedForOnceAndKeptOnceTheKeyringTakesIt)
{
    for (const char *keyring : {"none", "missing", "locked"}) {
        SCOPED_TRACE(keyring);
        test::SecretServiceBus bus(test::SecretServiceProgram::keyring);
        ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
        EXPECT_TRUE(test::runChildTest(QStringLiteral("LibsecretSecretStoreAsking.DISABLED_ALeftValueIsAskedForOnce"),
                                       refusingKeyring(bus, keyring), 2 * kKeyringAnswersMs));
    }
}

// Run by AnUnlockMadeElsewhereIsNoticed on a bus whose login keyring holds "ghp_old", with a prompter that answers
// with the keyring's password, late.
TEST(LibsecretSecretStoreAsking, DISABLED_AHeldTokenIsStoredOnceAnotherProgramUnlocks)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    KeyringSettings keyring;
    SettingsManager &settings = keyring.settings;
    ASSERT_TRUE(keyring.answered());
    ASSERT_EQ(settings.threadSafeGithubAccessToken(), QStringLiteral("ghp_old"));
    // Locked by the person while it runs, then a token typed.
    ASSERT_TRUE(test::SecretServiceBus::lockKeyringHere());
    settings.updateGithubAccessToken(QStringLiteral("ghp_typed"));
    ASSERT_TRUE(keyring.answered());
    ASSERT_EQ(settings.secretKeeping(), SecretKeeping::refused);
    EXPECT_EQ(test::SecretServiceBus::promptsAskedHere(), 0);

    ASSERT_TRUE(unlockThroughThePrompter());
    EXPECT_EQ(test::SecretServiceBus::promptsAskedHere(), 1);
    // Looked for every few seconds: the whole token is stored soon after.
    EXPECT_TRUE(test::runEventsUntil(
        [&] { return settings.secretKeeping() == SecretKeeping::kept && !settings.secretCallsWaiting(); },
        kFewSecondsMs));
    EXPECT_EQ(test::SecretServiceBus::lookUpSecretHere(SettingsManager::githubTokenAccount()), QByteArray("ghp_typed"));
    EXPECT_EQ(test::SecretServiceBus::promptsAskedHere(), 1);
}

TEST(LibsecretSecretStoreAsking, AnUnlockMadeElsewhereIsNoticed)
{
    test::SecretServiceBus bus(test::SecretServiceProgram::keyring);
    ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
    ASSERT_TRUE(bus.storeSecret(SettingsManager::githubTokenAccount(), "ghp_old"));
    ASSERT_TRUE(bus.addPrompter(QStringLiteral(MIVOLK_COUNTING_PROMPTER)));
    ASSERT_TRUE(bus.setPromptAnswer("answer-late " + test::SecretServiceBus::keyringPassword()));
    EXPECT_TRUE(test::runChildTest(
        QStringLiteral("LibsecretSecretStoreAsking.DISABLED_AHeldTokenIsStoredOnceAnotherProgramUnlocks"),
        bus.environment(), 2 * kKeyringAnswersMs));
}

// Run by AnErasedTokenIsARemovalHeldAndAskedFor on a bus whose login keyring holds "ghp_stored" for the token, with a
// prompter that cancels until told to answer.
TEST(LibsecretSecretStoreAsking, DISABLED_AnErasedTokenIsARemovalHeld)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    const QString token = SettingsManager::githubTokenAccount();
    KeyringSettings keyring;
    SettingsManager &settings = keyring.settings;
    const auto answered = [&] { return keyring.answered(); };
    ASSERT_TRUE(answered());
    ASSERT_EQ(settings.threadSafeGithubAccessToken(), QStringLiteral("ghp_stored"));

    // Locked by the person, then the token erased: what Mivolk holds is the removal, and it says so.
    ASSERT_TRUE(test::SecretServiceBus::lockKeyringHere());
    settings.updateGithubAccessToken(QString());
    ASSERT_TRUE(answered());
    EXPECT_EQ(secretsNote(settings.secretKeeping(token)),
              QStringLiteral("The Secret Service refused to remove this (its keyring may be locked); Mivolk holds the "
                             "removal while it runs and makes it once the keyring takes it, but a quit before then "
                             "leaves the stored value in the keyring."));
    EXPECT_EQ(test::SecretServiceBus::promptsAskedHere(), 0);

    // Left: the keyring is asked to unlock, and the item goes.
    ASSERT_TRUE(test::SecretServiceBus::setPromptAnswerHere("answer " + test::SecretServiceBus::keyringPassword()));
    settings.secretEntryFinished(token);
    ASSERT_TRUE(answered());
    EXPECT_EQ(test::SecretServiceBus::promptsAskedHere(), 1);
    EXPECT_EQ(test::SecretServiceBus::lookUpSecretHere(token), QByteArray());
    EXPECT_EQ(secretsNote(settings.secretKeeping(token)), QString());
}

TEST(LibsecretSecretStoreAsking, AnErasedTokenIsARemovalHeldAndAskedFor)
{
    test::SecretServiceBus bus(test::SecretServiceProgram::keyring);
    ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
    ASSERT_TRUE(bus.storeSecret(SettingsManager::githubTokenAccount(), "ghp_stored"));
    ASSERT_TRUE(bus.addPrompter(QStringLiteral(MIVOLK_COUNTING_PROMPTER)));
    EXPECT_TRUE(test::runChildTest(QStringLiteral("LibsecretSecretStoreAsking.DISABLED_AnErasedTokenIsARemovalHeld"),
                                   bus.environment(), 2 * kKeyringAnswersMs));
}

// Run by AQuitWhileThePromptShowsLeavesTheKeyringRunning on a bus whose login keyring, holding "ghp_stored" for the
// token, was locked while it ran, with a prompter that shows each prompt and never answers it.
TEST(LibsecretSecretStoreLocked, DISABLED_TheQuitEndsTheWaitForAShownPromptAndNothingElse)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    const QString owner = secretServiceOwner();
    ASSERT_FALSE(owner.isEmpty());
    test::TempHome home;
    std::stop_source quit;
    LibsecretSecretStore keychain(quit.get_token());
    test::ManualScheduler clock;
    auto settings = std::make_unique<SettingsManager>(locationsIn(home), keychain, clock);
    // The start's one unlock shows, and waits for the person.
    ASSERT_TRUE(
        test::runEventsUntil([] { return !test::SecretServiceBus::promptsShownHere().isEmpty(); }, kKeyringAnswersMs));
    QElapsedTimer timer;
    timer.start();
    quit.request_stop();
    settings.reset();
    EXPECT_LT(timer.elapsed(), kAtOnceMs);

    // The keyring that showed it answers another program still: one that ended would be started anew by the bus.
    EXPECT_EQ(keyringLocked(QDBusConnection::sessionBus()), true);
    EXPECT_EQ(secretServiceOwner(), owner);
}

TEST(LibsecretSecretStoreLocked, AQuitWhileThePromptShowsLeavesTheKeyringRunning)
{
    test::SecretServiceBus bus(test::SecretServiceProgram::keyring);
    ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
    ASSERT_TRUE(bus.storeSecret(SettingsManager::githubTokenAccount(), "ghp_stored"));
    ASSERT_TRUE(bus.lockKeyring());
    ASSERT_TRUE(bus.addPrompter(QStringLiteral(MIVOLK_COUNTING_PROMPTER)));
    ASSERT_TRUE(bus.setPromptAnswer("hold"));
    EXPECT_TRUE(test::runChildTest(
        QStringLiteral("LibsecretSecretStoreLocked.DISABLED_TheQuitEndsTheWaitForAShownPromptAndNothingElse"),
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
    EXPECT_EQ(secretsNote(settings.secretKeeping()), noKeyring ? kNoKeyringNote : refused);
    EXPECT_EQ(settings.threadSafeGithubAccessToken(), QStringLiteral("ghp_typed"));
    EXPECT_FALSE(test::readFile(locations.appDataDirectory + QStringLiteral("/settings.json")).contains("ghp_typed"));
    // Only the start's read of the token the locked keyring holds asked (and was cancelled).
    EXPECT_EQ(test::SecretServiceBus::promptsAskedHere(), noKeyring ? 0 : 1);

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
        EXPECT_TRUE(test::runChildTest(
            QStringLiteral("LibsecretSecretStoreRefusing.DISABLED_ATokenTheKeyringRefusesIsStoredOnceItTakesIt"),
            refusingKeyring(bus, keyring), 2 * kKeyringAnswersMs));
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

// Run by ALockedKeyringAsksOnceAtStartAndNeverFromAKeystroke on a bus whose login keyring, holding the token and M1's
// key, is locked (lockedKeyringHoldingSecrets), and whose prompter counts the prompts and cancels each.
TEST(LibsecretSecretStoreLocked, DISABLED_TheStartAsksOnceAndNoKeystrokeAsks)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    const QString token = SettingsManager::githubTokenAccount();
    const auto prompts = [] { return test::SecretServiceBus::promptsAskedHere(); };
    KeyringSettings keyring(true);
    SettingsManager &settings = keyring.settings;
    const QString settingsPath = keyring.settingsPath();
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

namespace {

// Has the bus's login keyring hold "ghp_stored" for the token and "sk-stored" for endpoint M1, as earlier versions
// wrote them, and be locked "while running" (by the person) or "from its file" (started again without its password,
// as after a login that does not unlock it, where gnome-keyring cannot match the schema's name), with the counting
// prompter.
bool lockedKeyringHoldingSecrets(test::SecretServiceBus &bus, const char *locked)
{
    if (!bus.storeSecret(SettingsManager::githubTokenAccount(), "ghp_stored") ||
        !bus.storeSecret(SettingsManager::apiKeyAccount(QStringLiteral("M1")), "sk-stored")) {
        return false;
    }
    if (QLatin1String(locked) == QLatin1String("while running")) {
        if (!bus.lockKeyring()) {
            return false;
        }
    } else {
        bus.stopService();
        if (!bus.setKeyringLocked(true)) {
            return false;
        }
    }
    return bus.addPrompter(QStringLiteral(MIVOLK_COUNTING_PROMPTER));
}

} // namespace

TEST(LibsecretSecretStoreLocked, ALockedKeyringAsksOnceAtStartAndNeverFromAKeystroke)
{
    for (const char *locked : {"while running", "from its file"}) {
        SCOPED_TRACE(locked);
        test::SecretServiceBus bus(test::SecretServiceProgram::keyring);
        ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
        ASSERT_TRUE(lockedKeyringHoldingSecrets(bus, locked));
        EXPECT_TRUE(
            test::runChildTest(QStringLiteral("LibsecretSecretStoreLocked.DISABLED_TheStartAsksOnceAndNoKeystrokeAsks"),
                               bus.environment(), 2 * kKeyringAnswersMs));
    }
}

// Run by ALockedKeyringIsReadOnceItsStartPromptIsAnswered on a bus whose login keyring, holding the token and M1's
// key, is locked (lockedKeyringHoldingSecrets), with a prompter that answers with the keyring's password.
TEST(LibsecretSecretStoreLocked, DISABLED_TheStartsPromptAnsweredReadsEverySecret)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    const auto prompts = [] { return test::SecretServiceBus::promptsAskedHere(); };
    KeyringSettings keyring(true);
    SettingsManager &settings = keyring.settings;
    ASSERT_TRUE(
        test::runEventsUntil([&] { return prompts() >= 1 && !settings.secretCallsWaiting(); }, kKeyringAnswersMs));
    EXPECT_EQ(test::SecretServiceBus::promptsShownHere(), QStringList{QStringLiteral("Authentication required")});
    EXPECT_EQ(settings.threadSafeGithubAccessToken(), QStringLiteral("ghp_stored"));
    EXPECT_EQ(settings.settings().modelProviders.at(0).apiKey, QStringLiteral("sk-stored"));
    EXPECT_EQ(settings.secretKeeping(), SecretKeeping::kept);
    // Nothing more is asked: the reads the watch's reports make again ask no prompt.
    EXPECT_FALSE(test::runEventsUntil([&] { return prompts() > 1; }, kAtOnceMs));
}

TEST(LibsecretSecretStoreLocked, ALockedKeyringIsReadOnceItsStartPromptIsAnswered)
{
    for (const char *locked : {"while running", "from its file"}) {
        SCOPED_TRACE(locked);
        test::SecretServiceBus bus(test::SecretServiceProgram::keyring);
        ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
        ASSERT_TRUE(lockedKeyringHoldingSecrets(bus, locked));
        ASSERT_TRUE(bus.setPromptAnswer("answer " + test::SecretServiceBus::keyringPassword()));
        EXPECT_TRUE(test::runChildTest(
            QStringLiteral("LibsecretSecretStoreLocked.DISABLED_TheStartsPromptAnsweredReadsEverySecret"),
            bus.environment(), 2 * kKeyringAnswersMs));
    }
}

// Run by AnUnlockMadeElsewhereWhileThePromptShowsIsTaken on a bus whose login keyring was locked while it ran, with a
// prompter that shows each prompt and holds it unanswered. MIVOLK_TEST_ASKED says when Mivolk asks: "start", its
// start's read of the token ("ghp_stored"), or "left", a token typed, then the field left. While that prompt shows,
// the keyring is unlocked elsewhere with the login password (gnome-keyring holds another program's prompt until this
// one is answered).
TEST(LibsecretSecretStoreAsking, DISABLED_AnUnlockMadeElsewhereEndsTheWaitForThePrompt)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    const bool atStart = qEnvironmentVariable("MIVOLK_TEST_ASKED") == QLatin1String("start");
    const QString owner = secretServiceOwner();
    const QString token = SettingsManager::githubTokenAccount();
    const auto shown = [] { return test::SecretServiceBus::promptsShownHere().size(); };
    KeyringSettings keyring;
    SettingsManager &settings = keyring.settings;
    QString expected = QStringLiteral("ghp_stored");
    if (!atStart) {
        ASSERT_TRUE(keyring.answered());
        expected = QStringLiteral("ghp_typed");
        settings.updateGithubAccessToken(expected);
        ASSERT_TRUE(keyring.answered());
        ASSERT_EQ(settings.secretKeeping(), SecretKeeping::refused);
        settings.secretEntryFinished(token);
    }
    ASSERT_TRUE(test::runEventsUntil([&] { return shown() == 1; }, kKeyringAnswersMs));

    ASSERT_TRUE(letTheKeyringTakeSecrets(false));
    // Taken though Mivolk's own prompt still waits for the person: read, or stored, within a few seconds.
    EXPECT_TRUE(test::runEventsUntil(
        [&] {
            return settings.threadSafeGithubAccessToken() == expected &&
                   settings.secretKeeping() == SecretKeeping::kept && !settings.secretCallsWaiting();
        },
        kFewSecondsMs));
    EXPECT_EQ(test::SecretServiceBus::lookUpSecretHere(token), expected.toUtf8());
    // That prompt was never dismissed, which would have ended the keyring, and nothing more was asked.
    EXPECT_EQ(secretServiceOwner(), owner);
    EXPECT_FALSE(test::runEventsUntil([&] { return test::SecretServiceBus::promptsAskedHere() > 1; }, kAtOnceMs));
}

TEST(LibsecretSecretStoreAsking, AnUnlockMadeElsewhereWhileThePromptShowsIsTaken)
{
    for (const char *asked : {"start", "left"}) {
        SCOPED_TRACE(asked);
        test::SecretServiceBus bus(test::SecretServiceProgram::keyring);
        ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
        if (QLatin1String(asked) == QLatin1String("start")) {
            ASSERT_TRUE(bus.storeSecret(SettingsManager::githubTokenAccount(), "ghp_stored"));
        }
        ASSERT_TRUE(bus.lockKeyring());
        ASSERT_TRUE(bus.addPrompter(QStringLiteral(MIVOLK_COUNTING_PROMPTER)));
        ASSERT_TRUE(bus.setPromptAnswer("hold"));
        QProcessEnvironment environment = bus.environment();
        environment.insert(QStringLiteral("MIVOLK_TEST_ASKED"), QString::fromLatin1(asked));
        EXPECT_TRUE(test::runChildTest(
            QStringLiteral("LibsecretSecretStoreAsking.DISABLED_AnUnlockMadeElsewhereEndsTheWaitForThePrompt"),
            environment, 2 * kKeyringAnswersMs));
    }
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

namespace {

// The keyring's own dialogs, as a person at the test's X server sees them.
const QString kAccessRequest = QStringLiteral("Access Request");
const QString kUnlockDatabase = QStringLiteral("Unlock Database - KeePassXC");
const QString kWalletDialog = QStringLiteral("KDE Wallet Service");

bool walletCanSpeak()
{
    // The wallet's Secret Service sessions are encrypted by a QCA plugin that the wallet's package does not bring.
    return QFileInfo::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/qca-qt5/crypto/libqca-ossl.so"));
}

// The wallet's secret of the account, as the desktop's tool reads it from a process on the bus. kwalletd5 gets the
// keys of about one session in a hundred wrong, and the tool then reads none: a secret other than the one expected is
// read again, each time over a session of its own, a few times.
QByteArray walletSecretHere(const QString &account, const QByteArray &expected)
{
    QByteArray secret;
    for (int tries = 0; tries < 4 && (secret = test::SecretServiceBus::lookUpSecretHere(account)) != expected;
         ++tries) {
    }
    return secret;
}

const QString kAsksEachChangeNote =
    QStringLiteral("The Secret Service asks to confirm each change; Mivolk holds this while it runs and hands it over "
                   "once you leave the field, but a quit before then loses it.");

// The X windows shown now whose name holds name.
QStringList visibleWindows(const QString &name)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

void xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(10000);
}

// Brings the window forward and types into it as a person would: text, then the key.
void typeInto(const QString &window, const QString &text, const QString &key)
{
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    if (!text.isEmpty()) {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text});
    }
    xdotool({QStringLiteral("key"), key});
}

// A person at the test's X server who answers the keyrings' own dialogs as they show, each counted as it shows (the
// call that showed it waits for it): KeePassXC's Access Request allowed, its Unlock Database dialog cancelled or
// answered with the database's password, the wallet's password dialog answered.
class PersonAtTheScreen {
public:
    explicit PersonAtTheScreen(bool unlocks)
        : m_unlocks(unlocks), m_thread([this](const std::stop_token &stop) { run(stop); })
    {
    }
    int accessRequests() const { return m_accessRequests; }
    int unlockDialogs() const { return m_unlockDialogs; }
    int walletDialogs() const { return m_walletDialogs; }

    // Unlocks the locked database in KeePassXC's own window (its password typed there); answers whether it showed.
    static bool unlockInItsWindow()
    {
        // xdotool reads the name as a pattern: the brackets are escaped.
        const QStringList windows = visibleWindows(QStringLiteral("\\[Locked\\] - KeePassXC"));
        if (windows.isEmpty()) {
            return false;
        }
        typeInto(windows.first(), QString::fromUtf8(test::SecretServiceBus::fixturePassword()),
                 QStringLiteral("Return"));
        return true;
    }

private:
    void run(const std::stop_token &stop)
    {
        while (!stop.stop_requested()) {
            if (!answer(kAccessRequest, m_accessRequests, QString(), QStringLiteral("Return")) &&
                !answer(kUnlockDatabase, m_unlockDialogs,
                        m_unlocks ? QString::fromUtf8(test::SecretServiceBus::fixturePassword()) : QString(),
                        m_unlocks ? QStringLiteral("Return") : QStringLiteral("Escape")) &&
                !answer(kWalletDialog, m_walletDialogs, QString::fromUtf8(test::SecretServiceBus::fixturePassword()),
                        QStringLiteral("Return"))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100)); // looked for again
            }
        }
    }
    // Answers the dialog whose name holds name if one shows, counted, and waits until it has gone.
    static bool answer(const QString &name, std::atomic_int &count, const QString &text, const QString &key)
    {
        const QStringList shown = visibleWindows(name);
        if (shown.isEmpty()) {
            return false;
        }
        ++count;
        typeInto(shown.first(), text, key);
        const QDeadlineTimer deadline(kFewSecondsMs);
        while (visibleWindows(name).contains(shown.first()) && !deadline.hasExpired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    const bool m_unlocks;
    std::atomic_int m_accessRequests = 0;
    std::atomic_int m_unlockDialogs = 0;
    std::atomic_int m_walletDialogs = 0;
    std::jthread m_thread; // last: it starts once the members it uses are made
};

// The passwords of the entries in the database's exposed group, as KeePassXC's own tool reads its file (KeePassXC
// writes it after each change), sorted.
QStringList exposedEntries(const QString &database)
{
    QProcess tool;
    tool.start(QStringLiteral("keepassxc-cli"),
               {QStringLiteral("export"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("csv"), database});
    tool.write(test::SecretServiceBus::fixturePassword() + '\n');
    tool.closeWriteChannel();
    tool.waitForFinished(30000);
    QStringList passwords;
    for (const QString &line : QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        // "Group","Title","Username","Password",...
        const QStringList fields = line.mid(1, line.size() - 2).split(QStringLiteral("\",\""));
        if (fields.size() > 3 && fields.at(0) == QStringLiteral("Passwords/Mivolk")) {
            passwords.append(fields.at(3));
        }
    }
    passwords.sort();
    return passwords;
}

// Waits until the database file holds these entries in its exposed group.
::testing::AssertionResult databaseHolds(const QString &database, const QStringList &passwords)
{
    QStringList found;
    const QDeadlineTimer deadline(kFewSecondsMs);
    while ((found = exposedEntries(database)) != passwords && !deadline.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (found == passwords) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the database holds: " << found.join(u',').toStdString();
}

// Locks KeePassXC's database through its Secret Service, as Ctrl+L in its window does; answers whether it reads
// locked.
bool lockKeePassXc(const test::SecretServiceBus &bus)
{
    const QString name = QStringLiteral("lock-keepassxc");
    bool locked = false;
    {
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
        const QString collection = kServiceRoot + QStringLiteral("/collection/db");
        QDBusMessage lock = QDBusMessage::createMethodCall(
            kSecretService, kServiceRoot, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        lock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)});
        const QDBusMessage answer = connection.call(lock);
        // KeePassXC answers with a prompt that locks once it is run; it shows nothing.
        if (answer.type() == QDBusMessage::ReplyMessage && answer.arguments().size() == 2) {
            const QString prompt = qdbus_cast<QDBusObjectPath>(answer.arguments().at(1)).path();
            if (prompt != QStringLiteral("/")) {
                QDBusMessage run = QDBusMessage::createMethodCall(
                    kSecretService, prompt, QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Prompt"));
                run << QString();
                connection.call(run);
            }
        }
        locked = test::runEventsUntil([&] { return keyringLocked(connection, collection) == true; }, kFewSecondsMs);
    }
    QDBusConnection::disconnectFromBus(name);
    return locked;
}

// A bus whose KeePassXC, its database open, holds the token "ghp_before" and M1's key "sk-before", stored by the
// desktop's tool as another program would have (KeePassXC stores for it without a window).
std::unique_ptr<test::SecretServiceBus> keePassXcHoldingTwo()
{
    auto bus = std::make_unique<test::SecretServiceBus>(test::SecretServiceProgram::keePassXc, 0,
                                                        QStringLiteral(MIVOLK_SECRET_SERVICE_FIXTURES));
    EXPECT_FALSE(bus->address().isEmpty()) << "no private bus: " << bus->why().toStdString();
    // KeePassXC takes the service's name before its database is open: a store before then would ask to make one.
    const QString name = QStringLiteral("keepassxc-started");
    {
        QDBusConnection connection = QDBusConnection::connectToBus(bus->address(), name);
        EXPECT_TRUE(test::runEventsUntil(
            [&] {
                QDBusMessage alias = QDBusMessage::createMethodCall(kSecretService, kServiceRoot,
                                                                    QStringLiteral("org.freedesktop.Secret.Service"),
                                                                    QStringLiteral("ReadAlias"));
                alias << QStringLiteral("default");
                const QDBusMessage answer = connection.call(alias);
                return answer.type() == QDBusMessage::ReplyMessage &&
                       qdbus_cast<QDBusObjectPath>(answer.arguments().value(0)).path() != QStringLiteral("/");
            },
            kKeyringAnswersMs));
    }
    QDBusConnection::disconnectFromBus(name);
    EXPECT_TRUE(bus->storeSecret(SettingsManager::githubTokenAccount(), "ghp_before"));
    EXPECT_TRUE(bus->storeSecret(SettingsManager::apiKeyAccount(QStringLiteral("M1")), "sk-before"));
    return bus;
}

void typeToken(SettingsManager &settings, const QString &value, const std::function<bool()> &answered)
{
    for (qsizetype length = 1; length <= value.size(); ++length) {
        settings.updateGithubAccessToken(value.left(length));
        ASSERT_TRUE(answered());
    }
}

// A child on a KeePassXC or wallet bus: the step it was started for, the person at the screen, and settings that name
// endpoint M1.
struct ScreenKeyringChild {
    explicit ScreenKeyringChild(bool unlocks = true) : person(unlocks) {}
    bool answered() const { return keyring.answered(); }
    // M1's key set to value, and left.
    void leaveKey(const QString &value)
    {
        MivolkSettings::ModelProviderConfig endpoint = settings.getModelProviders().at(0);
        endpoint.apiKey = value;
        settings.updateModelProvider(endpoint);
        settings.secretEntryFinished(m1);
    }

    const QString step = qEnvironmentVariable("MIVOLK_TEST_STEP");
    const QString token = SettingsManager::githubTokenAccount();
    const QString m1 = SettingsManager::apiKeyAccount(QStringLiteral("M1"));
    PersonAtTheScreen person;
    KeyringSettings keyring{/*withEndpoint=*/true};
    SettingsManager &settings = keyring.settings;
};

} // namespace

// Run by AnOpenKeePassXcKeepsWhatIsTypedAndReadsItAfterARestart on a keePassXcHoldingTwo bus: "first" reads both,
// edits both and clears the token, "again" is the start after it.
TEST(LibsecretSecretStoreKeePassXc, DISABLED_AnOpenDatabaseTakesEachFinishedChange)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    ScreenKeyringChild child;
    SettingsManager &settings = child.settings;
    const auto answered = [&] { return child.answered(); };
    ASSERT_TRUE(answered());
    // KeePassXC holds each item locked for a process it has not allowed: the start's one Access Request covers both.
    EXPECT_EQ(child.person.accessRequests(), 1);
    EXPECT_EQ(settings.secretKeeping(), SecretKeeping::kept);
    if (child.step == QLatin1String("again")) {
        EXPECT_EQ(settings.threadSafeGithubAccessToken(), QString());
        EXPECT_EQ(settings.getModelProviders().at(0).apiKey, QStringLiteral("sk-typed"));
        EXPECT_EQ(child.person.unlockDialogs(), 0);
        return;
    }
    EXPECT_EQ(settings.threadSafeGithubAccessToken(), QStringLiteral("ghp_before"));
    EXPECT_EQ(settings.getModelProviders().at(0).apiKey, QStringLiteral("sk-before"));

    // Typed key by key: KeePassXC asks to confirm each store, which no keystroke asks; held, and never told as a
    // locked keyring.
    typeToken(settings, QStringLiteral("ghp_typed"), answered);
    EXPECT_EQ(secretsNote(settings.secretKeeping(child.token)), kAsksEachChangeNote);
    // Left: stored.
    settings.secretEntryFinished(child.token);
    ASSERT_TRUE(answered());
    EXPECT_EQ(secretsNote(settings.secretKeeping(child.token)), QString());

    // The key edited and left, then the token cleared and left.
    child.leaveKey(QStringLiteral("sk-typed"));
    ASSERT_TRUE(answered());
    settings.updateGithubAccessToken(QString());
    ASSERT_TRUE(answered());
    EXPECT_EQ(secretsNote(settings.secretKeeping(child.token)), kAsksEachChangeNote);
    settings.secretEntryFinished(child.token);
    ASSERT_TRUE(answered());
    EXPECT_EQ(settings.secretKeeping(), SecretKeeping::kept);
    EXPECT_EQ(secretsNote(settings.secretKeeping(child.m1)), QString());
    EXPECT_EQ(secretsNote(settings.secretKeeping(child.token)), QString());
    EXPECT_EQ(child.person.accessRequests(), 1);
    EXPECT_EQ(child.person.unlockDialogs(), 0);
}

TEST(LibsecretSecretStoreKeePassXc, AnOpenKeePassXcKeepsWhatIsTypedAndReadsItAfterARestart)
{
    const auto bus = keePassXcHoldingTwo();
    QProcessEnvironment environment = bus->environment();
    environment.insert(QStringLiteral("MIVOLK_TEST_STEP"), QStringLiteral("first"));
    const QString test = QStringLiteral("LibsecretSecretStoreKeePassXc.DISABLED_AnOpenDatabaseTakesEachFinishedChange");
    ASSERT_TRUE(test::runChildTest(test, environment, 2 * kKeyringAnswersMs));
    // One entry: the key as edited; the token's item removed.
    EXPECT_TRUE(databaseHolds(bus->keePassXcDatabase(), {QStringLiteral("sk-typed")}));
    environment.insert(QStringLiteral("MIVOLK_TEST_STEP"), QStringLiteral("again"));
    EXPECT_TRUE(test::runChildTest(test, environment, 2 * kKeyringAnswersMs));
}

// Run by ALockedKeePassXcAsksOnceAtTheStart on a keePassXcHoldingTwo bus whose database is locked: "cancel" cancels
// every Unlock Database dialog, types a token and leaves it, then unlocks the database in KeePassXC's own window;
// "answer" answers the start's dialog.
TEST(LibsecretSecretStoreKeePassXc, DISABLED_ALockedDatabaseShowsOneDialogAtTheStart)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    const bool answers = qEnvironmentVariable("MIVOLK_TEST_STEP") == QLatin1String("answer");
    ScreenKeyringChild child(/*unlocks=*/answers);
    const QString &token = child.token;
    PersonAtTheScreen &person = child.person;
    SettingsManager &settings = child.settings;
    const auto answered = [&] { return child.answered(); };
    ASSERT_TRUE(answered());
    EXPECT_EQ(person.unlockDialogs(), 1);
    if (answers) {
        // Answered: the items are allowed in the one Access Request that follows, and both read.
        EXPECT_EQ(person.accessRequests(), 1);
        EXPECT_EQ(settings.secretKeeping(), SecretKeeping::kept);
        EXPECT_EQ(settings.threadSafeGithubAccessToken(), QStringLiteral("ghp_typed"));
        EXPECT_EQ(settings.getModelProviders().at(0).apiKey, QStringLiteral("sk-before"));
        return;
    }
    // Cancelled: both reads refused, said so, and nothing asks again from a keystroke.
    EXPECT_EQ(settings.secretKeeping(), SecretKeeping::refused);
    typeToken(settings, QStringLiteral("ghp_typed"), answered);
    EXPECT_EQ(secretsNote(settings.secretKeeping(token)), kRefusedNote);
    EXPECT_EQ(person.unlockDialogs(), 1);
    // Left: the keyring is asked once for the finished value; cancelled again.
    settings.secretEntryFinished(token);
    ASSERT_TRUE(answered());
    EXPECT_EQ(person.unlockDialogs(), 2);
    EXPECT_EQ(secretsNote(settings.secretKeeping(token)), kRefusedNote);

    // Unlocked in KeePassXC's own window: noticed, the held token stored (its confirmation run), and the key read
    // once its Access Request is allowed.
    ASSERT_TRUE(PersonAtTheScreen::unlockInItsWindow());
    EXPECT_TRUE(test::runEventsUntil(
        [&] {
            return settings.secretKeeping() == SecretKeeping::kept && !settings.secretCallsWaiting() &&
                   settings.getModelProviders().at(0).apiKey == QStringLiteral("sk-before");
        },
        kKeyringAnswersMs));
    EXPECT_EQ(settings.threadSafeGithubAccessToken(), QStringLiteral("ghp_typed"));
    EXPECT_EQ(person.accessRequests(), 1);
    EXPECT_EQ(person.unlockDialogs(), 2);
}

TEST(LibsecretSecretStoreKeePassXc, ALockedKeePassXcAsksOnceAtTheStart)
{
    const auto bus = keePassXcHoldingTwo();
    const QString test =
        QStringLiteral("LibsecretSecretStoreKeePassXc.DISABLED_ALockedDatabaseShowsOneDialogAtTheStart");
    for (const char *step : {"cancel", "answer"}) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(lockKeePassXc(*bus));
        QProcessEnvironment environment = bus->environment();
        environment.insert(QStringLiteral("MIVOLK_TEST_STEP"), QString::fromLatin1(step));
        EXPECT_TRUE(test::runChildTest(test, environment, 3 * kKeyringAnswersMs));
        EXPECT_TRUE(
            databaseHolds(bus->keePassXcDatabase(), {QStringLiteral("ghp_typed"), QStringLiteral("sk-before")}));
    }
}

// Run by TheWalletKeepsEditsAndClearsAndReadsThemAfterARestart on a bus whose wallet is closed: "first" types the
// token and M1's key, edits the token and clears the key, each left; "again" is the start after it.
TEST(LibsecretSecretStoreWallet, DISABLED_TheWalletTakesEachChange)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    ScreenKeyringChild child;
    SettingsManager &settings = child.settings;
    const auto answered = [&] { return child.answered(); };
    ASSERT_TRUE(answered());
    if (child.step == QLatin1String("again")) {
        EXPECT_EQ(settings.secretKeeping(), SecretKeeping::kept);
        EXPECT_EQ(settings.threadSafeGithubAccessToken(), QStringLiteral("ghp_edited"));
        EXPECT_EQ(settings.getModelProviders().at(0).apiKey, QString());
        EXPECT_EQ(child.person.walletDialogs(), 0); // open since the first
        return;
    }
    // Closed: refused while typed, opened by its one password dialog once the token is left.
    typeToken(settings, QStringLiteral("ghp_typed"), answered);
    EXPECT_EQ(child.person.walletDialogs(), 0);
    settings.secretEntryFinished(child.token);
    ASSERT_TRUE(answered());
    EXPECT_EQ(child.person.walletDialogs(), 1);
    child.leaveKey(QStringLiteral("sk-typed"));
    ASSERT_TRUE(answered());
    typeToken(settings, QStringLiteral("ghp_edited"), answered);
    settings.secretEntryFinished(child.token);
    child.leaveKey(QString());
    ASSERT_TRUE(answered());
    EXPECT_EQ(settings.secretKeeping(), SecretKeeping::kept);
    EXPECT_EQ(walletSecretHere(child.token, "ghp_edited"), QByteArray("ghp_edited"));
    EXPECT_EQ(walletSecretHere(child.m1, {}), QByteArray());
    EXPECT_EQ(child.person.walletDialogs(), 1);
}

TEST(LibsecretSecretStoreWallet, TheWalletKeepsEditsAndClearsAndReadsThemAfterARestart)
{
    if (!walletCanSpeak()) {
        GTEST_SKIP() << "the wallet needs libqca-qt5-2-plugins";
    }
    test::SecretServiceBus bus(test::SecretServiceProgram::wallet, 0, QStringLiteral(MIVOLK_SECRET_SERVICE_FIXTURES));
    ASSERT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
    const QString test = QStringLiteral("LibsecretSecretStoreWallet.DISABLED_TheWalletTakesEachChange");
    for (const char *step : {"first", "again"}) {
        SCOPED_TRACE(step);
        QProcessEnvironment environment = bus.environment();
        environment.insert(QStringLiteral("MIVOLK_TEST_STEP"), QString::fromLatin1(step));
        EXPECT_TRUE(test::runChildTest(test, environment, 2 * kKeyringAnswersMs));
    }
}

namespace {

const QString kUnreadNote = QStringLiteral(
    "The Secret Service could not give Mivolk the stored value; it stays stored as it is unless you enter a new one.");
const QString kFailedNote =
    QStringLiteral("The Secret Service could not keep this; Mivolk holds it while it runs and stores it once the "
                   "Secret Service takes it, but a quit before then loses it.");

// A bus whose wallet stands behind the spoiling stand-in, open (its password dialog answered by the person at the
// screen for the first store), holding the items stored().
class WalletBehindStandIn {
public:
    WalletBehindStandIn()
    {
        EXPECT_FALSE(bus.address().isEmpty()) << "no private bus: " << bus.why().toStdString();
        EXPECT_TRUE(bus.placeStandIn(QStringLiteral(MIVOLK_SPOILING_SECRET_SERVICE)));
    }

    // Stores a secret of Mivolk's as another program would; asked again until the wallet holds it, since the
    // wallet gets a session of the desktop's tool wrong now and then too.
    bool store(const QString &account, const QByteArray &secret)
    {
        m_expected.insert(account, secret);
        for (int tries = 0; tries < 4; ++tries) {
            bus.storeSecret(account, secret);
            if (holds()) {
                return true;
            }
        }
        return false;
    }
    // Whether the wallet holds Mivolk's items as stored() and the starts left them, one per account, read by the
    // desktop's tool; read again while it reads otherwise, at most a few times, for the same reason.
    ::testing::AssertionResult holds() const
    {
        QMap<QString, QByteArray> found;
        for (int tries = 0; tries < 4 && (found = items()) != m_expected; ++tries) {
        }
        if (found == m_expected) {
            return ::testing::AssertionSuccess();
        }
        QStringList told;
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            told.append(it.key() + QLatin1Char('=') + QString::fromUtf8(it.value()));
        }
        return ::testing::AssertionFailure() << "the wallet holds: " << told.join(u',').toStdString();
    }
    // What a start of Mivolk left in the wallet, for holds().
    void expect(const QString &account, const QByteArray &secret) { m_expected.insert(account, secret); }

    // One start of Mivolk, in a child process, over settings.json as given; sessions: how many of its first
    // sessions the stand-in spoils, and how.
    ::testing::AssertionResult start(const char *step, const QByteArray &settingsJson, int sessions,
                                     const QByteArray &how = "key", const QByteArray &token = {}) const
    {
        EXPECT_TRUE(bus.spoilSessions(sessions, how));
        QProcessEnvironment environment = bus.environment();
        environment.insert(QStringLiteral("MIVOLK_TEST_STEP"), QString::fromLatin1(step));
        environment.insert(QStringLiteral("MIVOLK_TEST_SETTINGS"), QString::fromUtf8(settingsJson));
        environment.insert(QStringLiteral("MIVOLK_TEST_TOKEN"), QString::fromUtf8(token));
        const ::testing::AssertionResult passed =
            test::runChildTest(QStringLiteral("LibsecretSecretStoreWallet.DISABLED_AStartOverSpoiledSessions"),
                               environment, 2 * kKeyringAnswersMs);
        EXPECT_TRUE(bus.spoilSessions(0));
        return passed;
    }

    test::SecretServiceBus bus{test::SecretServiceProgram::wallet, 0, QStringLiteral(MIVOLK_SECRET_SERVICE_FIXTURES)};

private:
    // Mivolk's items in the wallet, account by account, as the desktop's tool reads them.
    QMap<QString, QByteArray> items() const
    {
        QProcess tool;
        tool.setProcessEnvironment(bus.environment());
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("application"),
                    QStringLiteral("com.ostrane.mivolk")});
        tool.closeWriteChannel();
        tool.waitForFinished(60000);
        QMap<QString, QByteArray> found;
        QByteArray secret;
        for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
            if (line.startsWith("secret = ")) {
                secret = line.mid(9);
            } else if (line.startsWith("attribute.account = ")) {
                const QString account = QString::fromUtf8(line.mid(20));
                // A second item of one account shows as such.
                found.insert(found.contains(account) ? account + QStringLiteral(" again") : account, secret);
            }
        }
        return found;
    }

    PersonAtTheScreen m_person{/*unlocks=*/true};
    QMap<QString, QByteArray> m_expected;
};

} // namespace

// Run by the wallet tests below on a WalletBehindStandIn: one start of Mivolk over settings.json as
// MIVOLK_TEST_SETTINGS gives it. "kept": every secret is read and kept, the token as MIVOLK_TEST_TOKEN (one in
// settings.json goes to the wallet, and leaves the file); "typed": M1's key reads as none, and a key is typed for it;
// "keyUnread": M1's key cannot be read, and the token's field says nothing of it; "unread": the token cannot be read,
// nor M1's key in settings.json be stored, and the token's field is left as shown.
TEST(LibsecretSecretStoreWallet, DISABLED_AStartOverSpoiledSessions)
{
    ASSERT_TRUE(test::SecretServiceBus::thisProcessIsOnOne()) << "runs on a SecretServiceBus";
    const QString step = qEnvironmentVariable("MIVOLK_TEST_STEP");
    const QString token = SettingsManager::githubTokenAccount();
    const QString m1 = SettingsManager::apiKeyAccount(QStringLiteral("M1"));
    test::LogCapture logs;
    KeyringSettings keyring(qgetenv("MIVOLK_TEST_SETTINGS"));
    SettingsManager &settings = keyring.settings;
    ASSERT_TRUE(keyring.answered());
    if (step == QLatin1String("kept")) {
        EXPECT_EQ(settings.secretKeeping(), SecretKeeping::kept);
        EXPECT_EQ(settings.threadSafeGithubAccessToken(), qEnvironmentVariable("MIVOLK_TEST_TOKEN"));
        EXPECT_FALSE(test::readFile(keyring.settingsPath()).contains("ghp_"));
    } else if (step == QLatin1String("typed")) {
        EXPECT_EQ(settings.getModelProviders().at(0).apiKey, QString());
        EXPECT_EQ(settings.secretKeeping(m1), SecretKeeping::kept);
        MivolkSettings::ModelProviderConfig endpoint = settings.getModelProviders().at(0);
        endpoint.apiKey = QStringLiteral("sk-typed");
        settings.updateModelProvider(endpoint);
        settings.secretEntryFinished(m1);
        ASSERT_TRUE(keyring.answered());
        EXPECT_EQ(settings.secretKeeping(m1), SecretKeeping::kept);
    } else if (step == QLatin1String("keyUnread")) {
        EXPECT_EQ(secretsNote(settings.secretKeeping(m1)), kUnreadNote);
        EXPECT_EQ(secretsNote(settings.secretKeeping(token)), QString());
        EXPECT_EQ(secretsNote(settings.secretKeeping(QString())), QString()); // a key still to be added
    } else {
        EXPECT_EQ(settings.threadSafeGithubAccessToken(), QString());
        EXPECT_EQ(secretsNote(settings.secretKeeping(token)), kUnreadNote);
        EXPECT_EQ(secretsNote(settings.secretKeeping(m1)), kFailedNote);
        EXPECT_TRUE(logs.contains(QStringLiteral("Failed to read githubAccessToken from the keychain")));
        settings.secretEntryFinished(token);
        ASSERT_TRUE(keyring.answered());
        EXPECT_TRUE(test::readFile(keyring.settingsPath()).contains("sk-file"));
    }
    EXPECT_FALSE(logs.joined().contains(QStringLiteral("sk-file")));
    EXPECT_FALSE(logs.joined().contains(QStringLiteral("ghp_")));
}

TEST(LibsecretSecretStoreWallet, ASessionTheWalletGetsWrongIsOpenedAgainAndAStoreIsKeptOnceItReadsBack)
{
    if (!walletCanSpeak()) {
        GTEST_SKIP() << "the wallet needs libqca-qt5-2-plugins";
    }
    WalletBehindStandIn wallet;
    const QString token = SettingsManager::githubTokenAccount();
    ASSERT_TRUE(wallet.store(QStringLiteral("other"), "kept-aside"));
    // The wallet derives another key than Mivolk ("key"), or refuses Mivolk's key ("short"), for a start's first
    // session.
    for (const char *const how : {"key", "short"}) {
        SCOPED_TRACE(how);
        const QByteArray value = QByteArray("ghp_") + how;
        // The token settings.json holds is stored (a new item, then over the one kept), and leaves the file.
        const int sessions = wallet.bus.sessionsOpened();
        EXPECT_TRUE(wallet.start("kept", R"({"githubAccessToken":")" + value + "\"}", 1, how, value));
        EXPECT_GE(wallet.bus.sessionsOpened(), sessions + 2);
        wallet.expect(token, value);
        EXPECT_TRUE(wallet.holds());
        // Read by the next start.
        EXPECT_TRUE(wallet.start("kept", {}, 1, how, value));
    }
    // An item a store left with an empty secret reads as none, and the next store replaces it.
    ASSERT_TRUE(wallet.store(SettingsManager::apiKeyAccount(QStringLiteral("M1")), {}));
    EXPECT_TRUE(wallet.start("typed", endpointM1(), 0));
    wallet.expect(SettingsManager::apiKeyAccount(QStringLiteral("M1")), "sk-typed");
    EXPECT_TRUE(wallet.holds());
}

TEST(LibsecretSecretStoreWallet, AStartWhoseSessionsAllFailSaysSoAndChangesNothingInTheWallet)
{
    if (!walletCanSpeak()) {
        GTEST_SKIP() << "the wallet needs libqca-qt5-2-plugins";
    }
    WalletBehindStandIn wallet;
    ASSERT_TRUE(wallet.store(SettingsManager::githubTokenAccount(), "ghp_stored"));
    EXPECT_TRUE(wallet.start("unread", endpointM1("sk-file"), 1000));
    EXPECT_TRUE(wallet.holds());
}

// Where only a key is kept and no session reads it, the note is that key's alone: the token's field, and a key still
// to be added, say nothing.
TEST(LibsecretSecretStoreWallet, AKeyNoSessionReadsIsToldUnderItsOwnFieldAlone)
{
    if (!walletCanSpeak()) {
        GTEST_SKIP() << "the wallet needs libqca-qt5-2-plugins";
    }
    WalletBehindStandIn wallet;
    const QString m1 = SettingsManager::apiKeyAccount(QStringLiteral("M1"));
    ASSERT_TRUE(wallet.store(m1, "sk-kept"));
    EXPECT_TRUE(wallet.start("keyUnread", endpointM1(), 1000));
    EXPECT_TRUE(wallet.holds());
}
