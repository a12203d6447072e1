/*
 * Runs SettingsManager against the fixture's home folder, fake clock and in-memory secret store.
 * The tests cover loading, defaulting and moving aside the settings file, saving with type and
 * size checks, and keeping secrets out of the file and in the keychain. Each test builds a manager
 * with makeManager, or directly from locations(), a secret store and the clock. It then drives the
 * update calls and reads back both settings() and the file on disk. Secret-store calls finish
 * later, so tests wait with waitForSecretAnswers or runEventsUntil before they check the store.
 * The store can be made to fail, stall, refuse or prompt, per account or as a whole, to reach each
 * SecretKeeping state.
 */
#include "config/settings_manager.h"

#include "base/path_utils.h"
#include "base/stored_text.h"
#include "config/json_file.h"
#include "settings_test_support.h"
#include "support/log_capture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace mivolk;
using namespace mivolk::test;
using namespace std::chrono_literals;

namespace {

using Model = MivolkSettings::ModelProviderConfig;

// Fields go in the order the later tests read them: id, name, trigger prefix, endpoint URL and API
// key. Name and prefix are fixed, so endpoints built here differ only in id, URL and key.
Model endpoint(const char *id, const char *url, const char *key)
{
    return {QString::fromUtf8(id), QStringLiteral("Endpoint"), QStringLiteral("ai"), QString::fromUtf8(url),
            QString::fromUtf8(key)};
}

} // namespace

TEST_F(SettingsManagerTest, FirstStartCreatesTheFolderAndWritesTheDefaults)
{
    LogCapture logs;
    auto manager = makeManager();
    // With no file present, the defaults are logged as created and written at once, unlike the
    // unreadable-file case below.
    EXPECT_TRUE(logs.contains(QStringLiteral("📝 Created default settings (no existing file)")));
    EXPECT_TRUE(logs.contains(QStringLiteral("🔑 Default main hotkey: keyCode=49, modifiers=768")));
    ASSERT_TRUE(QFileInfo::exists(settingsPath()));
    // Parsing the file back must give exactly the defaults built from the fake clock's time, so
    // the first write holds every default field.
    const auto onDisk = MivolkSettings::fromJson(settingsFile(), {});
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(*onDisk, MivolkSettings::makeDefault(m_clock.now()));
    EXPECT_EQ(manager->settings(), *onDisk);
}

TEST_F(SettingsManagerTest, UnreadableFileIsKeptAsideAndTheDefaultsUsed)
{
    // Four unreadable inputs: truncated JSON, an empty file, a document cut off in the middle of a
    // literal, and valid JSON whose top level is an array, not an object.
    const QByteArray cases[] = {"{not json", "", R"({"resultsLayout":"normal","showMenuBarIcon":tr)", "[1,2]"};
    for (const QByteArray &bad : cases) {
        // The folder is cleared each round because the aside path below is checked by a fixed
        // name. A leftover copy from the previous case would push this one to a suffixed name.
        QDir(m_home.configHome() + QStringLiteral("/Mivolk")).removeRecursively();
        writeSettingsFile(bad);
        LogCapture logs;
        auto manager = makeManager();
        EXPECT_EQ(manager->settings(), MivolkSettings::makeDefault(m_clock.now())) << bad.constData();
        EXPECT_TRUE(logs.contains(QStringLiteral("Failed to load settings: "))) << bad.constData();
        // The aside name is the settings path plus a .corrupt- timestamp suffix. The fake clock
        // keeps that suffix the same in every round.
        const QString aside = settingsPath() + QStringLiteral(".corrupt-20260101-120000");
        EXPECT_EQ(readFile(aside), bad);
        EXPECT_TRUE(logs.contains(QStringLiteral("Kept the unreadable settings file as: ") + aside));
        // Not written at start; the first change writes a valid file.
        EXPECT_FALSE(QFileInfo::exists(settingsPath()));
        manager->updateAutoPasteEnabled(true);
        EXPECT_TRUE(settingsFile().value(QStringLiteral("autoPasteEnabled")).toBool());
        // Saving writes a fresh settings.json and never touches the copy kept aside.
        EXPECT_EQ(readFile(aside), bad);
    }
}

TEST_F(SettingsManagerTest, OneBadValueCostsOnlyItselfAndUnknownMembersSurvive)
{
    // One file holds a string where a boolean belongs, a window hotkey with the wrong members, a
    // quick link missing its fields, a number in place of an endpoint, and unknown members. Each
    // fault drops only its own value or entry and is logged by path; the rest loads.
    writeSettingsFile(R"({"resultsLayout":"normal","showMenuBarIcon":"yes","mainHotkeyKeyCode":0,
        "windowHotkeys":{"left-half":{"hotkey":"Ctrl+Alt+Left","keyCode":123,"modifiers":2304},"right-half":{"x":1}},
        "quickLinks":[{"id":"a"},{"id":"b","name":"B","urlString":"https://b","keywords":[],"keyCode":0,
                       "modifiers":0,"isSystemDefault":false}],
        "modelProviders":[{"id":"M1","name":"Local","triggerPrefix":"ai","endpointURL":"http://127.0.0.1:1/v1"},7],
        "futureOption":{"nested":[1,2]},"version":"1.0"})");
    LogCapture logs;
    auto manager = makeManager();
    const MivolkSettings &read = manager->settings();
    EXPECT_EQ(read.resultsLayout, QStringLiteral("normal"));
    EXPECT_TRUE(read.showMenuBarIcon); // its default
    // A key code of 0 is in range and is kept as read, not replaced by the default.
    EXPECT_EQ(read.mainHotkeyKeyCode, 0);
    EXPECT_EQ(read.windowHotkeys.keys(), QStringList{QStringLiteral("left-half")});
    ASSERT_EQ(read.quickLinks.size(), 1);
    EXPECT_EQ(read.quickLinks[0].id, QStringLiteral("b"));
    // An endpoint without apiKey is whole: its key lives in the secret store.
    ASSERT_EQ(read.modelProviders.size(), 1);
    EXPECT_EQ(read.modelProviders[0].endpointURL, QStringLiteral("http://127.0.0.1:1/v1"));
    for (const char *logged :
         {"\"showMenuBarIcon\" has the wrong type or form", "\"windowHotkeys.right-half\" left out",
          "\"quickLinks[0]\" left out", "\"modelProviders[1]\" is not an object"}) {
        EXPECT_TRUE(logs.contains(QString::fromUtf8(logged))) << logged;
    }
    // Faults in single values do not make the file unreadable, so nothing is moved aside and the
    // original stays in place.
    EXPECT_FALSE(logs.contains(QStringLiteral("Kept the unreadable")));
    EXPECT_TRUE(entryExists(settingsPath()));

    // A newer version's member goes back out with the next save.
    manager->updateAutoPasteEnabled(true);
    EXPECT_EQ(settingsFile().value(QStringLiteral("futureOption")).toObject(),
              QJsonObject({{QStringLiteral("nested"), QJsonArray{1, 2}}}));
    EXPECT_TRUE(settingsFile().value(QStringLiteral("autoPasteEnabled")).toBool());
}

