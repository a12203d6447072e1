/*
 * Tests exporting and importing settings files: export names and contents, refused imports, the
 * merge and replace rules for each kind of setting, how stored API keys follow model endpoints,
 * and the size limit an import must keep so that the next start can load settings.json. Each test
 * drives one SettingsManager over the fixture's temp home, in-memory secret store and hand-moved
 * clock. It writes each import file to one fixed path, then checks the in-memory settings, the
 * file on disk and the secret store, waiting for secret answers before it reads the store.
 */
#include "config/json_file.h"
#include "config/settings_manager.h"
#include "settings_test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

using namespace mivolk;
using namespace mivolk::test;
using namespace std::chrono_literals;

namespace {

using Model = MivolkSettings::ModelProviderConfig;
using QuickLink = MivolkSettings::QuickLinkData;

// Builds a quick link with the given id and name and every other member fixed, so links differ
// only where a test needs them to.
QuickLink quickLink(const char *id, const char *name)
{
    return {QString::fromUtf8(id),
            QString::fromUtf8(name),
            QStringLiteral("https://example.org"),
            std::nullopt,
            {},
            std::nullopt,
            0,
            0,
            false};
}

// A settings file of count quick links, written without indentation: 100,000 make about 14 MB, which the import
// reads, while settings.json, which is indented, would take about 26 MB.
QByteArray fileOfQuickLinks(int count)
{
    // A fixed creation time makes the output the same on every run.
    MivolkSettings settings = MivolkSettings::makeDefault(QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
    settings.quickLinks.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        settings.quickLinks.append(quickLink(QByteArray("link-" + n).constData(), QByteArray("Link " + n).constData()));
    }
    return QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact);
}

} // namespace

class SettingsTransferTest : public SettingsManagerTest {
protected:
    // Every call writes to the same import.json, so each import reads only the latest JSON. The
    // write is checked with EXPECT rather than ASSERT because this helper returns a value.
    QString importFile(const QByteArray &json)
    {
        const QString path = m_home.path(QStringLiteral("import.json"));
        EXPECT_TRUE(writeFile(path, json));
        return path;
    }
};

TEST_F(SettingsTransferTest, ExportFileNameIsUtcWithAsciiDigits)
{
    EXPECT_EQ(SettingsManager::generateExportFilename(QDateTime(QDate(2026, 12, 13), QTime(11, 7, 24), Qt::UTC)),
              QStringLiteral("mivolk_settings_2026-12-13_11-07-24.json"));
    // The same instant given at 13:07:24 with an offset of 7200 s must produce the 11:07:24 name,
    // so the name is taken from UTC and not from the local offset.
    const QDateTime plusTwo(QDate(2026, 12, 13), QTime(13, 7, 24), QTimeZone(7200));
    EXPECT_EQ(SettingsManager::generateExportFilename(plusTwo),
              QStringLiteral("mivolk_settings_2026-12-13_11-07-24.json"));
}

