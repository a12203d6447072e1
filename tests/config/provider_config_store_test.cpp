/*
 * Exercises ProviderConfigStore, which keeps a list of provider configs in providers.json and a
 * record of removed built-in providers in a file beside it. The fixture builds stores on a path
 * under a temporary config home with a ManualScheduler clock. It reads or writes the file
 * directly, bypassing the store, to see what each call saved. A store serves its kept list after
 * the first load, saves each change as the whole list, and picks up outside edits only through
 * reload. Tests cover first-use defaults, unreadable files set aside, no-op changes that skip the
 * save, merging new defaults and remembering removals.
 */
#include "config/provider_config_store.h"
#include "config/provider_template.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace mivolk;
using namespace mivolk::test;

namespace {

class ProviderConfigStoreTest : public TempHomeTest {
protected:
    // The Pexil folder under the config home, the same place standardFilePath resolves to.
    QString filePath() const { return m_home.configHome() + QStringLiteral("/Pexil/providers.json"); }
    std::unique_ptr<ProviderConfigStore> makeStore()
    {
        // A new store on every call, with no kept list, which is how the tests model a fresh start
        // that sees only what is on disk.
        return std::make_unique<ProviderConfigStore>(filePath(), m_clock, m_home.home());
    }
    // The built-in list, with its folder paths under the temporary home.
    QList<ProviderConfig> defaults() const { return ProviderConfigStore::defaultConfigs(m_home.home()); }
    QString homePath(const char *suffix) const { return m_home.home() + QString::fromUtf8(suffix); }

    // Writes behind the store's back; a store that has already loaded keeps its list until reload.
    void writeConfigs(const QList<ProviderConfig> &configs)
    {
        QJsonArray array;
        for (const ProviderConfig &config : configs) {
            array.append(config.toJson());
        }
        ASSERT_TRUE(writeFile(filePath(), QJsonDocument(array).toJson()));
    }

    // Each entry must parse, since value() on a failed decode throws. A missing file yields an
    // empty list, because the null document's array() is empty.
    QList<ProviderConfig> fileConfigs() const
    {
        QList<ProviderConfig> configs;
        for (const QJsonValue &value : QJsonDocument::fromJson(readFile(filePath())).array()) {
            configs.append(ProviderConfig::fromJson(value.toObject()).value());
        }
        return configs;
    }

    static QStringList idsOf(const QList<ProviderConfig> &configs)
    {
        QStringList ids;
        for (const ProviderConfig &config : configs) {
            ids.append(config.id);
        }
        return ids;
    }

    // After this, only a write brings the file back.
    void removeFile() { ASSERT_TRUE(QFile::remove(filePath())); }
    // Used after removeFile to tell whether a call saved anything.
    bool fileWritten() const { return QFileInfo::exists(filePath()); }

    ManualScheduler m_clock;
};

// The id doubles as the name, and paths default to none.
ProviderConfig provider(const char *id, QMap<ToolCategory, QStringList> paths = {}, bool enabled = true)
{
    return {QString::fromUtf8(id), QString::fromUtf8(id), enabled, std::move(paths)};
}

} // namespace

TEST_F(ProviderConfigStoreTest, FirstLoadWritesTheSixDefaults)
{
    auto store = makeStore();
    const auto loaded = store->load();
    ASSERT_TRUE(loaded.has_value());
    // Six built-ins in a fixed order, only the first enabled, each listing five categories.
    ASSERT_EQ(loaded->size(), 6);
    EXPECT_EQ(*loaded, defaults());
    EXPECT_EQ(fileConfigs(), defaults());

    const QStringList ids = {"claude", "antigravity", "codex", "cursor", "opencode", "hermes"};
    for (qsizetype i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(loaded->at(i).id, ids[i]);
        EXPECT_EQ(loaded->at(i).isEnabled, i == 0);
        EXPECT_EQ(loaded->at(i).categoryPaths.size(), 5);
    }
    const ProviderConfig &antigravity = loaded->at(1);
    EXPECT_EQ(antigravity.name, QStringLiteral("Antigravity"));
    // A category can hold more than one default folder, kept in a set order.
    EXPECT_EQ(antigravity.paths(ToolCategory::skill),
              QStringList({homePath("/.gemini/antigravity-cli/skills"), homePath("/.gemini/skills")}));
    EXPECT_EQ(antigravity.paths(ToolCategory::agent), QStringList{homePath("/.gemini/antigravity-cli/agents")});
    EXPECT_EQ(antigravity.paths(ToolCategory::rule), QStringList{homePath("/.gemini/rules")});
    EXPECT_EQ(loaded->at(5).paths(ToolCategory::workflow), QStringList{homePath("/.hermes/workflows")});

    // The saved text escapes every slash as "\/", so no bare slash appears anywhere. It lists
    // members in key order, putting categoryPaths before id and isEnabled before name.
    const QByteArray bytes = readFile(filePath());
    EXPECT_TRUE(bytes.contains("\\/.claude\\/skills"));
    EXPECT_FALSE(QString::fromUtf8(bytes).contains(QRegularExpression(QStringLiteral(R"([^\\]/)"))));
    EXPECT_LT(bytes.indexOf("\"categoryPaths\""), bytes.indexOf("\"id\""));
    EXPECT_LT(bytes.indexOf("\"isEnabled\""), bytes.indexOf("\"name\""));
}

