/*
 * Tests the model behind the providers preferences tab against a real providers file in the
 * temporary home that ProvidersTabFixture sets up. Each test writes a providers file, builds a
 * model with makeModel or shownModel, and drives it through showings, path and provider edits,
 * confirmations and sheets. Store work finishes later, so tests call waitForStore before they
 * compare the model's list with the file, the lists reported to m_storedLists, captured log lines
 * and toast messages. A FileSizeLimit held in a scope makes writes fail, so the same checks can
 * cover failed writes, where the model must fall back to what is on disk.
 */
#include "config/category_folder.h"
#include "preferences/add_provider_sheet_model.h"
#include "preferences/providers_tab_model.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/providers_tab_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace mivolk::test {
namespace {

// Adds two helpers to the shared fixture: a custom provider with no folders on disk, and the ids
// as the tab would list them.
class ProvidersTabModelTest : public ProvidersTabFixture {
protected:
    // Builds an enabled provider with id "mine" and display name "Mine", holding one skill folder
    // and one rule folder under the temporary home. Neither folder exists unless a test creates
    // it, so on its own it has two missing paths.
    ProviderConfig customProvider() const
    {
        return provider(QStringLiteral("mine"),
                        {{ToolCategory::skill, {home(QStringLiteral("mine/skills"))}},
                         {ToolCategory::rule, {home(QStringLiteral("mine/rules"))}}},
                        true, QStringLiteral("Mine"));
    }