TEST_F(SettingsManagerTest, APipeOrDeviceInPlaceOfTheFileIsNeitherReadNorReplaced)
{
    // Two non-regular entries stand where the file belongs: a FIFO and a symlink to /dev/zero.
    // Opening either could block or read forever, so both must be refused on load and on save.
    const QString pipe = settingsPath();
    QDir().mkpath(QFileInfo(pipe).absolutePath());
    for (const bool fifo : {true, false}) {
        QFile::remove(pipe);
        if (fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        } else {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), pipe));
        }
        LogCapture logs;
        auto manager = makeManager(); // returns: the open neither blocks nor reads without end
        EXPECT_EQ(manager->settings(), MivolkSettings::makeDefault(m_clock.now()));
        EXPECT_TRUE(logs.contains(QStringLiteral("is not a regular file"))) << fifo;
        manager->updateAutoPasteEnabled(true);
        EXPECT_TRUE(logs.contains(QStringLiteral("Failed to save settings: The file is not a regular file")));
        const QFileInfo info(pipe);
        // The FIFO must still be a FIFO, not replaced by a regular file or link, and the symlink
        // must still point at /dev/zero.
        EXPECT_TRUE(fifo ? !info.isFile() && !info.isSymLink() : info.symLinkTarget() == QStringLiteral("/dev/zero"));
        // A non-regular entry is not treated as a corrupt file, so no .corrupt- copy is made of
        // it.
        EXPECT_TRUE(QDir(QFileInfo(pipe).absolutePath()).entryList({QStringLiteral("*.corrupt-*")}).isEmpty());
    }
}

TEST_F(SettingsManagerTest, FolderThatCannotBeMadeLeavesTheSettingsInMemory)
{
    // A regular file takes the path of the Mivolk folder, so the folder cannot be made. The
    // defaults are still built, and the failed first save is only logged.
    ASSERT_TRUE(writeFile(m_home.configHome() + QStringLiteral("/Mivolk"), "a file where the folder belongs"));
    LogCapture logs;
    auto manager = makeManager();
    EXPECT_TRUE(logs.contains(QStringLiteral("📝 Created default settings (no existing file)")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Failed to save settings: ")));
    // Updates still apply in memory while every save fails. The file in the folder's place keeps
    // its contents.
    manager->updateAutoPasteEnabled(true);
    EXPECT_TRUE(manager->settings().autoPasteEnabled);
    EXPECT_EQ(readFile(m_home.configHome() + QStringLiteral("/Mivolk")), QByteArray("a file where the folder belongs"));
}

TEST_F(SettingsManagerTest, StandardLocationsAreTheXdgFolders)
{
    // Locations::standard puts app data in the XDG config home's Mivolk folder and documents in
    // Documents under the home folder.
    const SettingsManager::Locations standard = SettingsManager::Locations::standard();
    EXPECT_EQ(QDir(standard.appDataDirectory).absolutePath(), m_home.configHome() + QStringLiteral("/Mivolk"));
    EXPECT_EQ(QDir(standard.documentsDirectory).absolutePath(), m_home.path(QStringLiteral("Documents")));
}

TEST_F(SettingsManagerTest, FolderInPlaceOfTheFileIsMovedAsideWithAFreshName)
{
    // A folder sits at the settings path and the first aside name is already taken. The folder is
    // moved to that name with -2 appended, and the older file keeps its contents.
    ASSERT_TRUE(QDir().mkpath(settingsPath()));
    ASSERT_TRUE(writeFile(settingsPath() + QStringLiteral(".corrupt-20260101-120000"), "older"));
    auto manager = makeManager();
    EXPECT_TRUE(QFileInfo(settingsPath() + QStringLiteral(".corrupt-20260101-120000-2")).isDir());
    EXPECT_EQ(readFile(settingsPath() + QStringLiteral(".corrupt-20260101-120000")), QByteArray("older"));
    // Once the path is free, an explicit save writes a regular file there.
    manager->saveSettings();
    EXPECT_TRUE(QFileInfo(settingsPath()).isFile());
}

TEST_F(SettingsManagerTest, ExistingFileLoadsWithoutBeingRewritten)
{
    // An existing file is loaded but not rewritten. Byte-for-byte equality shows that the unknown
    // member, the field order and the stored lastModified all stay as they were.
    const QByteArray json = R"({"mainHotkeyKeyCode":40,"mainHotkeyModifiers":4352,"resultsLayout":"normal",
                                "lastModified":"2025-05-05T05:05:05Z","unknown":1})";
    writeSettingsFile(json);
    LogCapture logs;
    auto manager = makeManager();
    EXPECT_TRUE(logs.contains(QStringLiteral("✅ Loaded existing settings from file")));
    EXPECT_TRUE(logs.contains(QStringLiteral("🔑 Loaded main hotkey: keyCode=40, modifiers=4352")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Successfully loaded settings from: ") + settingsPath()));
    EXPECT_EQ(manager->settings().resultsLayout, QStringLiteral("normal"));
    EXPECT_EQ(readFile(settingsPath()), json);
}

TEST_F(SettingsManagerTest, GuardedCopiesFollowSavesOnly)
{
    auto manager = makeManager();
    // The threadSafe getters return guarded copies that change only when settings are saved, not
    // when the record changes.
    EXPECT_EQ(manager->threadSafeAntigravityRootName(), QStringLiteral(".gemini"));

    MivolkSettings changed = manager->settings();
    changed.antigravityRootName = QStringLiteral(".agent");
    changed.githubAccessToken = QStringLiteral("tok");
    manager->setSettings(changed);
    // setSettings changed the record without saving, so the guarded copies still show the old root
    // name and no token.
    EXPECT_EQ(manager->threadSafeAntigravityRootName(), QStringLiteral(".gemini"));
    EXPECT_EQ(manager->threadSafeGithubAccessToken(), QString());

    manager->saveSettings();
    manager->addModelProvider(endpoint("M1", "http://127.0.0.1/v1", "k"));
    QString root, token;
    qsizetype models = 0;
    // After the save and an endpoint add, a second thread reads the guarded copies. join() orders
    // those writes to the locals before the checks, so plain locals are enough.
    std::thread reader([&] {
        root = manager->threadSafeAntigravityRootName();
        token = manager->threadSafeGithubAccessToken();
        models = manager->getModelProviders().size();
    });
    reader.join();
    EXPECT_EQ(root, QStringLiteral(".agent"));
    EXPECT_EQ(token, QStringLiteral("tok"));
    EXPECT_EQ(models, 1);
}

TEST_F(SettingsManagerTest, AntigravityRootNameThatIsNotOneFolderIsRefused)
{
    // The stored root name climbs out of its folder. It is refused at load and falls back to
    // .gemini, and the file's other members still load.
    writeSettingsFile(R"({"antigravityRootName":"../../etc","autoPasteEnabled":true})");
    LogCapture logs;
    auto manager = makeManager();
    EXPECT_EQ(manager->settings().antigravityRootName, QStringLiteral(".gemini"));
    EXPECT_TRUE(manager->settings().autoPasteEnabled); // the rest of the file still counts
    EXPECT_TRUE(logs.contains(QStringLiteral("Refused Antigravity folder name")));

    manager->updateAntigravityRootName(QStringLiteral(".agent"));
    // None of these is a single folder name: a name with a separator, the parent name, the empty
    // name and the current-folder name. Each is refused, and both the record and the guarded copy
    // stay at .agent.
    for (const char *bad : {"a/b", "..", "", "."}) {
        manager->updateAntigravityRootName(QString::fromUtf8(bad));
        EXPECT_EQ(manager->settings().antigravityRootName, QStringLiteral(".agent")) << bad;
        EXPECT_EQ(manager->threadSafeAntigravityRootName(), QStringLiteral(".agent")) << bad;
    }
    // Only the accepted .agent ever reached the file.
    EXPECT_EQ(settingsFile().value(QStringLiteral("antigravityRootName")).toString(), QStringLiteral(".agent"));
}

TEST_F(SettingsManagerTest, SecretsInTheFileMoveIntoTheKeychain)
{
    // Secrets found in the file are stored under their accounts (the token account, and M1's
    // API-key account). The file is then rewritten without them, and neither value appears in the
    // log.
    writeSettingsFile(R"({"githubAccessToken":"ghp_token","modelProviders":[
        {"id":"M1","name":"A","triggerPrefix":"a","endpointURL":"http://127.0.0.1/v1","apiKey":"sk-one"}]})");
    LogCapture logs;
    auto manager = makeManager();
    // Waits for the store calls the load started; the file is rewritten only once those have
    // answered.
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(m_secrets.secrets().value(SettingsManager::githubTokenAccount()), QStringLiteral("ghp_token"));
    EXPECT_EQ(m_secrets.secrets().value(SettingsManager::apiKeyAccount(QStringLiteral("M1"))),
              QStringLiteral("sk-one"));
    const QByteArray file = readFile(settingsPath());
    EXPECT_FALSE(file.contains("ghp_token"));
    EXPECT_FALSE(file.contains("sk-one"));
    EXPECT_EQ(manager->threadSafeGithubAccessToken(), QStringLiteral("ghp_token"));
    EXPECT_EQ(manager->settings().modelProviders.at(0).apiKey, QStringLiteral("sk-one"));
    // With every secret taken by the store, the overall state reads kept.
    EXPECT_EQ(manager->secretKeeping(), SecretKeeping::kept);
    EXPECT_FALSE(logs.joined().contains(QStringLiteral("ghp_token")));
    EXPECT_FALSE(logs.joined().contains(QStringLiteral("sk-one")));

    // The next start takes them from the keychain.
    manager.reset();
    manager = makeManager();
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(manager->settings().githubAccessToken, QStringLiteral("ghp_token"));
    EXPECT_EQ(manager->settings().modelProviders.at(0).apiKey, QStringLiteral("sk-one"));
}