TEST_F(ProviderConfigStoreTest, EmptyListStaysEmptyAndCacheOutlivesTheFile)
{
    ASSERT_TRUE(writeFile(filePath(), "[]"));
    auto store = makeStore();
    // A file holding an empty list reads as an empty list; it is not replaced by the defaults, and
    // its bytes are left untouched.
    EXPECT_EQ(store->load().value(), QList<ProviderConfig>());
    EXPECT_EQ(readFile(filePath()), QByteArray("[]"));

    // With the file gone, load serves the kept list and writes nothing; the next change writes the
    // whole list back.
    removeFile();
    EXPECT_EQ(store->load().value(), QList<ProviderConfig>());
    EXPECT_FALSE(fileWritten());
    ASSERT_TRUE(store->addProvider(provider("mine")).has_value());
    EXPECT_EQ(fileConfigs(), QList<ProviderConfig>{provider("mine")});
}

TEST_F(ProviderConfigStoreTest, UnreadableFileIsKeptAsideAndTheNextLoadStartsFromDefaults)
{
    // Not JSON, empty text, a cut-off array, an object in place of the array, a category with no
    // folder list after it, a category name that does not exist, and a number where isEnabled
    // needs a bool.
    const QByteArray cases[] = {
        "{broken",
        "",
        R"([{"id":"claude","name":"Claude Code","isEnabled":true,"categoryPaths":["skill",["\/h)",
        R"({"id":"claude"})",
        R"([{"id":"a","name":"A","isEnabled":true,"categoryPaths":["skill"]}])",
        R"([{"id":"a","name":"A","isEnabled":true,"categoryPaths":["skills",[]]}])",
        R"([{"id":"a","name":"A","isEnabled":1,"categoryPaths":[]}])",
    };
    for (const QByteArray &bad : cases) {
        // Clears the folder each round so the previous round's set-aside copy does not hold the
        // same fixed name.
        QDir(m_home.configHome() + QStringLiteral("/Pexil")).removeRecursively();
        ASSERT_TRUE(writeFile(filePath(), bad));
        auto store = makeStore();
        LogCapture logs;
        const auto loaded = store->load();
        ASSERT_FALSE(loaded.has_value()) << bad.constData();
        EXPECT_TRUE(logs.contains(QStringLiteral("Failed to load provider configs"))) << bad.constData();
        EXPECT_TRUE(logs.contains(QStringLiteral("Kept the unreadable provider configs as"))) << bad.constData();
        // The bad bytes are moved aside under a name stamped with a fixed time, the same in every
        // round.
        EXPECT_EQ(readFile(filePath() + QStringLiteral(".corrupt-20260101-120000")), bad);
        // The failed load leaves the store usable: its next load starts from the defaults and
        // saves them.
        EXPECT_EQ(store->load().value(), defaults()) << bad.constData();
        EXPECT_EQ(fileConfigs(), defaults());
    }
}

TEST_F(ProviderConfigStoreTest, FolderInPlaceOfTheFileIsKeptAside)
{
    ASSERT_TRUE(QDir().mkpath(filePath()));
    ASSERT_TRUE(writeFile(filePath() + QStringLiteral("/inside"), "x"));
    auto store = makeStore();
    const auto loaded = store->load();
    ASSERT_FALSE(loaded.has_value());
    // A folder at the file's path fails as readFailed and is moved aside whole, contents included.
    EXPECT_EQ(loaded.error(), ProviderStoreError::readFailed);
    EXPECT_EQ(readFile(filePath() + QStringLiteral(".corrupt-20260101-120000/inside")), QByteArray("x"));
    EXPECT_EQ(store->load().value(), defaults());
}