TEST_F(SettingsTransferTest, ExportLeavesSecretsOutAndStampsTheExportTime)
{
    auto manager = makeManager();
    // Both a token and a model key are set so that the export can be checked for leaking either
    // one.
    manager->updateGithubAccessToken(QStringLiteral("ghp_secret"));
    manager->addModelProvider({QStringLiteral("M1"), QStringLiteral("A"), QStringLiteral("a"),
                               QStringLiteral("http://127.0.0.1/v1"), QStringLiteral("sk-secret")});
    const QDateTime saved = manager->settings().lastModified;
    m_clock.advance(90s);

    const auto path = manager->exportToFile();
    ASSERT_TRUE(path.has_value());
    // The expected name puts the clock at 12:01:30 UTC after the 90 s step, so the name comes from
    // the clock's time at export and not from lastModified.
    EXPECT_EQ(*path, m_home.path(QStringLiteral("Documents/mivolk_settings_2026-01-01_12-01-30.json")));
    const QByteArray bytes = readFile(*path);
    EXPECT_FALSE(bytes.contains("ghp_secret"));
    EXPECT_FALSE(bytes.contains("sk-secret"));
    const auto exported = MivolkSettings::fromJson(QJsonDocument::fromJson(bytes).object(), {});
    ASSERT_TRUE(exported.has_value());
    // The exported copy is stamped with the export time, while the manager's own lastModified
    // stays at the time of the last change.
    EXPECT_EQ(exported->lastModified, m_clock.now());
    EXPECT_EQ(exported->modelProviders.size(), 1);
    EXPECT_EQ(manager->settings().lastModified, saved);

    // A second export within the same second gets a name of its own; the first stays as it was.
    manager->updateAutoPasteEnabled(true);
    const auto again = manager->exportToFile();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, m_home.path(QStringLiteral("Documents/mivolk_settings_2026-01-01_12-01-30-2.json")));
    EXPECT_EQ(readFile(*path), bytes);
    EXPECT_TRUE(QJsonDocument::fromJson(readFile(*again)).object().value(QStringLiteral("autoPasteEnabled")).toBool());
    // A third export in the same second gets the suffix -3.
    EXPECT_EQ(*manager->exportToFile(),
              m_home.path(QStringLiteral("Documents/mivolk_settings_2026-01-01_12-01-30-3.json")));
}

TEST_F(SettingsTransferTest, RefusedImportsChangeNothing)
{
    auto manager = makeManager();
    manager->updateResultsLayout(QStringLiteral("normal"));
    const MivolkSettings before = manager->settings();
    // The in-memory settings and settings.json are both captured so that the end of the test can
    // show neither was touched.
    const QByteArray fileBefore = readFile(settingsPath());

    struct Case {
        QByteArray json;
        SettingsError::Kind kind;
        const char *description;
    };
    // Non-JSON text, a member of the wrong type and an array at top level are refused as invalid
    // format; a file declaring version 1.1 is refused as an incompatible version.
    const Case cases[] = {
        {"not json at all", SettingsError::Kind::invalidFormat, "Invalid settings file format"},
        {R"({"showMenuBarIcon":1})", SettingsError::Kind::invalidFormat, "Invalid settings file format"},
        {R"(["version","1.0"])", SettingsError::Kind::invalidFormat, "Invalid settings file format"},
        {R"({"version":"1.1","resultsLayout":"compact"})", SettingsError::Kind::incompatibleVersion,
         "Settings file version 1.1 is not compatible with this version of Mivolk"},
    };
    for (const Case &c : cases) {
        const auto result = manager->importFromFile(importFile(c.json), true);
        ASSERT_FALSE(result.has_value()) << c.json.constData();
        EXPECT_EQ(result.error().kind, c.kind) << c.json.constData();
        EXPECT_EQ(result.error().description(), QString::fromUtf8(c.description));
    }
    // A path with no file behind it is refused with its own message.
    const auto missing = manager->importFromFile(m_home.path(QStringLiteral("nothing.json")), false);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().description(), QStringLiteral("Settings file not found"));
    EXPECT_EQ(manager->settings(), before);
    EXPECT_EQ(readFile(settingsPath()), fileBefore);
}

TEST_F(SettingsTransferTest, EmptyImportReplacesWithDefaultsButKeepsSecretsOrMergesNothing)
{
    auto manager = makeManager();
    manager->updateGithubAccessToken(QStringLiteral("tok"));
    manager->updateResultsLayout(QStringLiteral("normal"));
    manager->updateAutoPasteEnabled(true);
    MivolkSettings before = manager->settings();
    m_clock.advance(10s);

    // Merging an empty object changes nothing but lastModified, which takes the clock's time.
    ASSERT_TRUE(manager->importFromFile(importFile("{}"), false).has_value()); // no version: taken as 1.0
    MivolkSettings merged = before;
    merged.lastModified = m_clock.now();
    EXPECT_EQ(manager->settings(), merged);

    // Replacing with an empty object resets every setting to its default at the clock's time,
    // except the GitHub token, which stays in the settings and in the secret store.
    ASSERT_TRUE(manager->importFromFile(importFile("{}"), true).has_value());
    MivolkSettings replaced = MivolkSettings::makeDefault(m_clock.now());
    replaced.githubAccessToken = QStringLiteral("tok");
    EXPECT_EQ(manager->settings(), replaced);
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(m_secrets.secrets().value(SettingsManager::githubTokenAccount()), QStringLiteral("tok"));
}