TEST_F(SettingsManagerTest, AnIdTheFileRepeatsNamesANewEndpointThatNeverGetsTheStoredKey)
{
    // The store already holds a key for X, and the file names three endpoints with that same id.
    const QString itemOfX = SettingsManager::apiKeyAccount(QStringLiteral("X"));
    ASSERT_TRUE(m_secrets.storeSecret(itemOfX, QStringLiteral("sk-x")));
    writeSettingsFile(R"({"modelProviders":[
        {"id":"X","name":"A","triggerPrefix":"a","endpointURL":"https://good.example/v1","apiKey":""},
        {"id":"X","name":"B","triggerPrefix":"b","endpointURL":"https://other.example/v1","apiKey":"sk-own"},
        {"id":"X","name":"C","triggerPrefix":"c","endpointURL":"https://good.example/v1"}]})");
    LogCapture logs;
    auto manager = makeManager();
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    const QList<Model> loaded = manager->settings().modelProviders;
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0].id, QStringLiteral("X"));
    // Only the first endpoint with id X keeps that id and receives the stored key.
    EXPECT_EQ(loaded[0].apiKey, QStringLiteral("sk-x"));
    // The later ones are endpoints of their own: a fresh id, and only a key they brought themselves.
    const QSet<QString> ids{loaded[0].id, loaded[1].id, loaded[2].id};
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(loaded[1].apiKey, QStringLiteral("sk-own"));
    // The third endpoint has the first one's URL but brought no key, and still gets none: a
    // repeated id never picks up the stored key.
    EXPECT_EQ(loaded[2].apiKey, QString());
    EXPECT_EQ(loaded[2].endpointURL, QStringLiteral("https://good.example/v1"));
    EXPECT_TRUE(logs.contains(QStringLiteral("Model endpoint \"B\" has the id X of an earlier endpoint: it gets the "
                                             "id ") +
                              loaded[1].id));
    // No key, stored or brought, reaches the log.
    EXPECT_FALSE(logs.joined().contains(QStringLiteral("sk-")));
    // The store ends with X's old key and B's own key under B's new id. C, having no key, adds no
    // item.
    EXPECT_EQ(m_secrets.secrets(),
              (QHash<QString, QString>{{itemOfX, QStringLiteral("sk-x")},
                                       {SettingsManager::apiKeyAccount(loaded[1].id), QStringLiteral("sk-own")}}));
    // The file holds the new ids and no key, and the next start finds the same endpoints.
    const QJsonArray onDisk = settingsFile().value(QStringLiteral("modelProviders")).toArray();
    ASSERT_EQ(onDisk.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(onDisk[i].toObject().value(QStringLiteral("id")).toString(), loaded[i].id);
        EXPECT_EQ(onDisk[i].toObject().value(QStringLiteral("apiKey")).toString(), QString());
    }
    manager.reset();
    manager = makeManager();
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(manager->settings().modelProviders, loaded);
}

TEST_F(SettingsManagerTest, KeychainIsTouchedOnlyForChangedSecrets)
{
    auto manager = makeManager();
    manager->updateGithubAccessToken(QStringLiteral("tok"));
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(m_secrets.secrets().value(SettingsManager::githubTokenAccount()), QStringLiteral("tok"));
    // With the token stored, later updates to settings that hold no secret must make no store call
    // at all: the count stays the same and nothing is waiting.
    const int calls = m_secrets.callCount();
    manager->updateShowMenuBarIcon(false);
    manager->updateMainHotkey(40, 256);
    EXPECT_FALSE(manager->secretCallsWaiting());
    EXPECT_EQ(m_secrets.callCount(), calls);

    // Setting the token to empty deletes its item instead of storing an empty value.
    manager->updateGithubAccessToken(QString());
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_FALSE(m_secrets.secrets().contains(SettingsManager::githubTokenAccount()));
}