TEST_F(ProviderConfigStoreTest, StandardFileIsInTheOlderFolderBesideMivolk)
{
    EXPECT_EQ(QDir::cleanPath(ProviderConfigStore::standardFilePath()),
              m_home.configHome() + QStringLiteral("/Pexil/providers.json"));
}

TEST_F(ProviderConfigStoreTest, PathChangesWriteOnlyWhenSomethingChanges)
{
    writeConfigs({provider("claude", {{ToolCategory::skill, {QStringLiteral("/a")}}})});
    auto store = makeStore();
    ASSERT_TRUE(store->load().has_value());
    // Removing the file after the load lets fileWritten show whether any later call saved.
    removeFile();

    LogCapture logs;
    // Three calls that change nothing: a path already listed, an unknown provider and a path not
    // listed. Each still succeeds and only logs, and none of them saves.
    EXPECT_TRUE(store->addPath(QStringLiteral("/a"), QStringLiteral("claude"), ToolCategory::skill).has_value());
    EXPECT_TRUE(store->addPath(QStringLiteral("/b"), QStringLiteral("nobody"), ToolCategory::skill).has_value());
    EXPECT_TRUE(store->removePath(QStringLiteral("/z"), QStringLiteral("claude"), ToolCategory::rule).has_value());
    EXPECT_FALSE(fileWritten());
    EXPECT_TRUE(logs.contains(QStringLiteral("Path already exists: /a")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Provider not found: nobody")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Path not found: /z")));

    ASSERT_TRUE(store->addPath(QStringLiteral("/r"), QStringLiteral("claude"), ToolCategory::rule).has_value());
    EXPECT_TRUE(logs.contains(QStringLiteral("Added path to claude/rule: /r")));
    // Removing the last skill folder leaves an empty skill entry in place rather than dropping the
    // category.
    ASSERT_TRUE(store->removePath(QStringLiteral("/a"), QStringLiteral("claude"), ToolCategory::skill).has_value());
    const QList<ProviderConfig> expected = {
        provider("claude", {{ToolCategory::skill, {}}, {ToolCategory::rule, {QStringLiteral("/r")}}})};
    EXPECT_EQ(fileConfigs(), expected);
    EXPECT_EQ(store->load().value(), expected);

    removeFile();
    ASSERT_TRUE(store->setProviderEnabled(true, QStringLiteral("claude")).has_value()); // same value: still saved
    EXPECT_TRUE(fileWritten());
    ASSERT_TRUE(store->setProviderEnabled(false, QStringLiteral("claude")).has_value());
    EXPECT_FALSE(fileConfigs().at(0).isEnabled);
    EXPECT_TRUE(logs.contains(QStringLiteral("Set provider claude enabled: false")));
}

TEST_F(ProviderConfigStoreTest, DuplicateIdsAreKeptAndRemovedOneAtATime)
{
    ASSERT_TRUE(writeFile(filePath(), "[]"));
    auto store = makeStore();
    // addProvider accepts a second "x".
    ASSERT_TRUE(store->addProvider(provider("x", {}, true)).has_value());
    ASSERT_TRUE(store->addProvider(provider("x", {}, false)).has_value());
    // removeProvider takes out the first match, the enabled one, and leaves the disabled one.
    ASSERT_TRUE(store->removeProvider(QStringLiteral("x")).has_value());
    EXPECT_EQ(fileConfigs(), QList<ProviderConfig>{provider("x", {}, false)});
    LogCapture logs;
    // An unknown id is not an error, only a log line.
    ASSERT_TRUE(store->removeProvider(QStringLiteral("y")).has_value());
    EXPECT_TRUE(logs.contains(QStringLiteral("Provider not found for removal: y")));
}