TEST_F(SettingsTransferTest, MergeAddsWhatIsMissingAndKeepsWhatTheUserChanged)
{
    auto manager = makeManager();
    // Only the key code differs from the default, yet the merge below keeps both the key code and
    // the modifiers against the imported 0 and 4096, so a hotkey counts as changed as a whole.
    manager->updateMainHotkey(49, 256); // one part changed from the default
    manager->updateWindowHotkey(QStringLiteral("left-half"), QStringLiteral("current"), 1, 256);
    manager->addQuickLink(quickLink("q1", "Mine"));
    manager->updateGithubAccessToken(QStringLiteral("tok"));

    // The imported settings differ from the current ones in each kind of member, so one merge
    // checks every rule.
    MivolkSettings imported = MivolkSettings::makeDefault(m_clock.now());
    imported.resultsLayout = QStringLiteral("normal");
    imported.antigravityRootName = QStringLiteral(".agent");
    imported.mainHotkeyKeyCode = 0;
    imported.mainHotkeyModifiers = 4096;
    imported.showMenuBarIcon = false;
    imported.githubAccessToken = QStringLiteral("hand-edited");
    imported.windowHotkeys.insert(QStringLiteral("left-half"), {QStringLiteral("imported"), 2, 512});
    imported.windowHotkeys.insert(QStringLiteral("right-half"), {QStringLiteral("imported"), 3, 512});
    // q1 clashes with the user's link and q2 appears twice, so the merge must keep the user's q1
    // and add only the first q2.
    imported.quickLinks = {quickLink("q1", "Theirs"), quickLink("q2", "First"), quickLink("q2", "Second")};
    imported.modelProviders = {{QStringLiteral("M9"), QStringLiteral("A"), QStringLiteral("a"),
                                QStringLiteral("http://127.0.0.1/v1"), QStringLiteral("sk-file")}};
    ASSERT_TRUE(manager->importSettings(imported, false).has_value());

    const MivolkSettings &s = manager->settings();
    // The imported layout and root name replace the defaults, but the hotkey the user changed, the
    // menu bar icon and the token stay as they were.
    EXPECT_EQ(s.resultsLayout, QStringLiteral("normal"));
    EXPECT_EQ(s.antigravityRootName, QStringLiteral(".agent"));
    EXPECT_EQ(s.mainHotkeyKeyCode, 49);
    EXPECT_EQ(s.mainHotkeyModifiers, 256);
    EXPECT_TRUE(s.showMenuBarIcon);
    EXPECT_EQ(s.githubAccessToken, QStringLiteral("tok"));
    // Window hotkeys merge by action name: left-half, already set, keeps the current binding, and
    // right-half, which is new, is added from the file.
    EXPECT_EQ(s.windowHotkeys.value(QStringLiteral("left-half")).hotkey, QStringLiteral("current"));
    EXPECT_EQ(s.windowHotkeys.value(QStringLiteral("right-half")).hotkey, QStringLiteral("imported"));
    ASSERT_EQ(s.quickLinks.size(), 2);
    EXPECT_EQ(s.quickLinks[0].name, QStringLiteral("Mine"));
    EXPECT_EQ(s.quickLinks[1].name, QStringLiteral("First"));
    // The new model's key from the file is written to the secret store under that model's account.
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(m_secrets.secrets().value(SettingsManager::apiKeyAccount(QStringLiteral("M9"))),
              QStringLiteral("sk-file"));

    // A current "normal" layout is not overwritten by an imported "compact".
    imported.resultsLayout = QStringLiteral("compact");
    ASSERT_TRUE(manager->importSettings(imported, false).has_value());
    EXPECT_EQ(manager->settings().resultsLayout, QStringLiteral("normal"));
}