TEST_F(SettingsManagerTest, RemovingEndpointsDeletesTheirKeys)
{
    auto manager = makeManager();
    const Model model = endpoint("M1", "http://127.0.0.1/v1", "sk-1");
    // Adding M1 twice gives two entries that share one account, hence three endpoints but two
    // stored keys.
    manager->addModelProvider(model);
    manager->addModelProvider(model);
    manager->addModelProvider(endpoint("M2", "http://127.0.0.1/v2", "sk-2"));
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(manager->settings().modelProviders.size(), 3);
    EXPECT_EQ(m_secrets.secrets().size(), 2);

    // Removing by id drops both M1 entries and their one key, and leaves M2's item alone.
    manager->removeModelProvider(QStringLiteral("M1"));
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(manager->settings().modelProviders.size(), 1);
    EXPECT_FALSE(m_secrets.secrets().contains(SettingsManager::apiKeyAccount(QStringLiteral("M1"))));
    EXPECT_TRUE(m_secrets.secrets().contains(SettingsManager::apiKeyAccount(QStringLiteral("M2"))));

    Model changed = endpoint("M2", "http://127.0.0.1/v2", "sk-new");
    // An update with a new key writes it over M2's item. The file's apiKey stays empty.
    manager->updateModelProvider(changed);
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(m_secrets.secrets().value(SettingsManager::apiKeyAccount(QStringLiteral("M2"))),
              QStringLiteral("sk-new"));
    EXPECT_EQ(settingsFile().value(QStringLiteral("modelProviders")).toArray().at(0).toObject().value("apiKey"),
              QString());
}

TEST_F(SettingsManagerTest, WithoutAKeychainSecretsStayInMemoryAndFileSecretsAreNotLost)
{
    writeSettingsFile(R"({"githubAccessToken":"ghp_from_file"})");
    // With the store unavailable, nothing can be stored. The token read from the file therefore
    // stays in the file, because removing it would lose it.
    m_secrets.setFailure(SecretStoreError::unavailable);
    int announced = 0;
    auto manager = makeManager();
    // Counts settingsChanged signals to show the change of keeping state is announced, not just
    // the first load.
    QObject::connect(manager.get(), &SettingsManager::settingsChanged, [&] { ++announced; });
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(manager->secretKeeping(), SecretKeeping::notKept);
    EXPECT_EQ(manager->threadSafeGithubAccessToken(), QStringLiteral("ghp_from_file"));
    // Not stored anywhere else yet: the file keeps it.
    EXPECT_EQ(settingsFile().value(QStringLiteral("githubAccessToken")).toString(), QStringLiteral("ghp_from_file"));

    // A key typed in now lives in memory only.
    manager->addModelProvider(endpoint("M1", "http://127.0.0.1/v1", "sk-typed"));
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(manager->settings().modelProviders.at(0).apiKey, QStringLiteral("sk-typed"));
    EXPECT_FALSE(readFile(settingsPath()).contains("sk-typed"));
    EXPECT_TRUE(readFile(settingsPath()).contains("ghp_from_file"));

    // Once the keychain answers, the next save moves both there and the file holds no secret.
    m_secrets.setFailure(std::nullopt);
    manager->updateAutoPasteEnabled(true);
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(manager->secretKeeping(), SecretKeeping::kept);
    EXPECT_GE(announced, 2);
    EXPECT_EQ(m_secrets.secrets().value(SettingsManager::githubTokenAccount()), QStringLiteral("ghp_from_file"));
    EXPECT_EQ(m_secrets.secrets().value(SettingsManager::apiKeyAccount(QStringLiteral("M1"))),
              QStringLiteral("sk-typed"));
    EXPECT_FALSE(readFile(settingsPath()).contains("ghp_from_file"));
}

TEST_F(SettingsManagerTest, FailedKeychainReadLeavesTheItemUntouched)
{
    ASSERT_TRUE(m_secrets.storeSecret(SettingsManager::githubTokenAccount(), QStringLiteral("kept")));
    // The token's item exists, but every read fails, so the field loads empty and the failure is
    // logged by field name.
    m_secrets.setFailure(SecretStoreError::failed);
    LogCapture logs;
    auto manager = makeManager();
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(manager->settings().githubAccessToken, QString());
    EXPECT_TRUE(logs.contains(QStringLiteral("Failed to read githubAccessToken from the keychain")));
    m_secrets.setFailure(std::nullopt);
    // A later save must not write the empty field over the unread item: the stored value survives.
    manager->updateAutoPasteEnabled(true);
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(m_secrets.secrets().value(SettingsManager::githubTokenAccount()), QStringLiteral("kept"));
}

// A read that could not give its value (the item came without its secret, or keeps bytes that are not text) is told
// at its own field alone: another account's field, and a key still to be entered, show the keychain as keeping them.
// Saves leave the item as it is; a value entered replaces it, and the note goes.
TEST_F(SettingsManagerTest, AValueThatCouldNotBeReadIsToldAtItsOwnFieldAlone)
{
    const QString token = SettingsManager::githubTokenAccount();
    const QString m1 = SettingsManager::apiKeyAccount(QStringLiteral("M1"));
    // Each row pairs a read failure with the state shown at the failing account and the overall
    // state logged. A read that came back without its secret shows unread in both places. Bytes
    // that are not text show unusable only at that account, and kept overall.
    const struct {
        const char *name;
        SecretStoreError error;
        SecretKeeping shown;
        SecretKeeping keychain; // all in all, for the log
    } rows[] = {{"without its secret", SecretStoreError::failed, SecretKeeping::unread, SecretKeeping::unread},
                {"not text", SecretStoreError::notText, SecretKeeping::unusable, SecretKeeping::kept}};
    for (const auto &row : rows) {
        // Each row runs twice: once with the token failing and once with M1's key failing. "other"
        // is the account that still reads.
        for (const QString &failing : {token, m1}) {
            SCOPED_TRACE(row.name + (" for " + failing.toStdString()));
            const QString other = failing == token ? m1 : token;
            // Both items are stored again each round, so a value replaced by the previous round
            // does not carry over.
            ASSERT_TRUE(m_secrets.storeSecret(token, QStringLiteral("ghp_stored")));
            ASSERT_TRUE(m_secrets.storeSecret(m1, QStringLiteral("sk-stored")));
            m_secrets.setReadFailure(failing, row.error);
            writeSettingsFile(R"({"modelProviders":[
                {"id":"M1","name":"A","triggerPrefix":"a","endpointURL":"http://127.0.0.1/v1"}]})");
            LogCapture logs;
            auto manager = makeManager();
            ASSERT_TRUE(waitForSecretAnswers(*manager));
            EXPECT_EQ(manager->secretKeeping(failing), row.shown);
            EXPECT_EQ(manager->secretKeeping(other), SecretKeeping::kept);
            // An empty account, as for a key not yet entered, reports kept.
            EXPECT_EQ(manager->secretKeeping(QString()), SecretKeeping::kept);
            EXPECT_EQ(manager->secretKeeping(), row.keychain);
            EXPECT_EQ(manager->settings().githubAccessToken,
                      failing == token ? QString() : QStringLiteral("ghp_stored"));
            EXPECT_EQ(manager->settings().modelProviders.at(0).apiKey,
                      failing == m1 ? QString() : QStringLiteral("sk-stored"));
            if (row.error == SecretStoreError::notText) {
                EXPECT_TRUE(
                    logs.contains(QStringLiteral("The keychain keeps a value for %1 that is not text").arg(failing)));
            }

            // Flipping autoPasteEnabled forces a save. That save must leave the unread item with
            // its stored value.
            manager->updateAutoPasteEnabled(!manager->settings().autoPasteEnabled);
            ASSERT_TRUE(waitForSecretAnswers(*manager));
            EXPECT_EQ(m_secrets.secrets().value(failing), failing == token ? "ghp_stored" : "sk-stored");

            // Entering a value replaces the item and clears the per-account note, so both that
            // account and the overall state read kept again.
            if (failing == token) {
                manager->updateGithubAccessToken(QStringLiteral("ghp_new"));
            } else {
                MivolkSettings::ModelProviderConfig endpoint = manager->settings().modelProviders.at(0);
                endpoint.apiKey = QStringLiteral("sk-new");
                manager->updateModelProvider(endpoint);
            }
            ASSERT_TRUE(waitForSecretAnswers(*manager));
            EXPECT_EQ(m_secrets.secrets().value(failing), failing == token ? "ghp_new" : "sk-new");
            EXPECT_EQ(manager->secretKeeping(failing), SecretKeeping::kept);
            EXPECT_EQ(manager->secretKeeping(), SecretKeeping::kept);
            // The injected failure is cleared so it does not affect the next round.
            m_secrets.setReadFailure(failing, std::nullopt);
        }
    }
}