TEST_F(ProviderConfigStoreTest, ResetWritesTheDefaultsWithoutReadingAndSaveFailuresAreReported)
{
    ASSERT_TRUE(writeFile(filePath(), "[{\"id\":"));
    auto store = makeStore();
    // resetToDefaults succeeds over a file that would not parse and writes the defaults in its
    // place.
    ASSERT_TRUE(store->resetToDefaults().has_value());
    EXPECT_EQ(fileConfigs(), defaults());

    // A file where the folder belongs: nothing can be written, but the store works on the new list.
    ASSERT_TRUE(writeFile(m_home.path(QStringLiteral("blocker")), "x"));
    ProviderConfigStore blocked(m_home.path(QStringLiteral("blocker/providers.json")), m_clock, m_home.home());
    const auto saved = blocked.save({provider("a")});
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), ProviderStoreError::folderNotCreated);
    // The failed save still replaced the kept list, so load returns it without touching disk.
    EXPECT_EQ(blocked.load().value(), QList<ProviderConfig>{provider("a")});

    // First use where nothing can be written: the failure is reported once, then the defaults serve from memory.
    ProviderConfigStore firstUse(m_home.path(QStringLiteral("blocker/providers.json")), m_clock, m_home.home());
    const auto first = firstUse.load();
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error(), ProviderStoreError::folderNotCreated);
    EXPECT_EQ(firstUse.load().value(), defaults());
}

TEST_F(ProviderConfigStoreTest, ConcurrentChangesOnOneStoreAreNotLost)
{
    writeConfigs({provider("claude")});
    auto store = makeStore();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads each add ten distinct paths. Finding 4 × 10 = 40 in the file means no add
        // saved over another's, so each add must see the ones made before it.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                (void)store->addPath(QStringLiteral("/p%1-%2").arg(t).arg(i), QStringLiteral("claude"),
                                     ToolCategory::command);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(fileConfigs().at(0).paths(ToolCategory::command).size(), 40);
}