    // Collects the ids from displayableProviders in their listed order, so one comparison checks
    // both which providers are listed and their order.
    QStringList displayedIds(const ProvidersTabModel &model) const
    {
        QStringList ids;
        for (const ProviderConfig &shown : model.displayableProviders()) {
            ids.append(shown.id);
        }
        return ids;
    }
};

// One test covers the first load: reading the file, merging the defaults, writing the merged list
// back, building the path cache, and then picking up an outside change at the next showing.
TEST_F(ProvidersTabModelTest, EachShowingLoadsTheFileMergesTheDefaultsAndListsEnabledFirst)
{
    // Three entries go into the file: one with a single skill folder that the tab will not list,
    // one written disabled, and the custom provider.
    writeProviders({provider(QStringLiteral("gemini"), {{ToolCategory::skill, {QStringLiteral("/hidden")}}}),
                    provider(QStringLiteral("off"), {}, false), customProvider()});
    auto model = makeModel();
    // Until a load has built the path cache, nothing is known to be missing, so removing invalid
    // paths is not offered.
    EXPECT_FALSE(model->hasPathCache());
    EXPECT_FALSE(model->canRemoveInvalidPaths());

    LogCapture logs;
    // tabShown only starts the load, so waitForStore must run before anything the store produced
    // can be checked.
    model->tabShown();
    ASSERT_TRUE(waitForStore(*model));
    EXPECT_TRUE(logs.contains(QStringLiteral("Provider settings view appeared")));
    // The log counts the three entries read from the file, before the defaults are merged in.
    EXPECT_TRUE(logs.contains(QStringLiteral("Loaded 3 providers from store")));

    // The six defaults joined the list and the file; gemini stays in both but is not listed.
    EXPECT_EQ(model->providers().size(), 9);
    // The merge is written back, so the file and the model hold the same nine entries.
    EXPECT_EQ(storedProviders(), model->providers());
    // The unlisted entry is absent, while the disabled "off" entry is still listed.
    EXPECT_EQ(displayedIds(*model),
              QStringList({"mine", "claude", "off", "antigravity", "codex", "cursor", "opencode", "hermes"}));
    // The install flow hears of the merged list.
    ASSERT_EQ(m_storedLists.size(), 1);
    // m_storedLists records each list the store reports onward; the merge write gives exactly one.
    EXPECT_EQ(m_storedLists.first(), model->providers());

    // The hidden provider's folders are watched too, and nothing on disk exists yet.
    EXPECT_TRUE(model->hasPathCache());
    // A folder of the unlisted entry is still checked against the disk.
    EXPECT_TRUE(model->isPathMissing(QStringLiteral("/hidden")));
    // invalidCount counts one provider's missing folders. Both of the custom provider's folders
    // are absent, which gives 2.
    EXPECT_EQ(model->invalidCount(customProvider()), 2);
    EXPECT_TRUE(model->canRemoveInvalidPaths());

    // A change written meanwhile by someone else shows at the next showing.
    QList<ProviderConfig> edited = storedProviders();
    // Index 2 holds the custom provider, the third entry of the file, because the file's own
    // entries keep their places in the stored list.
    edited[2].name = QStringLiteral("Renamed");
    writeProviders(edited);
    model->tabShown();
    ASSERT_TRUE(waitForStore(*model));
    EXPECT_EQ(model->provider(QStringLiteral("mine"))->name, QStringLiteral("Renamed"));
    // The reload found nothing new to merge, so it reported no list, and the count stays at one.
    EXPECT_EQ(m_storedLists.size(), 1); // nothing new was written
}

// A file that cannot be parsed is moved aside, one toast reports it, and the defaults take its
// place.
TEST_F(ProvidersTabModelTest, AnUnreadableFileIsKeptAsideReportedAndTheDefaultsShow)
{
    // The JSON stops partway through a string, so reading it gives the invalidFormat error.
    ASSERT_TRUE(writeFile(providersFile(), "[{\"id\": \"half"));
    auto model = shownModel();

    EXPECT_EQ(toastMessages(), QStringList({providerStoreErrorText(ProviderStoreError::invalidFormat)}));
    // The fallback is defaultConfigs for the temporary home, and it is also written to the file
    // (next line).
    EXPECT_EQ(model->providers(), ProviderConfigStore::defaultConfigs(m_home.home()));
    EXPECT_EQ(storedProviders(), model->providers());
    // The broken bytes are kept in a sibling file whose name matches providers.json.corrupt-*.
    // Exactly one such file must exist, and its content must equal what was written.
    const QStringList aside =
        QDir(QFileInfo(providersFile()).path()).entryList({QStringLiteral("providers.json.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QFileInfo(providersFile()).path() + "/" + aside.first()), QByteArray("[{\"id\": \"half"));
}

// Edits change the model before the store has answered. The queued writes land in the order made,
// and edits that change nothing start no store work.
TEST_F(ProvidersTabModelTest, EditsShowAtOnceAndReachTheFileInTheOrderMade)
{
    writeProviders({customProvider(), provider(QStringLiteral("other"), {}, false)});
    auto model = shownModel();
    const QString added = home(QStringLiteral("added"));
    const QString firstSkill = home(QStringLiteral("mine/skills"));

    // Three edits are made back to back without waiting: an added path, a removed path and an
    // enable toggle.
    model->addPath(added, QStringLiteral("mine"), ToolCategory::agent);
    model->removePath(firstSkill, QStringLiteral("mine"), ToolCategory::skill);
    model->toggleProviderEnabled(*model->provider(QStringLiteral("other")));
    // Shown before the store has answered.
    EXPECT_EQ(model->provider(QStringLiteral("mine"))->paths(ToolCategory::agent), QStringList({added}));
    // The added folder does not exist, so it is marked missing right away, without a rescan.
    EXPECT_TRUE(model->isPathMissing(added));
    // "other" was written disabled, so a single toggle turns it on.
    EXPECT_TRUE(model->provider(QStringLiteral("other"))->isEnabled);
    ASSERT_TRUE(waitForStore(*model));

    // The first stored entry is "mine", because the stored list keeps the file's order.
    const ProviderConfig stored = storedProviders().first();
    EXPECT_EQ(stored.paths(ToolCategory::agent), QStringList({added}));
    // The emptied category keeps its entry.
    EXPECT_TRUE(stored.categoryPaths.contains(ToolCategory::skill));
    EXPECT_TRUE(stored.paths(ToolCategory::skill).isEmpty());
    EXPECT_TRUE(storedProviders().at(1).isEnabled);
    EXPECT_EQ(storedProviders(), model->providers());

    // What changes nothing asks nothing of the store.
    const QByteArray before = readFile(providersFile());
    // Four no-ops follow: a path already listed, a path that was never listed, an unknown provider
    // id, and a toggle of a provider that is not in the list.
    model->addPath(added, QStringLiteral("mine"), ToolCategory::agent);
    model->removePath(QStringLiteral("/not/listed"), QStringLiteral("mine"), ToolCategory::agent);
    model->addPath(added, QStringLiteral("unknown"), ToolCategory::agent);
    model->toggleProviderEnabled(provider(QStringLiteral("unknown")));
    EXPECT_FALSE(model->hasPendingStoreWork());
    EXPECT_EQ(readFile(providersFile()), before);
}

// Edits queued behind a reset or a reload must not be lost or resurrected when the reloaded list
// comes back.
TEST_F(ProvidersTabModelTest, AReloadNeverDropsAnEditStillOnItsWay)
{
    writeProviders({customProvider()});
    auto model = shownModel();
    const QString added = home(QStringLiteral("late"));

    // A reset, then an edit made before the reset's list came back, then the tab shown again.
    model->requestReset();
    model->confirmReset();
    model->toggleProviderEnabled(*model->provider(QStringLiteral("mine"))); // gone from the store by then
    model->addPath(added, QStringLiteral("mine"), ToolCategory::agent);
    // A reload is queued behind those edits, and another toggle follows it, based on the model's
    // view at that moment.
    model->tabShown();
    model->toggleProviderEnabled(*model->provider(QStringLiteral("mine")));
    ASSERT_TRUE(waitForStore(*model));

    // The list is the store's once everything landed: the defaults, the custom provider gone.
    EXPECT_EQ(storedProviders(), ProviderConfigStore::defaultConfigs(m_home.home()));
    EXPECT_EQ(model->providers(), storedProviders());

    // Edits queued behind a reload are in the list that reload brings back.
    model->tabShown();
    model->addPath(added, QStringLiteral("codex"), ToolCategory::agent);
    model->tabShown();
    ASSERT_TRUE(waitForStore(*model));
    EXPECT_TRUE(model->provider(QStringLiteral("codex"))->paths(ToolCategory::agent).contains(added));
    EXPECT_EQ(model->providers(), storedProviders());
}

// A failed write shows one toast and rolls the model back to the file. The next write then starts
// from the file, not from the unwritten list.
TEST_F(ProvidersTabModelTest, AWriteThatFailsIsReportedAndTheListShowsWhatIsOnDisk)
{
    writeProviders({customProvider()});
    auto model = shownModel();
    const QByteArray onDisk = readFile(providersFile());
    {
        // Writes fail only while this object is in scope, so the store work is waited on inside
        // the block.
        FileSizeLimit noWrites;
        model->addPath(home(QStringLiteral("never")), QStringLiteral("mine"), ToolCategory::agent);
        ASSERT_TRUE(waitForStore(*model));
    }
    EXPECT_EQ(toastMessages(), QStringList({providerStoreErrorText(ProviderStoreError::writeFailed)}));
    EXPECT_EQ(readFile(providersFile()), onDisk);
    // The model no longer shows the path whose write failed.
    EXPECT_TRUE(model->provider(QStringLiteral("mine"))->paths(ToolCategory::agent).isEmpty());
    // The store forgot the unwritten list as well: the next change starts from the file.
    model->toggleProviderEnabled(*model->provider(QStringLiteral("mine")));
    ASSERT_TRUE(waitForStore(*model));
    EXPECT_TRUE(storedProviders().first().paths(ToolCategory::agent).isEmpty());
}

// createFolder and revealPath expand a leading "~" to the home folder and act only on absolute
// paths. Relative paths and blocked paths return false.
TEST_F(ProvidersTabModelTest, CreateFolderAndShowInFileManagerActOnExpandedAbsolutePathsOnly)
{
    const QString cwdTilde = QDir::current().filePath(QStringLiteral("~"));
    writeProviders({provider(QStringLiteral("p"),
                             {{ToolCategory::skill, {QStringLiteral("~/deep/a/b"), QStringLiteral("relative/x")}},
                              {ToolCategory::agent, {home(QStringLiteral("file/below"))}}})});
    // A plain file named "file" sits where a folder is needed, so "file/below" can never be
    // created.
    ASSERT_TRUE(writeFile(home(QStringLiteral("file")), "x"));
    auto model = shownModel();
    EXPECT_TRUE(model->isPathMissing(QStringLiteral("~/deep/a/b")));

    // "~" is the home folder, missing parents are made, and the mark goes.
    EXPECT_TRUE(model->createFolder(QStringLiteral("~/deep/a/b")));
    EXPECT_TRUE(QFileInfo(home(QStringLiteral("deep/a/b"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(cwdTilde));
    EXPECT_FALSE(model->isPathMissing(QStringLiteral("~/deep/a/b")));
    // Creating a folder that already exists counts as success.
    EXPECT_TRUE(model->createFolder(QStringLiteral("~/deep/a/b"))); // already there: fine
    // A relative path would land in whatever folder the application runs in; a file in the way stops it.
    EXPECT_FALSE(model->createFolder(QStringLiteral("relative/x")));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("relative"))));
    // The blocked path stays marked missing after the failed attempt.
    EXPECT_FALSE(model->createFolder(home(QStringLiteral("file/below"))));
    EXPECT_TRUE(model->isPathMissing(home(QStringLiteral("file/below"))));

    // The folder holding the path opens; nothing opens where that is not a folder.
    EXPECT_TRUE(model->revealPath(QStringLiteral("~/deep/a/b")));
    EXPECT_FALSE(model->revealPath(home(QStringLiteral("file/below"))));
    EXPECT_FALSE(model->revealPath(home(QStringLiteral("gone/x"))));
    EXPECT_FALSE(model->revealPath(QStringLiteral("relative/x")));
    // Only one reveal was recorded, so none of the three refused calls reached the revealer.
    EXPECT_EQ(m_revealer.revealed, QStringList({home(QStringLiteral("deep/a"))}));
}

// Removing invalid paths drops every missing folder of every provider, whatever its category, and
// keeps folders that exist.
TEST_F(ProvidersTabModelTest, RemoveInvalidPathsDropsTheMissingFoldersOfEveryProvider)
{
    // With "mine/skills" created, only the custom provider's rule folder is missing.
    ASSERT_TRUE(QDir().mkpath(home(QStringLiteral("mine/skills"))));
    writeProviders({customProvider(),
                    provider(QStringLiteral("gemini"), {{ToolCategory::skill, {home(QStringLiteral("g"))}}}),
                    provider(QStringLiteral("empty"))});
    // This model is built directly and loaded with loadProviders, without a tab showing.
    ProvidersTabModel::Dependencies deps = dependencies();
    auto model = std::make_unique<ProvidersTabModel>(deps);
    model->loadProviders();
    ASSERT_TRUE(waitForStore(*model));
    // Only the missing folders, whatever provider and category; the defaults brought their own.
    const QSet<QString> invalid = model->invalidPaths();
    EXPECT_FALSE(invalid.contains(home(QStringLiteral("mine/skills"))));
    EXPECT_TRUE(invalid.contains(home(QStringLiteral("g"))));

    LogCapture logs;
    model->removeAllInvalidPathsTapped();
    ASSERT_TRUE(waitForStore(*model));
    EXPECT_TRUE(logs.contains(QStringLiteral("Removed %1 invalid paths").arg(invalid.size())));
    EXPECT_TRUE(model->invalidPaths().isEmpty());
    EXPECT_FALSE(model->canRemoveInvalidPaths());
    // The existing skill folder of the first entry survives.
    EXPECT_EQ(storedProviders().first().paths(ToolCategory::skill), QStringList({home(QStringLiteral("mine/skills"))}));
    // The second entry lost its only skill folder, leaving that category empty.
    EXPECT_TRUE(storedProviders().at(1).paths(ToolCategory::skill).isEmpty());

    // Nothing missing: nothing happens, not even a log line.
    LogCapture quiet;
    // With nothing missing, the tap must start no store work and must not log.
    model->removeAllInvalidPathsTapped();
    EXPECT_FALSE(model->hasPendingStoreWork());
    EXPECT_FALSE(quiet.contains(QStringLiteral("invalid paths")));
}

// Removing invalid paths checks the disk again at the moment of the press, not the cached state
// from the last scan.
TEST_F(ProvidersTabModelTest, RemoveInvalidPathsJudgesTheFoldersAsTheyAreAtThePress)
{
    // Every folder is there when the tab is shown.
    const QString deleted = home(QStringLiteral("deleted"));
    const QString created = home(QStringLiteral("created"));
    const QString kept = home(QStringLiteral("kept"));
    writeProviders({provider(QStringLiteral("mine"), {{ToolCategory::skill, {deleted, created, kept}}})});
    // Every default folder is created, so only the test's own three paths can be missing.
    for (const ProviderConfig &config : ProviderConfigStore::defaultConfigs(m_home.home())) {
        for (const QStringList &paths : config.categoryPaths) {
            for (const QString &path : paths) {
                ASSERT_TRUE(QDir().mkpath(path));
            }
        }
    }
    ASSERT_TRUE(QDir().mkpath(deleted));
    ASSERT_TRUE(QDir().mkpath(kept));
    auto model = shownModel();
    // At the showing, only "created" is missing.
    EXPECT_EQ(model->invalidPaths(), QSet<QString>({created}));

    // While the window stays open, one folder goes and the missing one is made.
    ASSERT_TRUE(QDir(deleted).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(created));
    LogCapture logs;
    // The press rechecks the disk: "deleted" is now missing and "created" exists, so only
    // "deleted" is removed, leaving [created, kept].
    model->removeAllInvalidPathsTapped();
    EXPECT_TRUE(model->isPathMissing(deleted)); // the badges follow at once
    EXPECT_FALSE(model->isPathMissing(created));
    ASSERT_TRUE(waitForStore(*model));
    EXPECT_EQ(storedProviders().first().paths(ToolCategory::skill), QStringList({created, kept}));
    EXPECT_TRUE(logs.contains(QStringLiteral("Removed 1 invalid paths")));
    EXPECT_TRUE(model->invalidPaths().isEmpty());

    // A folder made again before the press is not removed, though it was missing a moment ago.
    ASSERT_TRUE(QDir(kept).removeRecursively());
    model->refreshPathCache();
    ASSERT_TRUE(model->canRemoveInvalidPaths());
    ASSERT_TRUE(QDir().mkpath(kept));
    // The press finds nothing missing, starts no store work, and clears the offer.
    model->removeAllInvalidPathsTapped();
    EXPECT_FALSE(model->hasPendingStoreWork());
    EXPECT_FALSE(model->canRemoveInvalidPaths());
    EXPECT_EQ(storedProviders().first().paths(ToolCategory::skill), QStringList({created, kept}));
}

// Three edits are written straight to the store with writes failing. Each must log its failure
// text at critical level, never its success text at info level, raise one writeFailed toast, and
// leave both the file and the model unchanged.
TEST_F(ProvidersTabModelTest, AStoreFirstEditThatCannotBeWrittenIsLoggedAsFailedNotAsDone)
{
    // Each row holds a name for failure messages, the edit to run, the success text that must be
    // absent and the failure text that must be present.
    const struct {
        const char *name;
        std::function<void(ProvidersTabModel &)> edit;
        const char *done;
        const char *failed;
    } rows[] = {
        {"removal",
         [](ProvidersTabModel &model) {
             model.requestRemoveProvider(*model.provider(QStringLiteral("mine")));
             model.confirmRemoveProvider();
         },
         "Removed provider: My Tool", "Failed to remove provider: My Tool"},
        {"reset",
         [](ProvidersTabModel &model) {
             model.requestReset();
             model.confirmReset();
         },
         "Reset provider configuration to defaults", "Failed to reset provider configuration to defaults"},
        {"invalid paths", [](ProvidersTabModel &model) { model.removeAllInvalidPathsTapped(); }, "invalid paths",
         "Failed to remove invalid paths"},
    };
    for (const auto &row : rows) {
        // Toasts build up across rows, so each row checks only the ones added after this count.
        const qsizetype toastsBefore = toastMessages().size();
        // The skill folder "gone" does not exist, which gives the invalid-paths row something to
        // remove.
        writeProviders({provider(QStringLiteral("mine"), {{ToolCategory::skill, {home(QStringLiteral("gone"))}}}, true,
                                 QStringLiteral("My Tool"))});
        auto model = shownModel();
        const QByteArray onDisk = readFile(providersFile());
        LogCapture logs;
        {
            FileSizeLimit noWrites;
            row.edit(*model);
            ASSERT_TRUE(waitForStore(*model)) << row.name;
        }
        // Log lines are split by level, so a success message logged at critical level would not be
        // mistaken for success.
        const QString info = logs.lines(QtInfoMsg).join(QLatin1Char('\n'));
        EXPECT_FALSE(info.contains(QString::fromUtf8(row.done))) << row.name << "\n" << info.toStdString();
        const QString critical = logs.lines(QtCriticalMsg).join(QLatin1Char('\n'));
        EXPECT_TRUE(critical.contains(QString::fromUtf8(row.failed))) << row.name << "\n" << critical.toStdString();
        EXPECT_EQ(toastMessages().mid(toastsBefore),
                  QStringList({providerStoreErrorText(ProviderStoreError::writeFailed)}))
            << row.name;
        EXPECT_EQ(readFile(providersFile()), onDisk) << row.name;
        EXPECT_EQ(model->providers(), storedProviders()) << row.name;
        // The failed removal or reset rolled back, so the provider is still present.
        EXPECT_TRUE(model->provider(QStringLiteral("mine")).has_value()) << row.name;
    }
}

// Removed default providers are recorded, so later merges do not add them back, even when a
// provider is made from the same template. Reset clears the record.
TEST_F(ProvidersTabModelTest, ARemovedDefaultProviderStaysRemovedUntilReset)
{
    auto model = shownModel(); // first use: the six defaults
    model->requestRemoveProvider(*model->provider(QStringLiteral("cursor")));
    model->confirmRemoveProvider();
    ASSERT_TRUE(waitForStore(*model));
    model->requestRemoveProvider(*model->provider(QStringLiteral("claude")));
    model->confirmRemoveProvider();
    ASSERT_TRUE(waitForStore(*model));

    // The next showing, and start-up's load and merge through a store of its own, leave them out.
    LogCapture logs;
    model->tabShown();
    ASSERT_TRUE(waitForStore(*model));
    // A second store on the same file stands in for start-up. Its merge succeeds but does not log
    // a merge, so nothing removed came back.
    ProviderConfigStore startUp(providersFile(), m_clock, m_home.home());
    ASSERT_TRUE(startUp.mergeNewDefaultProviders().has_value());
    EXPECT_FALSE(logs.contains(QStringLiteral("Merged new default providers and paths")));
    EXPECT_FALSE(model->provider(QStringLiteral("cursor")).has_value());
    EXPECT_FALSE(model->provider(QStringLiteral("claude")).has_value());
    EXPECT_EQ(storedProviders(), model->providers());

    // Made again by hand from its template, it is a provider of the person's own: the built-in one stays out.
    AddProviderSheetModel sheet(m_home.home());
    sheet.providerName = QStringLiteral("Claude Code");
    sheet.selectedTemplate = ProviderTemplate::claudeCode;
    model->addNewProvider(*sheet.makeProvider());
    ASSERT_TRUE(waitForStore(*model));
    model->tabShown();
    ASSERT_TRUE(waitForStore(*model));
    EXPECT_FALSE(model->provider(QStringLiteral("claude")).has_value());
    EXPECT_EQ(model->providers().last().name, QStringLiteral("Claude Code"));
    EXPECT_EQ(model->providers().last().paths(ToolCategory::skill),
              QStringList({home(QStringLiteral(".claudecode/skills"))}));
    EXPECT_FALSE(model->provider(QStringLiteral("cursor")).has_value());

    // Reset brings every one back and forgets the removals.
    model->requestReset();
    model->confirmReset();
    ASSERT_TRUE(waitForStore(*model));
    model->tabShown();
    ASSERT_TRUE(waitForStore(*model));
    EXPECT_EQ(model->providers(), ProviderConfigStore::defaultConfigs(m_home.home()));
    // After reset, the store's record of removed defaults is empty.
    EXPECT_TRUE(store().removedDefaultProviders().isEmpty());
}

// Removal and reset change nothing until they are confirmed. A dismissal clears the pending
// request without any store work.
TEST_F(ProvidersTabModelTest, RemovalAndResetWaitForTheirConfirmation)
{
    writeProviders({customProvider()});
    auto model = shownModel();
    const ProviderConfig mine = *model->provider(QStringLiteral("mine"));

    // The message is empty until a removal is requested, and then it names the provider by its
    // display name.
    EXPECT_TRUE(model->removeProviderMessage().isEmpty());
    model->requestRemoveProvider(mine);
    EXPECT_EQ(model->removeProviderMessage(),
              QStringLiteral("Are you sure you want to remove 'Mine'? This action cannot be undone."));
    model->dismissRemoveConfirmation();
    // A dismissal clears the pending provider, and no store work starts.
    EXPECT_FALSE(model->providerToRemove().has_value());
    EXPECT_FALSE(model->hasPendingStoreWork());

    LogCapture logs;
    model->requestRemoveProvider(mine);
    model->confirmRemoveProvider();
    // Confirming clears the pending provider at once, before the store finishes.
    EXPECT_FALSE(model->providerToRemove().has_value());
    ASSERT_TRUE(waitForStore(*model));
    EXPECT_TRUE(logs.contains(QStringLiteral("Removed provider: Mine")));
    EXPECT_FALSE(model->provider(QStringLiteral("mine")).has_value());
    EXPECT_FALSE(storedProviders().contains(mine));

    model->requestReset();
    EXPECT_TRUE(model->showsResetConfirmation());
    model->dismissResetConfirmation();
    EXPECT_FALSE(model->hasPendingStoreWork());
    // This edit comes before a confirmed reset, and the reset discards it: the list ends as
    // exactly the defaults.
    model->addPath(home(QStringLiteral("x")), QStringLiteral("claude"), ToolCategory::rule);
    model->requestReset();
    model->confirmReset();
    EXPECT_FALSE(model->showsResetConfirmation());
    ASSERT_TRUE(waitForStore(*model));
    EXPECT_TRUE(logs.contains(QStringLiteral("Reset provider configuration to defaults")));
    EXPECT_EQ(model->providers(), ProviderConfigStore::defaultConfigs(m_home.home()));
}

// Adding a provider closes the sheet at once. After the store answers, the new provider is last in
// the model, in the file and in the reported list.
TEST_F(ProvidersTabModelTest, AddingAProviderClosesTheSheetAndAppendsWhatTheStoreKept)
{
    writeProviders({customProvider()});
    auto model = shownModel();
    // Cleared so that only the list reported for this addition is counted.
    m_storedLists.clear();
    model->openAddProviderSheet();
    ASSERT_TRUE(model->activeSheet().has_value());
    EXPECT_EQ(model->activeSheet()->id(), QStringLiteral("addProvider"));

    ProviderConfig twin = customProvider();
    twin.id = QStringLiteral("twin");
    model->addNewProvider(twin); // the same name is allowed
    // The sheet closes synchronously, before the store has written anything.
    EXPECT_FALSE(model->activeSheet().has_value());
    ASSERT_TRUE(waitForStore(*model));
    EXPECT_EQ(model->providers().last(), twin);
    EXPECT_EQ(storedProviders().last(), twin);
    ASSERT_EQ(m_storedLists.size(), 1);
    EXPECT_EQ(m_storedLists.first().last(), twin);

    // A store that cannot write: reported, and the list is what is on disk.
    ProviderConfig third = twin;
    third.id = QStringLiteral("third");
    {
        FileSizeLimit noWrites;
        model->addNewProvider(third);
        ASSERT_TRUE(waitForStore(*model));
    }
    // The first addition raised no toast, so exactly one toast is expected here, from the failed
    // write.
    EXPECT_EQ(toastMessages(), QStringList({providerStoreErrorText(ProviderStoreError::writeFailed)}));
    EXPECT_FALSE(model->provider(QStringLiteral("third")).has_value());
}

// Model endpoint records are kept by SettingsManager, not in the providers file. Rows shown for
// them leave out the key, and removal by id deletes every record with that id.
TEST_F(ProvidersTabModelTest, ModelEndpointRowsNeverCarryTheKeyAndDeleteEveryRecordWithTheId)
{
    SettingsManager &manager = settings();
    // The first record has a key value, and two records share the id "A".
    manager.addModelProvider({QStringLiteral("A"), QStringLiteral("Router"), QString(), QStringLiteral("http://r/v1"),
                              QStringLiteral("sk-secret")});
    manager.addModelProvider({QStringLiteral("B"), QStringLiteral("Local"), QStringLiteral("ll"), QString(), {}});
    manager.addModelProvider({QStringLiteral("A"), QStringLiteral("Twin"), QStringLiteral("t"), QString(), {}});
    auto model = makeModel();

    const QList<ProvidersTabModel::ModelProviderRow> rows = model->modelProviderRows();
    ASSERT_EQ(rows.size(), 3);
    // A row holds the id, the name, a prefix line and a URL line. An empty prefix still shows its
    // label.
    EXPECT_EQ(rows.at(0), (ProvidersTabModel::ModelProviderRow{"A", "Router", "Prefix: ", "URL: http://r/v1"}));
    EXPECT_EQ(rows.at(1).urlLine, QStringLiteral("URL: "));

    model->editModelProvider(QStringLiteral("B"));
    ASSERT_TRUE(model->activeSheet().has_value());
    // The edit sheet's id is "editModelProvider-" followed by the record id.
    EXPECT_EQ(model->activeSheet()->id(), QStringLiteral("editModelProvider-B"));
    EXPECT_EQ(model->makeModelProviderSheetModel()->name(), QStringLiteral("Local"));
    model->closeSheet();
    // Once the sheet is closed, no sheet model is made.
    EXPECT_EQ(model->makeModelProviderSheetModel(), nullptr);

    int changes = 0;
    QObject::connect(model.get(), &ProvidersTabModel::modelProvidersChanged, [&] { ++changes; });
    // Both "A" records go, leaving only "B". The first record's name is gone from the settings
    // file too.
    model->removeModelProvider(QStringLiteral("A"));
    EXPECT_GE(changes, 1);
    ASSERT_EQ(model->modelProviderRows().size(), 1);
    EXPECT_EQ(model->modelProviderRows().first().id, QStringLiteral("B"));
    EXPECT_FALSE(readFile(manager.settingsFilePath()).contains("Router"));
}

} // namespace
} // namespace mivolk::test