TEST_F(SettingsManagerTest, RemovingAnEndpointWhoseKeyCouldNotBeReadStillDeletesItsItem)
{
    writeSettingsFile(R"({"modelProviders":[
        {"id":"M1","name":"A","triggerPrefix":"a","endpointURL":"http://127.0.0.1/v1","apiKey":""},
        {"id":"M2","name":"B","triggerPrefix":"b","endpointURL":"http://127.0.0.1/v2","apiKey":""}]})");
    const QString m1 = SettingsManager::apiKeyAccount(QStringLiteral("M1"));
    const QString m2 = SettingsManager::apiKeyAccount(QStringLiteral("M2"));
    ASSERT_TRUE(m_secrets.storeSecret(m1, QStringLiteral("sk-1")));
    ASSERT_TRUE(m_secrets.storeSecret(m2, QStringLiteral("sk-2")));
    // The store is unavailable at load, so both keys stay unread and the fields load empty.
    m_secrets.setFailure(SecretStoreError::unavailable);
    auto manager = makeManager();
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(manager->settings().modelProviders.at(0).apiKey, QString());
    m_secrets.setFailure(std::nullopt);

    manager->updateShowMenuBarIcon(false); // an unread key that did not change is left alone
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(m_secrets.secrets().value(m1), QStringLiteral("sk-1"));
    // Removing M1 still deletes its item, though its key was never read. M2's item is left as it
    // was.
    manager->removeModelProvider(QStringLiteral("M1"));
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_FALSE(m_secrets.secrets().contains(m1));
    EXPECT_EQ(m_secrets.secrets().value(m2), QStringLiteral("sk-2"));
}

TEST_F(SettingsManagerTest, FailedKeychainWriteIsRetriedAtTheNextSave)
{
    auto manager = makeManager();
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    m_secrets.setFailure(SecretStoreError::failed);
    LogCapture logs;
    // A failed write keeps the token in memory, out of the file and out of the log.
    manager->updateGithubAccessToken(QStringLiteral("tok"));
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_TRUE(logs.contains(QStringLiteral("Failed to store githubAccessToken in the keychain")));
    // Looks for the value followed by a quote, as it would appear if quoted in a log line.
    EXPECT_FALSE(logs.joined().contains(QStringLiteral("tok\"")));
    EXPECT_EQ(manager->settings().githubAccessToken, QStringLiteral("tok"));
    EXPECT_TRUE(settingsFile().value(QStringLiteral("githubAccessToken")).toString().isEmpty());
    m_secrets.setFailure(std::nullopt);
    // A save that changes no secret retries the write that failed, and the token reaches the
    // store.
    manager->updateShowMenuBarIcon(false);
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(m_secrets.secrets().value(SettingsManager::githubTokenAccount()), QStringLiteral("tok"));
}

// A keychain that does not answer at first (a keyring still starting): the settings wait for it, asking again,
// without taking it for none; what it then answers is taken in and used at once, but a value typed meanwhile wins
// and goes over the stored one; an item never read is never written over.
TEST_F(SettingsManagerTest, AKeychainThatAnswersLateIsReadThenAndATypedValueWinsOverIt)
{
    writeSettingsFile(R"({"modelProviders":[
        {"id":"M1","name":"A","triggerPrefix":"a","endpointURL":"http://127.0.0.1/v1"},
        {"id":"M2","name":"B","triggerPrefix":"b","endpointURL":"http://127.0.0.1/v2"}]})");
    const QString m1 = SettingsManager::apiKeyAccount(QStringLiteral("M1"));
    const QString m2 = SettingsManager::apiKeyAccount(QStringLiteral("M2"));
    ASSERT_TRUE(m_secrets.storeSecret(SettingsManager::githubTokenAccount(), QStringLiteral("ghp_late")));
    ASSERT_TRUE(m_secrets.storeSecret(m1, QStringLiteral("sk-late")));
    ASSERT_TRUE(m_secrets.storeSecret(m2, QStringLiteral("sk-stored")));
    // notAnswered makes the store stall. The manager keeps asking instead of taking the items as
    // empty.
    m_secrets.setFailure(SecretStoreError::notAnswered);
    auto manager = makeManager();
    int announced = 0;
    QObject::connect(manager.get(), &SettingsManager::settingsChanged, [&] { ++announced; });
    // Before any answer, the overall state is waiting, not kept or failed.
    EXPECT_EQ(manager->secretKeeping(), SecretKeeping::waiting);
    // Saves meanwhile write nothing over the unread items; a typed key goes over its item.
    manager->updateShowMenuBarIcon(false);
    Model typed = manager->settings().modelProviders.at(1);
    typed.apiKey = QStringLiteral("sk-typed");
    manager->updateModelProvider(typed);
    ASSERT_TRUE(runEventsUntil([&] { return m_secrets.callCount() >= 2; })); // asked, and asked again
    EXPECT_EQ(manager->secretKeeping(), SecretKeeping::waiting);
    EXPECT_TRUE(manager->secretCallsWaiting());
    // The guarded token stays empty until a read answers.
    EXPECT_EQ(manager->threadSafeGithubAccessToken(), QString());

    m_secrets.setFailure(std::nullopt);
    // Once the store answers, the late reads fill the token and M1's key.
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(manager->secretKeeping(), SecretKeeping::kept);
    EXPECT_GE(announced, 2);
    EXPECT_EQ(manager->settings().githubAccessToken, QStringLiteral("ghp_late"));
    EXPECT_EQ(manager->threadSafeGithubAccessToken(), QStringLiteral("ghp_late"));
    const QList<Model> used = manager->getModelProviders();
    EXPECT_EQ(used.at(0).apiKey, QStringLiteral("sk-late"));
    // M2's key typed while the store was silent wins over its stored key.
    EXPECT_EQ(used.at(1).apiKey, QStringLiteral("sk-typed"));
    EXPECT_EQ(manager->settings().modelProviders.at(1).apiKey, QStringLiteral("sk-typed"));
    // The store ends with the late-read token and M1 key unchanged, and M2's item replaced by the
    // typed key.
    EXPECT_EQ(m_secrets.secrets(),
              (QHash<QString, QString>{{SettingsManager::githubTokenAccount(), QStringLiteral("ghp_late")},
                                       {m1, QStringLiteral("sk-late")},
                                       {m2, QStringLiteral("sk-typed")}}));
    // Neither the late-read keys nor the typed key ever reached the file.
    EXPECT_FALSE(readFile(settingsPath()).contains("sk-"));
}