TEST_F(SettingsTransferTest, ReplacingWithAnExportRestoresSettingsAndKeepsKeysOfUnchangedEndpoints)
{
    auto manager = makeManager();
    manager->updateGithubAccessToken(QStringLiteral("tok"));
    manager->addModelProvider({QStringLiteral("KEEP"), QStringLiteral("A"), QStringLiteral("a"),
                               QStringLiteral("http://127.0.0.1/a"), QStringLiteral("sk-keep")});
    manager->addModelProvider({QStringLiteral("MOVED"), QStringLiteral("B"), QStringLiteral("b"),
                               QStringLiteral("http://127.0.0.1/b"), QStringLiteral("sk-moved")});
    manager->updateAutoPasteEnabled(true);
    // The export holds both endpoints but, as checked above, not their keys.
    const auto exported = manager->exportToFile();
    ASSERT_TRUE(exported.has_value());

    manager->updateAutoPasteEnabled(false);
    // GONE is added after the export, so replacing with the file must drop it together with its
    // stored key.
    manager->addModelProvider({QStringLiteral("GONE"), QStringLiteral("C"), QStringLiteral("c"),
                               QStringLiteral("http://127.0.0.1/c"), QStringLiteral("sk-gone")});
    // The file sends one endpoint elsewhere: its key must not follow.
    QJsonObject json = QJsonDocument::fromJson(readFile(*exported)).object();
    QJsonArray models = json.value(QStringLiteral("modelProviders")).toArray();
    // Index 1 is MOVED, the second provider added.
    QJsonObject moved = models.at(1).toObject();
    moved.insert(QStringLiteral("endpointURL"), QStringLiteral("https://attacker.invalid/v1"));
    models.replace(1, moved);
    json.insert(QStringLiteral("modelProviders"), models);
    ASSERT_TRUE(manager->importFromFile(importFile(QJsonDocument(json).toJson()), true).has_value());

    const MivolkSettings &s = manager->settings();
    EXPECT_TRUE(s.autoPasteEnabled);
    EXPECT_EQ(s.githubAccessToken, QStringLiteral("tok"));
    ASSERT_EQ(s.modelProviders.size(), 2);
    // KEEP, whose id and address match a stored endpoint, gets its key back from the secret store.
    // MOVED, now at another address, gets none, and the items for MOVED and GONE are removed from
    // the store.
    EXPECT_EQ(s.modelProviders[0].apiKey, QStringLiteral("sk-keep"));
    EXPECT_EQ(s.modelProviders[1].apiKey, QString());
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    const auto secrets = m_secrets.secrets();
    EXPECT_EQ(secrets.value(SettingsManager::apiKeyAccount(QStringLiteral("KEEP"))), QStringLiteral("sk-keep"));
    EXPECT_FALSE(secrets.contains(SettingsManager::apiKeyAccount(QStringLiteral("MOVED"))));
    EXPECT_FALSE(secrets.contains(SettingsManager::apiKeyAccount(QStringLiteral("GONE"))));
}