TEST_F(ProviderConfigStoreTest, MergeAddsMissingProvidersAndFoldersOnly)
{
    const QList<ProviderConfig> builtIn = defaults();
    ProviderConfig claude = builtIn.at(0);
    claude.name = QStringLiteral("My Claude");
    claude.isEnabled = false;
    claude.categoryPaths[ToolCategory::skill] = {QStringLiteral("/mine/skills")};
    ProviderConfig openCode = builtIn.at(4);
    openCode.id = QStringLiteral("openCode");
    // "Claude" differs from the built-in id only in letter case; claude is an edited built-in;
    // opencode is saved under the id "openCode".
    writeConfigs({provider("Claude"), claude, openCode});

    auto store = makeStore();
    LogCapture logs;
    // The merge keeps existing entries in their order, fixes the id's letter case and appends the
    // missing built-ins after them in default order.
    ASSERT_TRUE(store->mergeNewDefaultProviders().has_value());
    EXPECT_TRUE(logs.contains(QStringLiteral("Normalizing provider ID: openCode -> opencode")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Merged new default providers and paths")));

    const QList<ProviderConfig> merged = fileConfigs();
    EXPECT_EQ(idsOf(merged), QStringList({"Claude", "claude", "opencode", "antigravity", "codex", "cursor", "hermes"}));
    // The edited claude keeps its name, its disabled flag and its own folder first, with the
    // missing default folder added after it; "Claude" stays a separate provider.
    EXPECT_EQ(merged.at(1).name, QStringLiteral("My Claude"));
    EXPECT_FALSE(merged.at(1).isEnabled);
    EXPECT_EQ(merged.at(1).paths(ToolCategory::skill),
              QStringList({QStringLiteral("/mine/skills"), homePath("/.claude/skills")}));
    // The renamed opencode already held every default folder, so its paths are left as they were.
    EXPECT_EQ(merged.at(2).categoryPaths, builtIn.at(4).categoryPaths);
    // An appended built-in takes its default state, and antigravity is disabled by default.
    EXPECT_FALSE(merged.at(3).isEnabled);

    // Up to date: nothing is written.
    removeFile();
    ASSERT_TRUE(store->mergeNewDefaultProviders().has_value());
    EXPECT_FALSE(fileWritten());

    // A removed default folder comes back at the end of its list.
    ASSERT_TRUE(store
                    ->removePath(homePath("/.gemini/antigravity-cli/skills"), QStringLiteral("antigravity"),
                                 ToolCategory::skill)
                    .has_value());
    // The skill list was reduced to .gemini/skills alone; the merge appends the removed folder,
    // giving .gemini/skills then .gemini/antigravity-cli/skills.
    ASSERT_TRUE(store->mergeNewDefaultProviders().has_value());
    EXPECT_EQ(fileConfigs().at(3).paths(ToolCategory::skill),
              QStringList({homePath("/.gemini/skills"), homePath("/.gemini/antigravity-cli/skills")}));
}

TEST_F(ProviderConfigStoreTest, RemoveAllInvalidPathsDropsEveryListedCopyAndSavesOnlyWhenSomethingWent)
{
    writeConfigs({provider("a", {{ToolCategory::skill, {"/gone", "/kept", "/gone"}}, {ToolCategory::rule, {"/gone"}}}),
                  provider("b", {{ToolCategory::agent, {"/also-gone"}}})});
    auto store = makeStore();
    LogCapture logs;

    // Every listed copy counts: "a" has /gone twice under skill and once under rule, and "b" has
    // /also-gone once, so 3 + 1 = 4.
    EXPECT_EQ(store->removeAllInvalidPaths({QStringLiteral("/gone"), QStringLiteral("/also-gone")}).value(), 4);
    EXPECT_TRUE(logs.contains(QStringLiteral("Removed 4 invalid paths across providers")));
    const QList<ProviderConfig> stored = fileConfigs();
    EXPECT_EQ(stored.at(0).paths(ToolCategory::skill), QStringList({"/kept"}));
    EXPECT_TRUE(stored.at(0).categoryPaths.contains(ToolCategory::rule)); // emptied, not dropped
    EXPECT_TRUE(stored.at(1).paths(ToolCategory::agent).isEmpty());

    removeFile();
    // With no match the count is 0, a log line is written and nothing is saved.
    EXPECT_EQ(store->removeAllInvalidPaths({QStringLiteral("/nowhere")}).value(), 0);
    EXPECT_TRUE(logs.contains(QStringLiteral("No invalid paths to remove")));
    EXPECT_FALSE(fileWritten());
}

TEST_F(ProviderConfigStoreTest, ReloadShowsTheFileInPlaceOfTheKeptList)
{
    writeConfigs({provider("a")});
    auto store = makeStore();
    ASSERT_EQ(store->load().value().size(), 1);
    writeConfigs({provider("a"), provider("b")});
    EXPECT_EQ(store->load().value().size(), 1); // the kept list
    // reload rereads the file and makes it the kept list for later loads.
    EXPECT_EQ(store->reload().value().size(), 2);
    EXPECT_EQ(store->load().value().size(), 2);
}

namespace {

// The side file's shape: one member holding the removed ids as an array.
QJsonObject removedDefaultsJson(const QStringList &ids)
{
    return {{QStringLiteral("removedDefaultProviders"), QJsonArray::fromStringList(ids)}};
}

} // namespace

TEST_F(ProviderConfigStoreTest, RemovedDefaultsAreRememberedBesideTheFileAndLeftOutOfTheMerge)
{
    const QString removedFile = ProviderConfigStore::removedDefaultsFilePath(filePath());
    EXPECT_EQ(QFileInfo(removedFile).dir(), QFileInfo(filePath()).dir());
    auto store = makeStore();
    ASSERT_TRUE(store->load().has_value());
    // Removing a built-in id records it in the side file.
    ASSERT_TRUE(store->removeProvider(QStringLiteral("cursor")).has_value());
    ASSERT_TRUE(store->addProvider(provider("mine")).has_value());
    ASSERT_TRUE(store->removeProvider(QStringLiteral("mine")).has_value()); // not built in: nothing to remember

    // providers.json stays what older versions read, an array of providers and nothing else; the removal is beside it.
    EXPECT_TRUE(QJsonDocument::fromJson(readFile(filePath())).isArray());
    EXPECT_EQ(idsOf(fileConfigs()), QStringList({"claude", "antigravity", "codex", "opencode", "hermes"}));
    EXPECT_EQ(QJsonDocument::fromJson(readFile(removedFile)).object(), removedDefaultsJson({"cursor"}));
    EXPECT_EQ(store->removedDefaultProviders(), QSet<QString>({"cursor"}));

    // Neither this store's merge nor a new one's (the next start, the next showing) brings it back.
    LogCapture logs;
    ASSERT_TRUE(store->mergeNewDefaultProviders().has_value());
    // Both the store that made the removal and a fresh one consult the record before adding
    // defaults.
    ASSERT_TRUE(makeStore()->mergeNewDefaultProviders().has_value());
    EXPECT_FALSE(logs.contains(QStringLiteral("Merged new default providers and paths")));
    EXPECT_EQ(idsOf(fileConfigs()), QStringList({"claude", "antigravity", "codex", "opencode", "hermes"}));

    // Listed again (by an older version's merge, or by hand): no longer removed.
    QList<ProviderConfig> again = fileConfigs();
    again.append(defaults().at(3));
    writeConfigs(again);
    // A merge that finds a recorded id listed again drops it from the record; with no ids left,
    // the side file is deleted.
    ASSERT_TRUE(makeStore()->mergeNewDefaultProviders().has_value());
    EXPECT_FALSE(QFileInfo::exists(removedFile));
    EXPECT_TRUE(idsOf(fileConfigs()).contains(QStringLiteral("cursor")));

    // A removal that cannot be remembered is not made: the provider stays, in the list and the file. (A link to
    // nowhere is never written through.)
    ASSERT_TRUE(QFile::link(m_home.path(QStringLiteral("nowhere")), removedFile));
    auto blocked = makeStore();
    // The record is written before the list changes, so when that write fails the removal stops
    // there.
    const auto failed = blocked->removeProvider(QStringLiteral("codex"));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), ProviderStoreError::writeFailed);
    EXPECT_TRUE(idsOf(fileConfigs()).contains(QStringLiteral("codex")));
    EXPECT_TRUE(idsOf(blocked->load().value()).contains(QStringLiteral("codex")));
}