// What reaches the keychain is the field's value when the call is made, never the keystrokes on the way: a token
// typed and erased while the keychain is late leaves the stored one, which is read and used once it answers; of
// several values only the last one is written.
TEST_F(SettingsManagerTest, AWriteCarriesTheFieldsValueWhenItIsMade)
{
    const QString token = SettingsManager::githubTokenAccount();
    struct Case {
        QStringList typed;
        QString kept;
    };
    // First case: typing x then erasing it leaves the stored ghp_V, which is then read and used.
    // Second case: of x, xy and x, only the final x is written to the store.
    const Case cases[] = {
        {{QStringLiteral("x"), QString()}, QStringLiteral("ghp_V")},
        {{QStringLiteral("x"), QStringLiteral("xy"), QStringLiteral("x")}, QStringLiteral("x")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.join(QLatin1Char(',')).toStdString());
        // A fresh store and manager for each case, so one case's writes cannot reach the next.
        MemorySecretStore secrets;
        ASSERT_TRUE(secrets.storeSecret(token, QStringLiteral("ghp_V")));
        secrets.setFailure(SecretStoreError::notAnswered);
        SettingsManager manager(locations(), secrets, m_clock);
        for (const QString &value : c.typed) {
            manager.updateGithubAccessToken(value);
        }
        secrets.setFailure(std::nullopt);
        ASSERT_TRUE(waitForSecretAnswers(manager));
        EXPECT_EQ(secrets.secrets().value(token), c.kept);
        EXPECT_EQ(manager.settings().githubAccessToken, c.kept);
        EXPECT_EQ(manager.threadSafeGithubAccessToken(), c.kept);
    }
}

// What the keychain could not take it takes once the store says it may: a store it refused (a locked keyring), or
// that failed otherwise, is never shown as kept nor the one as the other, and no keychain at all says so; the value
// stays in the record and out of settings.json, is asked again at each save, and is stored, and the unread key read,
// once the store announces the service may take them now.
TEST_F(SettingsManagerTest, WhatTheKeychainCouldNotTakeItTakesOnceItMay)
{
    const QString token = SettingsManager::githubTokenAccount();
    const QString m1 = SettingsManager::apiKeyAccount(QStringLiteral("M1"));
    struct Case {
        SecretStoreError failure;
        SecretKeeping shown;
    };
    // Each store failure has its own SecretKeeping value; unavailable is shown as notKept.
    for (const Case c : {Case{SecretStoreError::refused, SecretKeeping::refused},
                         Case{SecretStoreError::noKeyring, SecretKeeping::noKeyring},
                         Case{SecretStoreError::asksEachChange, SecretKeeping::asksEachChange},
                         Case{SecretStoreError::failed, SecretKeeping::failed},
                         Case{SecretStoreError::unavailable, SecretKeeping::notKept}}) {
        SCOPED_TRACE(secretStoreErrorText(c.failure).toStdString());
        writeSettingsFile(R"({"modelProviders":[
            {"id":"M1","name":"A","triggerPrefix":"a","endpointURL":"http://127.0.0.1/v1"}]})");
        MemorySecretStore secrets;
        ASSERT_TRUE(secrets.storeSecret(m1, QStringLiteral("sk-stored")));
        secrets.setFailure(c.failure);
        SettingsManager manager(locations(), secrets, m_clock);
        manager.updateGithubAccessToken(QStringLiteral("ghp_typed"));
        ASSERT_TRUE(waitForSecretAnswers(manager));
        EXPECT_EQ(manager.secretKeeping(), c.shown);
        EXPECT_EQ(manager.threadSafeGithubAccessToken(), QStringLiteral("ghp_typed"));
        // The token the store could not take lives only in memory, yet stays out of the file.
        EXPECT_FALSE(readFile(settingsPath()).contains("ghp_typed"));
        const int calls = secrets.callCount();
        manager.updateShowMenuBarIcon(false);
        ASSERT_TRUE(waitForSecretAnswers(manager));
        // Each save asks the store again, so the call count rises while the failure lasts.
        EXPECT_GT(secrets.callCount(), calls);
        EXPECT_EQ(manager.secretKeeping(), c.shown);

        secrets.setFailure(std::nullopt);
        // announceChange signals that the store may take values now. Without another save, the
        // held token is stored and M1's unread key is read.
        secrets.announceChange();
        EXPECT_TRUE(runEventsUntil([&] { return secrets.secrets().value(token) == QStringLiteral("ghp_typed"); }));
        ASSERT_TRUE(waitForSecretAnswers(manager));
        EXPECT_EQ(manager.secretKeeping(), SecretKeeping::kept);
        EXPECT_EQ(manager.getModelProviders().at(0).apiKey, QStringLiteral("sk-stored"));
        // After the change notice too, the token stays out of the file.
        EXPECT_FALSE(readFile(settingsPath()).contains("ghp_typed"));
    }
}