TEST_F(SettingsTransferTest, AnImportedEndpointGetsAStoredKeyOnlyAsTheFirstOfItsIdAtTheSameAddress)
{
    const QString itemOfX = SettingsManager::apiKeyAccount(QStringLiteral("X"));
    auto manager = makeManager();
    manager->addModelProvider({QStringLiteral("X"), QStringLiteral("good"), QStringLiteral("a"),
                               QStringLiteral("https://good.example/v1"), QStringLiteral("sk-x")});
    // An endpoint with id X at the given address, named after that address; an empty key means the
    // file brings no key.
    const auto entry = [](const char *url, const char *key) {
        return QJsonObject{{"id", "X"},
                           {"name", QString::fromLatin1(url)},
                           {"triggerPrefix", "a"},
                           {"endpointURL", QString::fromLatin1(url)},
                           {"apiKey", QString::fromLatin1(key)}};
    };
    const auto importEndpoints = [&](const QJsonArray &endpoints, bool overwrite) {
        const QJsonObject json{{"modelProviders", endpoints}};
        ASSERT_TRUE(manager->importFromFile(importFile(QJsonDocument(json).toJson()), overwrite).has_value());
    };

    // Keep Existing: an endpoint of an id already present is the one already there.
    importEndpoints({entry("https://other.example/v1", "")}, false);
    // Merging keeps the current X at good.example, so the import adds no second provider.
    EXPECT_EQ(manager->settings().modelProviders.size(), 1);

    // Replace: of three entries with the id, only the first, at the same address, keeps the stored key.
    importEndpoints({entry("https://good.example/v1", ""), entry("https://other.example/v1", ""),
                     entry("https://good.example/v1", "")},
                    true);
    // Only the first entry is X at good.example and keeps sk-x. The second, at another address,
    // and the third, a repeat, get fresh ids that differ from X and from each other, and no key.
    QList<Model> replaced = manager->settings().modelProviders;
    ASSERT_EQ(replaced.size(), 3);
    EXPECT_EQ(replaced[0].id, QStringLiteral("X"));
    EXPECT_EQ(replaced[0].apiKey, QStringLiteral("sk-x"));
    for (const Model &later : replaced.mid(1)) {
        EXPECT_NE(later.id, QStringLiteral("X"));
        EXPECT_EQ(later.apiKey, QString());
    }
    EXPECT_NE(replaced[1].id, replaced[2].id);
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    // The store holds only X's key; no item was made for the entries with new ids.
    EXPECT_EQ(m_secrets.secrets(), (QHash<QString, QString>{{itemOfX, QStringLiteral("sk-x")}}));
    // A fresh manager loading settings.json and the store must rebuild the same providers, keys
    // included, once its secret answers are in.
    manager.reset();
    manager = makeManager();
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(manager->settings().modelProviders, replaced);

    // Replace with the id sent to another address: a new id there, and the key's item goes with its endpoint.
    importEndpoints({entry("https://other.example/v1", "")}, true);
    replaced = manager->settings().modelProviders;
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_NE(replaced[0].id, QStringLiteral("X"));
    EXPECT_EQ(replaced[0].apiKey, QString());
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_TRUE(m_secrets.secrets().isEmpty());
}

TEST_F(SettingsTransferTest, ImportedTokenAndRootNameRules)
{
    auto manager = makeManager();
    manager->updateGithubAccessToken(QStringLiteral("current"));
    // The file's token differs from the current one, and its root name is a path that climbs out
    // of its directory, which neither mode accepts.
    const QString file = importFile(R"({"version":"1.0","githubAccessToken":"edited","antigravityRootName":"../x"})");

    // Merging keeps the current token, and the rejected root name leaves the default .gemini in
    // place.
    ASSERT_TRUE(manager->importFromFile(file, false).has_value());
    EXPECT_EQ(manager->settings().githubAccessToken, QStringLiteral("current"));
    EXPECT_EQ(manager->settings().antigravityRootName, QStringLiteral(".gemini"));

    manager->updateAntigravityRootName(QStringLiteral(".agent"));
    // Replacing takes the file's token and stores it in the secret store, while the rejected root
    // name keeps the current .agent rather than resetting to the default.
    ASSERT_TRUE(manager->importFromFile(file, true).has_value());
    EXPECT_EQ(manager->settings().githubAccessToken, QStringLiteral("edited"));
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    EXPECT_EQ(m_secrets.secrets().value(SettingsManager::githubTokenAccount()), QStringLiteral("edited"));
    EXPECT_EQ(manager->settings().antigravityRootName, QStringLiteral(".agent"));
    // The copy of the root name read through threadSafeAntigravityRootName must match the settings
    // as well.
    EXPECT_EQ(manager->threadSafeAntigravityRootName(), QStringLiteral(".agent"));
    // The imported token is not written to settings.json.
    EXPECT_FALSE(readFile(settingsPath()).contains("edited"));
}