TEST_F(ProviderConfigStoreTest, ResetBringsRemovedDefaultsBackAndAHandMadeOneLeavesTheRemovalStanding)
{
    const QString removedFile = ProviderConfigStore::removedDefaultsFilePath(filePath());
    auto store = makeStore();
    ASSERT_TRUE(store->load().has_value());
    ASSERT_TRUE(store->removeProvider(QStringLiteral("codex")).has_value());
    ASSERT_TRUE(store->removeProvider(QStringLiteral("hermes")).has_value());

    // Made again from its template, it is a provider of the person's own: the built-in one stays out of the merge.
    const ProviderConfig codex =
        store->addProvider(makeProviderConfig(ProviderTemplate::codex, QStringLiteral("Codex"), m_home.home())).value();
    // A template-made provider gets a generated 36-character id rather than "codex", so it does
    // not clear codex from the removed set.
    EXPECT_EQ(codex.id.size(), 36);
    EXPECT_EQ(store->removedDefaultProviders(), QSet<QString>({"codex", "hermes"}));
    // The merge leaves out both removed built-ins, and the template-made provider stays last.
    ASSERT_TRUE(store->mergeNewDefaultProviders().has_value());
    EXPECT_FALSE(idsOf(fileConfigs()).contains(QStringLiteral("codex")));
    EXPECT_FALSE(idsOf(fileConfigs()).contains(QStringLiteral("hermes")));
    EXPECT_EQ(fileConfigs().last(), codex);

    // Reset brings every built-in provider back and forgets their removals; ids only a newer version knows stay.
    ASSERT_TRUE(writeFile(removedFile, QJsonDocument(removedDefaultsJson({"hermes", "newer"})).toJson()));
    // Reset writes exactly the defaults and drops every built-in id from the record, keeping only
    // "newer".
    ASSERT_TRUE(store->resetToDefaults().has_value());
    EXPECT_EQ(fileConfigs(), defaults());
    EXPECT_EQ(store->removedDefaultProviders(), QSet<QString>({"newer"}));

    // An unreadable record of removals is kept aside and counts as none.
    ASSERT_TRUE(store->removeProvider(QStringLiteral("hermes")).has_value());
    ASSERT_TRUE(writeFile(removedFile, "{\"removedDefaultProviders\": [\"her"));
    // The cut-off record is set aside as one .corrupt-* file and counts as empty, so the merge
    // brings hermes back.
    ASSERT_TRUE(store->mergeNewDefaultProviders().has_value());
    EXPECT_TRUE(idsOf(fileConfigs()).contains(QStringLiteral("hermes")));
    EXPECT_EQ(QDir(QFileInfo(removedFile).path())
                  .entryList({QStringLiteral("removed-default-providers.json.corrupt-*")})
                  .size(),
              1);
}