// No keystroke has the keyring ask anything: a value the keychain refused (its keyring locked, or none to keep it in,
// or a change it asks to confirm) is asked for once the person has finished entering it, also when the refusal comes
// after; once per value, so a prompt cancelled is asked again only for a value changed and finished again; and a value
// changed after it was finished is not asked for when the refusal of the finished one comes.
TEST_F(SettingsManagerTest, ARefusedValueIsAskedForOnceThePersonHasFinishedEnteringIt)
{
    const QString token = SettingsManager::githubTokenAccount();
    for (const SecretStoreError refusal :
         {SecretStoreError::refused, SecretStoreError::noKeyring, SecretStoreError::asksEachChange}) {
        SCOPED_TRACE(secretStoreErrorText(refusal).toStdString());
        MemorySecretStore secrets;
        secrets.setFailure(refusal);
        SettingsManager manager(locations(), secrets, m_clock);
        // Simulates typing one character at a time, one update per prefix: "ghp_one" makes seven
        // updates, none of them finished.
        const auto type = [&](const QString &value) {
            for (qsizetype length = 1; length <= value.size(); ++length) {
                manager.updateGithubAccessToken(value.left(length));
            }
        };
        type(QStringLiteral("ghp_one"));
        ASSERT_TRUE(waitForSecretAnswers(manager));
        // Keystrokes alone never prompt, even though each one was refused.
        EXPECT_EQ(secrets.promptsAsked(), 0);

        // Left before its refusal came; left again, and a save.
        type(QStringLiteral("ghp_two"));
        // Finishing entry after the refusal has been decided still prompts, once, for the finished
        // value.
        manager.secretEntryFinished(token);
        ASSERT_TRUE(waitForSecretAnswers(manager));
        EXPECT_EQ(secrets.promptsAsked(), 1);
        // Finishing again with the same value, plus a save, does not prompt a second time for it.
        manager.secretEntryFinished(token);
        manager.updateShowMenuBarIcon(false);
        ASSERT_TRUE(waitForSecretAnswers(manager));
        EXPECT_EQ(secrets.promptsAsked(), 1);

        // Left, then typed on before the refusal came.
        manager.updateGithubAccessToken(QStringLiteral("ghp_three"));
        manager.secretEntryFinished(token);
        // The finished value changed before its refusal came back, so no prompt is raised for the
        // outdated one, and the newer one is not yet finished.
        manager.updateGithubAccessToken(QStringLiteral("ghp_three_more"));
        ASSERT_TRUE(waitForSecretAnswers(manager));
        EXPECT_EQ(secrets.promptsAsked(), 1);

        // A prompt answered: the value is kept.
        secrets.setPromptAnswer(true);
        type(QStringLiteral("ghp_kept"));
        ASSERT_TRUE(waitForSecretAnswers(manager));
        manager.secretEntryFinished(token);
        ASSERT_TRUE(waitForSecretAnswers(manager));
        EXPECT_EQ(secrets.promptsAsked(), 2);
        EXPECT_EQ(secrets.secrets().value(token), QStringLiteral("ghp_kept"));
        EXPECT_EQ(manager.secretKeeping(), SecretKeeping::kept);
    }
}

// A value finished while the keyring was locked, its unlock cancelled, is stored once the keyring reads unlocked
// though that keyring asks to confirm each change: the confirmation is asked apart from the unlock, once.
TEST_F(SettingsManagerTest, AHeldValueIsConfirmedOnceItsKeyringReadsUnlocked)
{
    const QString token = SettingsManager::githubTokenAccount();
    MemorySecretStore secrets;
    // The keyring is locked; finishing the token raises one prompt, which is not accepted.
    secrets.setFailure(SecretStoreError::refused);
    SettingsManager manager(locations(), secrets, m_clock);
    manager.updateGithubAccessToken(QStringLiteral("ghp_held"));
    manager.secretEntryFinished(token);
    ASSERT_TRUE(waitForSecretAnswers(manager));
    EXPECT_EQ(secrets.promptsAsked(), 1);

    // Unlocked elsewhere: the store that follows asks to confirm, and is.
    secrets.setPromptAnswer(true);
    // The keyring now asks to confirm each change. On the change notice the held value is stored
    // after one more prompt, separate from the unlock prompt.
    secrets.setFailure(SecretStoreError::asksEachChange);
    secrets.announceChange();
    EXPECT_TRUE(runEventsUntil([&] { return secrets.secrets().value(token) == QStringLiteral("ghp_held"); }));
    ASSERT_TRUE(waitForSecretAnswers(manager));
    EXPECT_EQ(secrets.promptsAsked(), 2);
    EXPECT_EQ(manager.secretKeeping(), SecretKeeping::kept);
}

// The quit says how many changes it loses: those the keychain refused and those still waiting for it (a keychain that
// never answers), never a secret settings.json still holds; once, the destructor saying it no more.
TEST_F(SettingsManagerTest, TheQuitSaysWhatSecretChangesItLoses)
{
    // M1's key is still in the file and is not counted as lost. The refused token and M2's key,
    // still waiting on a silent store, make the two lost changes.
    writeSettingsFile(R"({"modelProviders":[
        {"id":"M1","name":"A","triggerPrefix":"a","endpointURL":"http://127.0.0.1/v1","apiKey":"sk-file"},
        {"id":"M2","name":"B","triggerPrefix":"b","endpointURL":"http://127.0.0.1/v2"}]})");
    const QString lost = QStringLiteral("⚠️ 2 secret change(s) the keychain has not taken are lost with this quit");
    m_secrets.setFailure(SecretStoreError::refused);
    auto manager = makeManager();
    manager->updateGithubAccessToken(QStringLiteral("ghp_refused"));
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    m_secrets.setFailure(SecretStoreError::notAnswered);
    Model typed = manager->settings().modelProviders.at(1);
    typed.apiKey = QStringLiteral("sk-waiting");
    manager->updateModelProvider(typed);
    ASSERT_TRUE(manager->secretCallsWaiting());

    LogCapture logs;
    // Called twice, then the manager is destroyed; the loss is logged only once over all three.
    manager->tellSecretsLostWithQuit();
    manager->tellSecretsLostWithQuit();
    m_secrets.setFailure(SecretStoreError::ended);
    manager.reset();
    EXPECT_EQ(logs.joined().count(QStringLiteral("lost with this quit")), 1) << logs.joined().toStdString();
    EXPECT_TRUE(logs.contains(lost)) << logs.joined().toStdString();
}