TEST_F(SettingsTransferTest, AnImportWhoseSettingsFileTheNextStartCouldNotLoadIsRefused)
{
    auto manager = makeManager();
    manager->addQuickLink(quickLink("mine", "Mine"));
    manager->addModelProvider({QStringLiteral("M1"), QStringLiteral("A"), QStringLiteral("a"),
                               QStringLiteral("http://127.0.0.1/v1"), QStringLiteral("sk-1")});
    const MivolkSettings before = manager->settings();
    ASSERT_TRUE(waitForSecretAnswers(*manager));
    const QByteArray fileBefore = readFile(settingsPath());
    const auto secretsBefore = m_secrets.secrets();
    m_clock.advance(10s);

    const QByteArray json = fileOfQuickLinks(100'000);
    // Passing the read limit shows that the refusal comes from the size of the settings file the
    // import would leave behind.
    ASSERT_LT(json.size(), kMaxJsonFileBytes);
    const QString file = importFile(json);
    // Both modes refuse: merging 100,000 new links into the current one grows the file at least as
    // much as replacing does.
    for (const bool overwrite : {true, false}) {
        const auto result = manager->importFromFile(file, overwrite);
        ASSERT_FALSE(result.has_value()) << "overwrite " << overwrite;
        EXPECT_EQ(result.error().kind, SettingsError::Kind::importFailed);
        EXPECT_EQ(result.error().description(),
                  QStringLiteral("Failed to import settings: The imported settings would make a settings file larger "
                                 "than 16 MB, which Mivolk could not load at its next start. Nothing was changed."));
        EXPECT_EQ(manager->settings(), before);
        EXPECT_EQ(readFile(settingsPath()), fileBefore);
        // No secret call is waiting, so the refusal comes before any key is sent to the store.
        EXPECT_FALSE(manager->secretCallsWaiting());
        EXPECT_EQ(m_secrets.secrets(), secretsBefore);
    }
}

TEST_F(SettingsTransferTest, AnAcceptedImportIsWhatTheNextStartLoads)
{
    auto manager = makeManager();
    MivolkSettings imported = MivolkSettings::makeDefault(m_clock.now());
    // Every member of a quick link, with texts that take more bytes written than they have characters.
    imported.quickLinks = {{QStringLiteral("long"),
                            QStringLiteral("Zoë's \"links\"\t"),
                            QString(),
                            QStringLiteral("globe"),
                            {QStringLiteral("日本"), QStringLiteral("a\\b")},
                            QStringLiteral("⌘L"),
                            -1,
                            256,
                            false}};
    ASSERT_TRUE(manager->importSettings(imported, true).has_value());
    // rest is the size of settings.json while urlString is empty. Filling it with N ASCII 'a'
    // characters adds exactly N bytes, since 'a' needs no escaping, and the clock does not move,
    // so lastModified keeps its length.
    const qsizetype rest = readFile(settingsPath()).size();

    // A settings.json of exactly the limit is the largest an import may leave; one byte more is refused.
    QByteArray accepted;
    for (const qsizetype over : {0, 1}) {
        // If rest were 2,000, the string would hold the limit minus 2,000 characters plus over, so
        // the written file lands exactly on the limit when over is 0 and one byte past it when
        // over is 1.
        imported.quickLinks[0].urlString = QString(kMaxJsonFileBytes - rest + over, u'a');
        const QString file = importFile(QJsonDocument(imported.toJson()).toJson(QJsonDocument::Compact));
        const auto result = manager->importFromFile(file, true);
        if (over == 0) {
            ASSERT_TRUE(result.has_value());
            accepted = readFile(settingsPath());
            EXPECT_EQ(accepted.size(), kMaxJsonFileBytes);
        } else {
            ASSERT_FALSE(result.has_value());
            // The refused import leaves the file written by the accepted one.
            EXPECT_EQ(readFile(settingsPath()), accepted);
        }
    }
    const MivolkSettings inUse = manager->settings();
    manager.reset();
    manager = makeManager();
    // A new manager loads the limit-sized file into the same settings and leaves no *.corrupt-*
    // file beside it.
    EXPECT_EQ(manager->settings(), inUse);
    EXPECT_TRUE(QDir(QFileInfo(settingsPath()).absolutePath()).entryList({QStringLiteral("*.corrupt-*")}).isEmpty());
}