// The keychain's name appears while a read asked before it is still under way: that read fails as no service, and
// the read the announcement asks for must not be lost behind it.
TEST_F(SettingsManagerTest, AReadUnderWayWhenTheKeychainComesRoundIsAskedAgainOnceItFails)
{
    // Unavailable until it comes round; the first read waits until the test lets it answer.
    class ComingRound final : public SecretStore {
    public:
        // Writes, deletes and change handlers go straight to the inner memory store; only the
        // first read is held back.
        std::expected<void, SecretStoreError> storeSecret(const QString &account, const QString &secret) override
        {
            return m_store.storeSecret(account, secret);
        }
        std::expected<std::optional<QString>, SecretStoreError> readSecret(const QString &account) override
        {
            // exchange returns the old flag, so the first read alone blocks until released and
            // then reports no service; later reads go to the inner store.
            if (!m_firstReadStarted.exchange(true)) {
                std::unique_lock lock(m_mutex);
                m_released.wait(lock, [this] { return m_release; });
                return std::unexpected(SecretStoreError::unavailable);
            }
            return m_store.readSecret(account);
        }
        std::expected<void, SecretStoreError> deleteSecret(const QString &account) override
        {
            return m_store.deleteSecret(account);
        }
        // The handler is registered on the inner store, so announceChange on m_store reaches the
        // manager.
        void setChangeHandler(std::function<void()> handler) override { m_store.setChangeHandler(std::move(handler)); }

        // The flag is set under the mutex before notifying, so the blocked read cannot miss the
        // wake-up.
        void releaseTheFirstRead()
        {
            {
                const std::lock_guard lock(m_mutex);
                m_release = true;
            }
            m_released.notify_all();
        }

        MemorySecretStore m_store;
        // Atomic because the test thread polls it while the read runs on another thread.
        std::atomic_bool m_firstReadStarted = false;

    private:
        std::mutex m_mutex;
        std::condition_variable m_released;
        bool m_release = false;
    } secrets;
    ASSERT_TRUE(secrets.m_store.storeSecret(SettingsManager::githubTokenAccount(), QStringLiteral("ghp_stored")));
    SettingsManager manager(locations(), secrets, m_clock);
    // Waits until the first read is blocked inside readSecret.
    ASSERT_TRUE(runEventsUntil([&] { return secrets.m_firstReadStarted.load(); }));
    // The change notice arrives while that read is still blocked. Only then is the read released
    // to fail as no service, and the read the notice asked for must still follow.
    secrets.m_store.announceChange();
    processPendingEvents();
    secrets.releaseTheFirstRead();
    EXPECT_TRUE(runEventsUntil([&] { return manager.threadSafeGithubAccessToken() == QStringLiteral("ghp_stored"); }));
    ASSERT_TRUE(waitForSecretAnswers(manager));
    EXPECT_EQ(manager.secretKeeping(), SecretKeeping::kept);
}

TEST_F(SettingsManagerTest, QuickLinkUpdatesAndRemovals)
{
    auto manager = makeManager();
    // Positional QuickLinkData: id, name, URL, then empty or zero optional fields, no keywords,
    // key code and modifiers 0, and not a system default.
    const MivolkSettings::QuickLinkData link{QStringLiteral("q"),
                                             QStringLiteral("A"),
                                             QStringLiteral("https://a"),
                                             std::nullopt,
                                             {},
                                             std::nullopt,
                                             0,
                                             0,
                                             false};
    // The same link is added twice; removing q below leaves only r.
    manager->addQuickLink(link);
    manager->addQuickLink(link);
    manager->addQuickLink({QStringLiteral("r"),
                           QStringLiteral("B"),
                           QStringLiteral("https://b"),
                           std::nullopt,
                           {},
                           std::nullopt,
                           0,
                           0,
                           false});

    // Advancing the clock makes any save visible through lastModified.
    m_clock.advance(5s);
    const QByteArray before = readFile(settingsPath());
    const QDateTime stamp = manager->settings().lastModified;
    MivolkSettings::QuickLinkData unknown = link;
    unknown.id = QStringLiteral("nope");
    // Updating an id that is not there changes nothing: lastModified and the file bytes stay as
    // they were.
    manager->updateQuickLink(unknown);
    EXPECT_EQ(manager->settings().lastModified, stamp);
    EXPECT_EQ(readFile(settingsPath()), before);

    manager->removeQuickLink(QStringLiteral("q"));
    ASSERT_EQ(manager->settings().quickLinks.size(), 1);
    EXPECT_EQ(manager->settings().quickLinks.at(0).id, QStringLiteral("r"));

    m_clock.advance(5s);
    // Removing an id that is not there still saves: lastModified and the file both take the
    // clock's new time.
    manager->removeQuickLink(QStringLiteral("nope"));
    EXPECT_EQ(manager->settings().lastModified, m_clock.now());
    EXPECT_EQ(settingsFile().value(QStringLiteral("lastModified")).toString(), formatStoredDate(m_clock.now()));
}

TEST_F(SettingsManagerTest, ASaveTheNextStartCouldNotLoadLeavesTheFileAsItWas)
{
    auto manager = makeManager();
    MivolkSettings::QuickLinkData link{
        QStringLiteral("big"), QStringLiteral("Big"), QString(), std::nullopt, {}, std::nullopt, 0, 0, false};
    manager->addQuickLink(link);
    // One quick link brings settings.json to exactly the limit, which a start still loads.
    link.urlString = QString(kMaxJsonFileBytes - readFile(settingsPath()).size(), u'a');
    manager->updateQuickLink(link);
    const QByteArray atTheLimit = readFile(settingsPath());
    ASSERT_EQ(atTheLimit.size(), kMaxJsonFileBytes);
    const MivolkSettings saved = manager->settings();

    LogCapture logs;
    m_clock.advance(5s);
    link.id = QStringLiteral("small");
    link.urlString = QStringLiteral("https://a");
    // Any further link would push the file past the limit. The save is refused and the file stays
    // at its limit-sized contents.
    manager->addQuickLink(link);
    EXPECT_TRUE(logs.contains(QStringLiteral("Failed to save settings: they would take")));
    EXPECT_EQ(readFile(settingsPath()), atTheLimit);
    EXPECT_EQ(manager->settings().quickLinks.size(), 2); // the record keeps its change, as with any failed write

    manager.reset();
    manager = makeManager();
    // A fresh start loads the last record that was saved, not the in-memory change that could not
    // be written.
    EXPECT_EQ(manager->settings(), saved);
}

TEST_F(SettingsManagerTest, HotkeyUpdatesLogAndSave)
{
    auto manager = makeManager();
    LogCapture logs;
    manager->updateProjectPickerShortcut(11, 4352);
    // Reset brings back key code 40 and modifiers 256, and that default is what reaches the file.
    manager->resetProjectPickerShortcut();
    EXPECT_TRUE(logs.contains(QStringLiteral("🔑 Updating project picker shortcut: keyCode=11, modifiers=4352")));
    EXPECT_TRUE(logs.contains(QStringLiteral("🔑 Project picker shortcut reset: keyCode=40, modifiers=256")));
    EXPECT_EQ(settingsFile().value(QStringLiteral("projectPickerShortcutKeyCode")).toInt(), 40);

    manager->updateWindowHotkey(QStringLiteral("left-half"), QStringLiteral("Ctrl+Alt+Left"), 123, 2304);
    manager->updateAppHotkey(QStringLiteral("firefox.desktop"), QStringLiteral("Alt+F"), 3, 2048);
    // getWindowHotkey returns an optional, present while the id has a binding.
    EXPECT_EQ(manager->getWindowHotkey(QStringLiteral("left-half"))->keyCode, 123);
    EXPECT_EQ(settingsFile()
                  .value(QStringLiteral("appHotkeys"))
                  .toObject()
                  .value("firefox.desktop")
                  .toObject()
                  .value("hotkey")
                  .toString(),
              QStringLiteral("Alt+F"));
    // Removing the only window hotkey saves an empty object, not a missing member.
    manager->removeWindowHotkey(QStringLiteral("left-half"));
    EXPECT_FALSE(manager->getWindowHotkey(QStringLiteral("left-half")).has_value());
    EXPECT_TRUE(settingsFile().value(QStringLiteral("windowHotkeys")).toObject().isEmpty());
}
