/*
 * Tests LauncherViewModel: debounced search through a manual scheduler, the catalog shown for
 * empty text, key handling, keys pressed before a search answers, result update events, layered
 * pickers, and the library and install flows over real files. The fixture builds the view-model
 * lazily from Dependencies that read the fixture's fields. A test therefore sets providers,
 * library operations, registry or install coordinator before its first vm() call, or calls
 * resetViewModel so the next call rebuilds. ScriptedProvider and RowsPerQuery answer searches on
 * the global thread pool and can hold a query on a semaphore so that it answers late. RunLog
 * records which actions ran. LauncherLibraryFlowTest and LauncherInstallTest add a temporary home
 * with three registered projects and an install coordinator whose stages fetch a fixed skill and
 * install it for real.
 */
#include "launcher/launcher_view_model.h"

#include "launcher/launcher_library_operations.h"
#include "platform/qt_trash.h"
#include "support/temp_home.h"

#include "base/notification_center.h"
#include "install/install_flow_coordinator.h"
#include "install/install_flow_error_presenter.h"
#include "projects/local_file_operations.h"
#include "projects/project_registry_store.h"
#include "providers/global_library_result_provider.h"
#include "providers/project_install_status_repository.h"
#include "search/action_executor.h"
#include "search/test_actions.h"
#include "search/tools_manager.h"
#include "search/tools_result_provider.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "support/small_pool.h"
#include "support/toast_recorder.h"
#include "system/paste_action.h"

#include <gtest/gtest.h>

#include <QtCore/QHash>
#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>

#include <atomic>
#include <mutex>

using namespace mivolk;
using namespace std::chrono_literals;
using mivolk::test::FakeDisplayableAction;
using mivolk::test::runEventsUntil;

namespace {

// Only the key is set. The character and modifiers keep their defaults, so no shortcut can match.
LauncherKeyPress key(LauncherKey k)
{
    LauncherKeyPress press;
    press.key = k;
    return press;
}

// The path /x/<name> has no file behind it, which the library tests rely on when a component has
// no library entry.
ToolItem tool(const QString &name, ToolCategory category, const QString &provider = QStringLiteral("claude"))
{
    return ToolItem{QUuid::createUuid(), name, category, "/x/" + name, provider, {}, {}};
}

// Answers a fixed list for every query; the query named `blockOn` waits until released, so a test can let a newer
// search finish first.
class ScriptedProvider final : public ResultProvider {
public:
    // The query is counted before it may block, so a test can see that a held search has started.
    QList<ScoredResult> getResults(const QString &query, const SearchContext &) override
    {
        queries.fetch_add(1);
        if (query == blockOn) {
            gate.acquire();
        }
        QList<ScoredResult> out;
        for (const SearchResult &row : rows) {
            out.append({row, 1.0});
        }
        // The held query answers with an extra "stale" row scored 2.0, above every other row at
        // 1.0. If the late answer were published, it would show at the top.
        if (query == blockOn) {
            out.append({SearchResult("stale", std::nullopt, SearchIcon::system("x"), SearchResultType::command,
                                     std::nullopt, std::nullopt, std::nullopt, "stale", std::nullopt, nullptr),
                        2.0});
        }
        return out;
    }
    QList<SearchResult> rows;
    QString blockOn;
    QSemaphore gate;
    std::atomic<int> queries = 0;
};

// Every row carries the subtitle "sub" and the badge "b", so the event test can tell which fields
// an update keeps.
SearchResult row(const QString &title, std::optional<QString> commandId = std::nullopt,
                 std::shared_ptr<CommandAction> action = nullptr, std::optional<QString> provider = std::nullopt)
{
    return SearchResult(title, QStringLiteral("sub"), SearchIcon::system("x"), SearchResultType::command, std::nullopt,
                        std::nullopt, std::nullopt, std::move(commandId), SearchResultAccessory::badge("b"),
                        std::move(action), std::move(provider));
}

// The names of the actions that ran, in order; actions run on the pool. While `held`, an action stays under way
// until the gate lets it end.
struct RunLog {
    // The name is written down under the lock before the action waits, so all() already shows a
    // held action as started.
    void add(const QString &name)
    {
        {
            std::lock_guard lock(mutex);
            names.append(name);
        }
        // While held, the pool thread running the action stays here until the gate is released.
        if (held) {
            gate.acquire();
        }
    }
    QStringList all()
    {
        std::lock_guard lock(mutex);
        return names;
    }
    std::mutex mutex;
    QStringList names;
    std::atomic<bool> held = false;
    QSemaphore gate;
};

// An action that writes its name down when it runs; the primary one asks for a paste, as a component's does, and one
// with a shortcut shows that it runs, as a model's test does (the executor refuses it again meanwhile).
class LoggedAction final : public DisplayableCommandAction {
public:
    LoggedAction(QString name, std::shared_ptr<RunLog> log, std::optional<QString> shortcut = std::nullopt)
        : m_name(std::move(name)), m_log(std::move(log)), m_shortcut(std::move(shortcut))
    {
    }
    QString id() const override { return m_name; }
    // An action with a shortcut asks for the loading state, as a model test does. The executor
    // then refuses the same action while it runs.
    bool showsLoadingState() const override { return m_shortcut.has_value(); }
    ActionResult execute() override
    {
        m_log->add(m_name);
        // A primary action asks for a paste of its name, which makes the launcher close and paste.
        // An action with a shortcut returns a plain success and leaves the launcher open.
        return m_shortcut ? ActionResult::success() : ActionResult::successNeedsPaste(m_name);
    }
    QString displayName() const override { return m_name; }
    std::optional<QString> iconName() const override { return std::nullopt; }
    std::optional<QString> keyboardShortcut() const override { return m_shortcut; }
    std::optional<QString> description() const override { return std::nullopt; }

private:
    QString m_name;
    std::shared_ptr<RunLog> m_log;
    std::optional<QString> m_shortcut;
};

// Answers each query with the rows named for it (none for any other), each with its copy and a test on Ctrl+T; the
// query named `holdOn` waits until released, as a slow search does.
class RowsPerQuery final : public ResultProvider {
public:
    // Queries are counted under the mutex before the hold, so timesAsked sees a search that is
    // still waiting.
    QList<ScoredResult> getResults(const QString &query, const SearchContext &) override
    {
        {
            std::lock_guard lock(mutex);
            ++asked[query];
        }
        if (query == holdOn) {
            gate.acquire();
        }
        QList<ScoredResult> out;
        // Each title becomes one row: a multi-action whose primary action logs the title and whose
        // one secondary action, on Ctrl+T, logs "<title> test".
        for (const QString &title : rows.value(query)) {
            auto action = std::make_shared<MultiCommandAction>(
                title, std::make_shared<LoggedAction>(title, ran),
                QList<std::shared_ptr<DisplayableCommandAction>>{
                    std::make_shared<LoggedAction>(title + " test", ran, QStringLiteral("Ctrl+T"))});
            // Scores fall by position (1.0, then 0.9, then 0.8) so the rows keep the order they
            // were listed in. The command id "row.<title>" ties each row to its title.
            out.append({row(title, "row." + title, action, QStringLiteral("claude")), 1.0 - 0.1 * double(out.size())});
        }
        // answered grows only once the rows are built. answered equal to totalAsked means every
        // search asked of this provider has returned.
        answered.fetch_add(1);
        return out;
    }
    int timesAsked(const QString &query)
    {
        std::lock_guard lock(mutex);
        return asked.value(query);
    }
    int totalAsked()
    {
        std::lock_guard lock(mutex);
        int total = 0;
        // std::as_const keeps the range loop from detaching the implicitly shared QHash.
        for (int n : std::as_const(asked)) {
            total += n;
        }
        return total;
    }

    QHash<QString, QStringList> rows;
    QString holdOn;
    QSemaphore gate;
    // Every action this provider makes writes to this one log.
    std::shared_ptr<RunLog> ran = std::make_shared<RunLog>();
    std::atomic<int> answered = 0;

private:
    std::mutex mutex;
    QHash<QString, int> asked;
};

class LauncherViewModelTest : public ::testing::Test {
protected:
    // Four tools: two skills and a command for one provider, and an agent for a second provider.
    LauncherViewModelTest()
    {
        tools.refreshAll({tool("review", ToolCategory::skill), tool("deploy", ToolCategory::command),
                          tool("lint", ToolCategory::agent, "codex"), tool("release", ToolCategory::skill)},
                         {});
        // Every notification posted is recorded with its payload for postsNamed.
        QObject::connect(&notifications, &NotificationCenter::posted,
                         [this](const QString &name, const QVariantMap &info) {
                             posts.append({name, info});
                         });
    }

    ~LauncherViewModelTest() override
    {
        // Catalog loads and searches still on the pool read the tools below: let them end first.
        m_vm.reset();
        // Eight permits wake every provider or action thread still blocked on a gate, more than
        // any test starts. waitForDone then lets them end before the members they read are
        // destroyed.
        if (scripted) {
            scripted->gate.release(8);
        }
        if (rowsPerQuery) {
            rowsPerQuery->gate.release(8);
            rowsPerQuery->ran->gate.release(8);
        }
        QThreadPool::globalInstance()->waitForDone();
    }

    // The view-model is built on first use, with whatever the fixture's fields hold at that
    // moment.
    LauncherViewModel &vm()
    {
        if (!m_vm) {
            LauncherViewModel::Dependencies deps;
            deps.toolsManager = &tools;
            deps.scheduler = &scheduler;
            deps.notifications = &notifications;
            deps.actionExecutor = &executor;
            // Each action made for a catalog row records its paste setting. With catalogRan set,
            // the action logs the invocation text when run, so a test can tell which catalog row
            // ran.
            deps.pasteActionFactory = [this](const QString &invoke, bool paste) -> std::shared_ptr<CommandAction> {
                rowActions.append(paste);
                if (catalogRan) {
                    return std::make_shared<LoggedAction>(invoke, catalogRan);
                }
                return std::make_shared<FakeDisplayableAction>(invoke, false, toolOutcome);
            };
            deps.autoPasteEnabled = [this] { return autoPaste; };
            // Every search builds its providers anew, so providerBuilds counts searches started.
            // The tools provider always comes first, followed by whichever scripted providers the
            // test set.
            deps.providerFactory = [this](std::function<void()>, std::function<void()>,
                                          std::shared_ptr<ResultEventPublisher>) {
                ++providerBuilds;
                QList<std::shared_ptr<ResultProvider>> list{
                    std::make_shared<ToolsResultProvider>(tools, deps_paste(), [] { return false; })};
                if (scripted) {
                    list.append(scripted);
                }
                if (rowsPerQuery) {
                    list.append(rowsPerQuery);
                }
                return list;
            };
            deps.toasts = &toasts.manager();
            deps.libraryOperations = libraryOperations;
            // Counts the refreshes the view-model asks for after a library operation.
            deps.refreshAfterLibraryOperation = [this] { ++refreshes; };
            // The paste step records the message it would show, so a test can check the message
            // goes with the paste.
            deps.makePasteStep = [this](const std::optional<QString> &message) {
                return std::function<void()>([this, message] { pastedMessages.append(message); });
            };
            deps.projectRegistry = registry;
            deps.installStatus = installStatus;
            // Read when the view-model asks, so it returns the pointer the fixture holds at that
            // moment.
            deps.installCoordinator = [this] { return installCoordinator; };
            deps.isScanning = [this] { return scanning; };
            // The close callback records afterHide. A null function means the launcher closes
            // without a paste step.
            m_vm = std::make_unique<LauncherViewModel>(
                std::move(deps), [this](std::function<void()> afterHide) { closes.append(afterHide); },
                [this](const InstallPickerSummary &, const QList<InstallTargetOption> &, const InstallCommand &) {
                    ++installsReady;
                });
        }
        return *m_vm;
    }

    // Tool rows normally run a scripted action with the fixture's chosen outcome. realPasteActions
    // gives them the real paste action instead.
    PasteActionFactory deps_paste()
    {
        return [this](const QString &invoke, bool) -> std::shared_ptr<CommandAction> {
            if (realPasteActions) {
                return std::make_shared<PasteAction>(invoke, false, PasteActionDefaults{});
            }
            return std::make_shared<FakeDisplayableAction>(invoke, false, toolOutcome);
        };
    }

    // Types the text one character at a time, 50 ms apart, and lets the debounce fire and the search land.
    void typeAndSettle(const QString &text)
    {
        for (qsizetype i = 1; i <= text.size(); ++i) {
            vm().setSearchText(text.left(i));
            scheduler.advance(50ms);
        }
        settle();
    }
    // The connection is made before the clock moves, so a publication right after the 150 ms pause
    // is not missed. The wait gives up after three seconds.
    void settle()
    {
        int published = 0;
        auto c = QObject::connect(&vm(), &LauncherViewModel::resultsPublished, [&] { ++published; });
        scheduler.advance(150ms);
        runEventsUntil([&] { return published > 0; }, 3000);
        QObject::disconnect(c);
    }
    // Every search asked of rowsPerQuery has answered, its rows are in, and what a key ran on them has run and
    // finished: the search's answer, the action and its completion each take one pass of the pool and the event loop.
    void settleSearchesAndRuns()
    {
        ASSERT_TRUE(runEventsUntil([&] { return rowsPerQuery->answered.load() == rowsPerQuery->totalAsked(); }));
        for (int pass = 0; pass < 3; ++pass) {
            QThreadPool::globalInstance()->waitForDone();
            test::processPendingEvents();
        }
    }
    // Reads m_vm directly, so vm() must have been called earlier in the test.
    QStringList titles() const
    {
        QStringList out;
        for (const SearchResult &r : m_vm->results()) {
            out.append(r.title);
        }
        return out;
    }
    // Filters the recorded posts by name, keeping their order.
    QList<QVariantMap> postsNamed(const QString &name) const
    {
        QList<QVariantMap> out;
        for (const auto &[n, info] : posts) {
            if (n == name) {
                out.append(info);
            }
        }
        return out;
    }

    ToolsManager tools;
    test::ManualScheduler scheduler;
    NotificationCenter notifications;
    test::ToastRecorder toasts;
    // The effects are stubs: copying and opening URLs do nothing, and launching an application
    // returns its name as success.
    ActionExecutor executor{
        toasts.manager(),
        ActionExecutor::Effects{[](const QString &) {}, [](const QUrl &) {},
                                [](const Application &a) { return std::expected<QString, QString>(a.name); }}};
    ActionResult toolOutcome = ActionResult::success();
    std::shared_ptr<ScriptedProvider> scripted;
    std::shared_ptr<RowsPerQuery> rowsPerQuery;
    // Null unless a test sets real operations before building the view-model.
    const LauncherLibraryOperations *libraryOperations = nullptr;
    const ProjectRegistryStore *registry = nullptr;
    ProjectInstallStatusRepository *installStatus = nullptr;
    InstallFlowCoordinator *installCoordinator = nullptr;
    bool realPasteActions = false;      // tool rows carry the real paste action instead of a scripted one
    std::shared_ptr<RunLog> catalogRan; // set: the catalog's rows write down their invocation when they run
    bool scanning = false;              // what the view-model is told of a background scan
    bool autoPaste = false;
    QList<bool> rowActions; // the paste setting of each action made for a catalog row
    int refreshes = 0;
    int providerBuilds = 0;
    QList<std::optional<QString>> pastedMessages;
    int installsReady = 0;
    QList<std::function<void()>> closes;
    QList<std::pair<QString, QVariantMap>> posts;

    // The next vm() is built afresh, with the dependencies as they are then.
    void resetViewModel() { m_vm.reset(); }

private:
    // Null until vm() first builds it, and again after resetViewModel.
    std::unique_ptr<LauncherViewModel> m_vm;
};

TEST_F(LauncherViewModelTest, AFreshViewModelIsEmptyWithNothingOpen)
{
    EXPECT_TRUE(vm().searchText().isEmpty());
    EXPECT_TRUE(vm().results().isEmpty());
    EXPECT_TRUE(vm().catalogSections().isEmpty());
    EXPECT_EQ(vm().selectedIndex(), 0);
    EXPECT_EQ(vm().selectedActionIndex(), 0);
    EXPECT_FALSE(vm().isSearchFocused());
    EXPECT_FALSE(vm().hasActiveModal());
    EXPECT_FALSE(vm().hasResults());
    EXPECT_FALSE(vm().hasEmptyResults());
}

TEST_F(LauncherViewModelTest, TypingStartsOneSearchOnlyAfterTheDebounce)
{
    // Each keystroke restarts the pause: 100 ms, then 100 ms, then 149 ms after "rev" is still 1
    // ms short of 150 ms.
    vm().setSearchText("r");
    scheduler.advance(100ms);
    vm().setSearchText("re");
    scheduler.advance(100ms);
    vm().setSearchText("rev");
    scheduler.advance(149ms);
    EXPECT_EQ(providerBuilds, 0) << "no search before 150 ms of quiet";
    // Awaiting stays true from the first keystroke until the answer is published.
    EXPECT_TRUE(vm().isAwaitingResults());
    settle();
    EXPECT_FALSE(vm().isAwaitingResults());
    EXPECT_EQ(providerBuilds, 1);
    EXPECT_EQ(titles().value(0), "review");
    EXPECT_EQ(vm().searchText(), "rev");
    EXPECT_TRUE(vm().hasResults());

    // A text that matches no tool gives an answered search with no rows, which differs from having
    // no search at all.
    typeAndSettle("zzzzq");
    EXPECT_TRUE(vm().hasEmptyResults());
}

TEST_F(LauncherViewModelTest, EmptyTextShowsTheCatalogInSectionOrder)
{
    typeAndSettle("rev");
    vm().setSearchText("");
    // Clearing the text drops the search rows at once. The catalog loads asynchronously
    // afterwards.
    EXPECT_TRUE(vm().cachedResults().isEmpty());
    runEventsUntil([&] { return !vm().catalogSections().isEmpty(); });
    // The one build counted is the earlier "rev" search.
    EXPECT_EQ(providerBuilds, 1) << "the catalog asks the tools alone, no search";
    // Skills, then agents, then commands, each in stored order.
    EXPECT_EQ(titles(), (QStringList{"review", "release", "lint", "deploy"}));
    // Catalog rows count neither as search results nor as an empty search.
    EXPECT_FALSE(vm().hasResults());
    EXPECT_FALSE(vm().hasEmptyResults());
}

TEST_F(LauncherViewModelTest, TheCatalogIsBuiltAgainOnlyWhenTheToolsOrThePasteSettingChanged)
{
    // Loads the catalog and waits for it to be published, then returns its titles.
    const auto loadCatalog = [&] {
        int published = 0;
        auto c = QObject::connect(&vm(), &LauncherViewModel::resultsPublished, [&] { ++published; });
        vm().loadCatalog();
        runEventsUntil([&] { return published > 0; }, 3000);
        QObject::disconnect(c);
        return titles();
    };
    const QStringList first = loadCatalog();
    // The first load makes one action per tool, four in all, none of them pasting.
    EXPECT_EQ(rowActions, QList<bool>(4, false));
    EXPECT_EQ(loadCatalog(), first);
    // The same tools and paste setting reuse the rows, so no new actions are made.
    EXPECT_EQ(rowActions.size(), 4) << "the same tools and setting: the rows are shown again";

    tools.refreshAll({tool("review", ToolCategory::skill), tool("triage", ToolCategory::skill)}, {});
    EXPECT_EQ(loadCatalog(), (QStringList{"review", "triage"}));
    // Two new tools make two more actions: 4 + 2 = 6.
    EXPECT_EQ(rowActions.size(), 6);

    // The paste setting changed, so the two rows are built again, this time with paste on.
    autoPaste = true;
    EXPECT_EQ(loadCatalog(), (QStringList{"review", "triage"}));
    EXPECT_EQ(rowActions.mid(6), QList<bool>(2, true));
}

TEST_F(LauncherViewModelTest, InstallCommandsShowTheirPreviewAtOnceAndCancelThePendingSearch)
{
    // An install command shows its preview row without waiting for the pause and cancels the
    // search "inst" would have started.
    vm().setSearchText("inst");
    vm().setSearchText("install cc skills https://github.com/acme/tools/tree/main/skills/review");
    ASSERT_EQ(vm().cachedResults().size(), 1);
    scheduler.advance(1s);
    test::processPendingEvents();
    // Even after a full second no providers were built, so no search ran.
    EXPECT_EQ(providerBuilds, 0);

    vm().setSearchText("install cc");
    ASSERT_EQ(vm().cachedResults().size(), 1) << "a malformed command shows its error row";
    vm().executeSelectedResult();
    EXPECT_TRUE(closes.isEmpty()) << "the error row cannot be run";
    // Nothing is left on the scheduler, so no pause restarts a search later.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// A search answered after a newer keystroke must not replace the newer results.
// On a two-core machine's pool too: the search that waits for its blocked provider leaves a thread to the next.
TEST_F(LauncherViewModelTest, ALateAnswerNeverReplacesNewerResults)
{
    // Two pool threads: one stays blocked in the "rel" search while the other serves "rele".
    const test::SmallGlobalPool twoCores(2);
    scripted = std::make_shared<ScriptedProvider>();
    scripted->rows = {row("fresh")};
    scripted->blockOn = "rel";
    // The "rel" search starts only after 150 ms, then blocks inside the provider.
    vm().setSearchText("rel");
    scheduler.advance(150ms); // the "rel" search starts and blocks
    runEventsUntil([&] { return scripted->queries.load() == 1; });
    vm().setSearchText("rele");
    settle();
    QStringList shown = titles();
    shown.sort();
    // "fresh" comes from the scripted provider and "release" from the tools, as "rele" is a prefix
    // of release.
    EXPECT_EQ(shown, (QStringList{"fresh", "release"}));

    // The gate lets the old "rel" search return its stale row.
    scripted->gate.release();
    // Back to "rel": the old answer for this very text comes in, but its search was overtaken.
    vm().setSearchText("rel");
    // The predicate is never true, so this only spins the event loop for 200 ms. The clock is not
    // moved, so no new search for "rel" starts in that time.
    runEventsUntil([] { return false; }, 200);
    EXPECT_FALSE(titles().contains("stale"));
}

TEST_F(LauncherViewModelTest, ProviderAndCategoryWordsNarrowTheResults)
{
    // Rows a, b and c carry tool command ids and providers. Row d has neither, so it is kept only
    // when no filter is set.
    QList<SearchResult> rows{row("a", "tool.claude.skill.a", nullptr, "claude"),
                             row("b", "tool.codex.skill.b", nullptr, "codex"),
                             row("c", "tool.claude.agent.c", nullptr, "claude"), row("d", std::nullopt)};
    auto names = [](const QList<SearchResult> &list) {
        QStringList out;
        for (const SearchResult &r : list) {
            out.append(r.title);
        }
        return out;
    };
    // With no provider and no category, every row passes.
    EXPECT_EQ(names(applyQueryFilters(rows, {}, {})), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(names(applyQueryFilters(rows, QString("claude"), {})), (QStringList{"a", "c"}));
    EXPECT_EQ(names(applyQueryFilters(rows, {}, ToolCategory::skill)), (QStringList{"a", "b"}));
    EXPECT_EQ(names(applyQueryFilters(rows, QString("claude"), ToolCategory::skill)), QStringList{"a"});
    EXPECT_EQ(names(applyQueryFilters(rows, QString("Claude"), {})), QStringList{}) << "case-sensitive";

    // Through the search: a bare category word searches the whole text, then keeps that category.
    typeAndSettle("codex");
    // lint is the only tool under the second provider, so its provider word narrows the results to
    // it.
    EXPECT_EQ(titles(), QStringList{"lint"});
}

TEST_F(LauncherViewModelTest, ResultCountChangesArePostedOnlyWhenTheCountChanges)
{
    // "re" gives 2 results and "rev" gives 1. "revi" also gives 1, so nothing is posted for it.
    // The empty text gives 0, which is a change, so the posts are 2, 1, 0.
    typeAndSettle("re");   // review, release
    typeAndSettle("rev");  // review
    typeAndSettle("revi"); // review, same count
    vm().setSearchText("");
    QList<qint64> counts;
    for (const QVariantMap &info : postsNamed(LauncherNotification::searchResultsDidChange)) {
        counts.append(info.value(LauncherNotification::resultCountKey).toLongLong());
    }
    EXPECT_EQ(counts, (QList<qint64>{2, 1, 0}));
}

TEST_F(LauncherViewModelTest, ResultEventsPatchTheFirstMatchingRowInPlace)
{
    scripted = std::make_shared<ScriptedProvider>();
    // Two rows share the command id m1. Events address rows by that id.
    scripted->rows = {row("model", "m1"), row("model twin", "m1"), row("plain", std::nullopt)};
    // Appearing subscribes the view-model to the event publisher.
    vm().viewDidAppear();
    typeAndSettle("zzz");
    ASSERT_EQ(titles(), (QStringList{"model", "model twin", "plain"}));
    auto publish = [&](const ResultUpdateEvent &e) {
        vm().eventPublisher()->publishUpdate(e);
        test::processPendingEvents();
    };
    const QUuid before = vm().cachedResults()[0].id;
    // Loading keeps the row's title and badge but gives it a new id, so a view sees a changed row.
    publish(ResultUpdateEvent::loading("m1"));
    SearchResult first = vm().cachedResults()[0];
    EXPECT_TRUE(first.isLoading);
    EXPECT_EQ(first.title, "model");
    EXPECT_EQ(first.accessory, SearchResultAccessory::badge("b"));
    EXPECT_NE(first.id, before);
    EXPECT_FALSE(vm().cachedResults()[1].isLoading) << "only the first match changes";

    // Completion replaces the title and subtitle and clears the accessory, leaving no loading
    // state.
    publish(ResultUpdateEvent::completed("m1", "Model OK", "", std::nullopt));
    first = vm().cachedResults()[0];
    EXPECT_EQ(first.title, "Model OK");
    EXPECT_EQ(first.subtitle, QString());
    EXPECT_FALSE(first.isLoading);
    EXPECT_FALSE(first.accessory.has_value());

    // Failure keeps the last title, puts the error in the subtitle and shows a red Error status.
    publish(ResultUpdateEvent::failed("m1", "timed out"));
    first = vm().cachedResults()[0];
    EXPECT_EQ(first.title, "Model OK");
    EXPECT_EQ(first.subtitle, "timed out");
    EXPECT_EQ(first.accessory, SearchResultAccessory::status("Error", "red"));

    const QUuid plainId = vm().cachedResults()[2].id;
    // An empty id and an unknown id match no row, so the plain row keeps its id.
    publish(ResultUpdateEvent::loading(""));
    publish(ResultUpdateEvent::loading("nowhere"));
    EXPECT_EQ(vm().cachedResults()[2].id, plainId);

    vm().viewDidDisappear();
    // After disappearing the subscription is gone, so the event changes nothing.
    publish(ResultUpdateEvent::loading("m1"));
    EXPECT_FALSE(vm().cachedResults()[0].isLoading) << "no subscription after disappearing";
}

TEST_F(LauncherViewModelTest, ArrowsStopAtTheEndsAndResetTheActionIndexOnlyWhenMoving)
{
    typeAndSettle("re");
    ASSERT_EQ(vm().results().size(), 2);
    // Up at the first row is handled but stays at 0. Down stops at the last row, index 1.
    EXPECT_TRUE(vm().handleKey(key(LauncherKey::upArrow)));
    EXPECT_EQ(vm().selectedIndex(), 0);
    EXPECT_TRUE(vm().handleKey(key(LauncherKey::downArrow)));
    EXPECT_EQ(vm().selectedIndex(), 1);
    EXPECT_TRUE(vm().handleKey(key(LauncherKey::downArrow)));
    EXPECT_EQ(vm().selectedIndex(), 1);
    // A row with a single action leaves Tab unhandled, so it passes on to the field.
    EXPECT_FALSE(vm().handleKey(key(LauncherKey::tab))) << "a single action is passed on";
    typeAndSettle("zzzzq");
    // With no rows, Down is still handled and the selection stays at 0.
    EXPECT_TRUE(vm().handleKey(key(LauncherKey::downArrow)));
    EXPECT_EQ(vm().selectedIndex(), 0);
}

TEST_F(LauncherViewModelTest, TabCyclesActionsAndShortcutsRunTheirAction)
{
    auto copy = std::make_shared<FakeDisplayableAction>("copy");
    auto test = std::make_shared<FakeDisplayableAction>("test");
    // Wraps a scripted action to give it a keyboard shortcut, which the scripted action itself
    // does not have.
    struct Shortcut final : DisplayableCommandAction {
        std::shared_ptr<FakeDisplayableAction> inner;
        QString keys;
        QString id() const override { return inner->id(); }
        bool showsLoadingState() const override { return false; }
        ActionResult execute() override { return inner->execute(); }
        QString displayName() const override { return id(); }
        std::optional<QString> iconName() const override { return std::nullopt; }
        std::optional<QString> keyboardShortcut() const override { return keys; }
        std::optional<QString> description() const override { return std::nullopt; }
    };
    auto third = std::make_shared<Shortcut>();
    third->inner = std::make_shared<FakeDisplayableAction>("third");
    third->keys = "Ctrl+T";
    auto multi = std::make_shared<MultiCommandAction>("multi", copy,
                                                      QList<std::shared_ptr<DisplayableCommandAction>>{test, third});
    scripted = std::make_shared<ScriptedProvider>();
    scripted->rows = {row("model", "m", multi)};
    typeAndSettle("zzz");
    // Tab walks copy (0), test (1), third (2) and wraps back to 0.
    for (int expected : {1, 2, 0}) {
        EXPECT_TRUE(vm().handleKey(key(LauncherKey::tab)));
        EXPECT_EQ(vm().selectedActionIndex(), expected);
    }
    // The third field sets the primary modifier, so the press reads as Ctrl+T or ⌘T.
    LauncherKeyPress press{LauncherKey::other, "t", true};
    press.isRepeat = true;
    EXPECT_FALSE(vm().handleKey(press)) << "auto-repeat is not a shortcut";
    press.isRepeat = false;
    EXPECT_TRUE(vm().handleKey(press));
    // The shortcut selects the action it names, index 2, and runs it.
    EXPECT_EQ(vm().selectedActionIndex(), 2);
    runEventsUntil([&] { return third->inner->runs.load() == 1; });
    EXPECT_EQ(copy->runs.load(), 0);
    test::processPendingEvents();
    // third returns a plain success, so nothing closes the launcher.
    EXPECT_TRUE(closes.isEmpty()) << "a secondary action that is not a copy leaves the launcher open";
}

TEST_F(LauncherViewModelTest, TheChosenActionGoesBackToTheFirstWhenTheRowTheTextOrTheOpeningChanges)
{
    auto multi = [](const QString &name) {
        return std::make_shared<MultiCommandAction>(
            name, std::make_shared<FakeDisplayableAction>(name + ".copy"),
            QList<std::shared_ptr<DisplayableCommandAction>>{std::make_shared<FakeDisplayableAction>(name + ".test")});
    };
    scripted = std::make_shared<ScriptedProvider>();
    // Both rows share the command id "m", so only the selection tells them apart.
    scripted->rows = {row("m1", "m", multi("m1")), row("m2", "m", multi("m2"))};
    // Each change alone must send the chosen action back to 0: moving by arrow, selecting by
    // index, changing the text, or closing and reopening.
    const std::function<void()> changes[] = {
        [&] { vm().handleKey(key(LauncherKey::downArrow)); },
        [&] { vm().setSelectedIndex(1); },
        [&] { vm().setSearchText("zzzz"); },
        [&] {
            vm().viewDidDisappear();
            vm().viewDidAppear();
        },
    };
    for (const auto &change : changes) {
        typeAndSettle("zzz");
        vm().setSelectedIndex(0);
        ASSERT_TRUE(vm().handleKey(key(LauncherKey::tab)));
        ASSERT_EQ(vm().selectedActionIndex(), 1);
        change();
        EXPECT_EQ(vm().selectedActionIndex(), 0);
        // Clearing the text lets the next typeAndSettle start a real search again.
        vm().clearSearch();
    }
}

TEST(ShortcutTextMatches, ModifiersMustBeExactlyThoseNamed)
{
    struct Case {
        QString text;
        LauncherKeyPress press;
        bool matches;
    };
    // The press fields after the character are the primary modifier, Shift, then Alt, as the
    // Alt+Shift+A case shows. Both Ctrl and ⌘ name the primary modifier, a capital letter still
    // matches, the order of ⇧ and ⌘ does not matter, and any modifier not named makes the match
    // fail.
    const Case cases[] = {
        {"Ctrl+T", {LauncherKey::other, "t", true}, true},
        {"Ctrl+T", {LauncherKey::other, "t", true, true}, false},
        {"Alt+Shift+A", {LauncherKey::other, "a", false, true, true}, true},
        {"⌘T", {LauncherKey::other, "t", true}, true},
        {"⌘T", {LauncherKey::other, "T", true}, true}, // caps lock
        {"⌘T", {LauncherKey::other, "t", true, true}, false},
        {"⌘T", {LauncherKey::other, "t"}, false},
        {"⌘T", {LauncherKey::other, "t", true, false, true}, false},
        {"⇧⌘K", {LauncherKey::other, "k", true, true}, true},
        {"⌘⇧K", {LauncherKey::other, "k", true, true}, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(shortcutTextMatches(c.text, c.press), c.matches)
            << c.text.toStdString() << " " << c.press.character.toStdString();
    }
}

TEST_F(LauncherViewModelTest, EscapeAndReturnLeaveAnOpenPickerAlone)
{
    typeAndSettle("rev");
    // An empty record is enough to open the picker as a modal.
    vm().openPicker(LauncherViewModel::InstalledProjectsPicker{GlobalLibraryItem{}});
    // Escape and Return are left unhandled for the picker, so the text stays and nothing closes.
    EXPECT_FALSE(vm().handleKey(key(LauncherKey::escape)));
    EXPECT_FALSE(vm().handleKey(key(LauncherKey::returnKey))) << "Return belongs to the picker";
    test::processPendingEvents();
    EXPECT_TRUE(closes.isEmpty());
    EXPECT_EQ(vm().searchText(), "rev");

    vm().closePicker(LauncherViewModel::Picker::installedProjects);
    // Without a picker, Escape clears the text and closes the launcher with no paste step.
    EXPECT_TRUE(vm().handleKey(key(LauncherKey::escape)));
    EXPECT_TRUE(vm().searchText().isEmpty());
    ASSERT_EQ(closes.size(), 1);
    EXPECT_FALSE(closes[0]);
}

TEST_F(LauncherViewModelTest, RunningAToolRowClosesTheLauncherAndPastesWhenAsked)
{
    struct Case {
        ActionResult outcome;
        bool paste;
    };
    // Each outcome runs the same "review" row: a plain success, a success asking for a paste, and
    // a failure. Every one closes the launcher.
    for (const Case &c :
         {Case{ActionResult::success("copied"), false}, Case{ActionResult::successNeedsPaste("copied"), true},
          Case{ActionResult::failure("no"), false}}) {
        closes.clear();
        pastedMessages.clear();
        toolOutcome = c.outcome;
        typeAndSettle("review");
        const int searches = providerBuilds;
        EXPECT_TRUE(vm().handleKey(key(LauncherKey::returnKey)));
        ASSERT_TRUE(runEventsUntil([&] { return !closes.isEmpty(); }));
        // The rows on screen already answer "review", so Return runs the selected one without
        // starting a search.
        EXPECT_EQ(providerBuilds, searches) << "rows that are the text's answer run at once, without a search";
        EXPECT_TRUE(vm().searchText().isEmpty());
        // Only the paste outcome hands a step to the close callback.
        EXPECT_EQ(bool(closes[0]), c.paste);
        // Running the step records the action's message, as the paste would show it.
        if (closes[0]) {
            closes[0]();
        }
        // The action's message goes with the paste, to be shown once the key stroke went out.
        EXPECT_EQ(pastedMessages,
                  c.paste ? QList<std::optional<QString>>{QString("copied")} : QList<std::optional<QString>>{});
    }
}

// A key pressed before the rows are the answer for the text typed (the pause after the last keystroke not over, or
// the search still running) waits for that answer, whose search starts on the key, and acts on its selected row once:
// never on the rows of the text before, never on none. A change of the text, Escape, the close or a click on a row
// drops it; a second Return adds nothing.
TEST_F(LauncherViewModelTest, AKeyPressedBeforeTheAnswerActsOnTheAnswerForTheTextTyped)
{
    // With no tools, only the provider's scripted rows appear.
    tools.refreshAll({}, {});
    const auto pressReturn = [&] { EXPECT_TRUE(vm().handleKey(key(LauncherKey::returnKey))); };
    const auto pressEscape = [&] { EXPECT_TRUE(vm().handleKey(key(LauncherKey::escape))); };
    // The field still takes a key no row claims yet: Ctrl+A selects, Ctrl+T does nothing there.
    const auto pressCtrl = [&](const char *character) {
        return [this, character] {
            EXPECT_FALSE(vm().handleKey(LauncherKeyPress{LauncherKey::other, character, true}));
        };
    };
    // Appends a letter, so the text the key was waiting for is no longer the text typed.
    const auto typeX = [&] { vm().setSearchText(vm().searchText() + "x"); };
    const auto clickFirstRow = [&] {
        vm().setSelectedIndex(0);
        vm().executeSelectedResult();
    };
    const auto close = [&] {
        vm().viewDidDisappear();
        vm().viewDidAppear();
    };
    struct Case {
        const char *name;
        QString before;  // a text whose rows are on screen first
        QString typed;   // then typed, 40 ms between letters
        bool searchRuns; // the pause ends and the search is under way before the keys
        std::vector<std::function<void()>> keys;
        QStringList ran;
        int closes;
    };
    // Every case checks which rows ran and how often the launcher closed. Example: in "a row's
    // action key", Ctrl+T runs "webapp-testing test" once the answer arrives and leaves the
    // launcher open, so 0 closes. In "an empty answer", zzz gives no rows, so Return runs nothing.
    const Case cases[] = {
        {"Return during the pause", "", "webapp", false, {pressReturn}, {"webapp-testing"}, 1},
        {"Return while the search runs", "", "webapp", true, {pressReturn}, {"webapp-testing"}, 1},
        {"Return over the rows of an earlier text", "front", "claude", false, {pressReturn}, {"claude-api"}, 1},
        {"Return over rows, while the search runs", "front", "claude", true, {pressReturn}, {"claude-api"}, 1},
        {"two Returns", "", "webapp", false, {pressReturn, pressReturn}, {"webapp-testing"}, 1},
        {"Ctrl+A, then Return", "front", "webapp", false, {pressCtrl("a"), pressReturn}, {"webapp-testing"}, 1},
        {"a row's action key", "front", "webapp", false, {pressCtrl("t")}, {"webapp-testing test"}, 0},
        {"an empty answer", "front", "zzz", false, {pressReturn}, {}, 0},
        {"Return, then the text changed", "front", "webapp", false, {pressReturn, typeX}, {}, 0},
        {"Return, then Escape", "front", "webapp", true, {pressReturn, pressEscape}, {}, 1},
        {"Return, then the launcher closed", "front", "webapp", true, {pressReturn, close}, {}, 0},
        {"Return, then a click on a row shown",
         "front",
         "webapp",
         false,
         {pressReturn, clickFirstRow},
         {"frontend-design"},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh provider and a fresh view-model for each case, so no earlier answer or waiting
        // key carries over.
        rowsPerQuery = std::make_shared<RowsPerQuery>();
        rowsPerQuery->rows = {
            {"front", {"frontend-design"}}, {"claude", {"claude-api", "claude-code"}}, {"webapp", {"webapp-testing"}}};
        resetViewModel();
        closes.clear();
        if (!c.before.isEmpty()) {
            typeAndSettle(c.before);
            ASSERT_TRUE(vm().hasResults());
        }
        // Only when the case wants the search under way is the typed text held. Other cases never
        // block on the gate.
        if (c.searchRuns) {
            rowsPerQuery->holdOn = c.typed;
        }
        // Letters 40 ms apart, under the 150 ms pause, so the pause has not ended when typing
        // stops.
        for (qsizetype i = 1; i <= c.typed.size(); ++i) {
            if (i > 1) {
                scheduler.advance(40ms);
            }
            vm().setSearchText(c.typed.left(i));
        }
        // The pause ends and the held search is asked once before any key is pressed.
        if (c.searchRuns) {
            scheduler.advance(150ms);
            ASSERT_TRUE(runEventsUntil([&] { return rowsPerQuery->timesAsked(c.typed) == 1; }));
        }
        for (const auto &press : c.keys) {
            press();
        }
        // Releases any held search, so every answer can arrive.
        rowsPerQuery->gate.release(8);
        // Without moving the clock: the key started the search, and acted once its answer came.
        settleSearchesAndRuns();
        // Each typed text was searched exactly once, whether the key or the pause started the
        // search.
        EXPECT_EQ(rowsPerQuery->timesAsked(c.typed), 1);
        EXPECT_EQ(rowsPerQuery->ran->all(), c.ran);
        // Whatever comes later runs nothing more: the pause of a text typed after, the next answers.
        scheduler.advance(1s);
        settleSearchesAndRuns();
        EXPECT_EQ(rowsPerQuery->ran->all(), c.ran);
        EXPECT_EQ(closes.size(), c.closes);
        // No key is left waiting for an answer.
        EXPECT_FALSE(vm().isAwaitingResults());
    }
}

// The project-picker shortcut waits as Return does: the picker opens for the answer's row, never for the row before.
TEST_F(LauncherViewModelTest, TheProjectPickerShortcutBeforeTheAnswerOpensThePickerOfTheAnswersRow)
{
    tools.refreshAll({}, {});
    // Each library row carries a move action over an entry with one global source, named after the
    // row.
    const auto libraryRow = [](const QString &name) {
        LibraryManagementSource global;
        global.id = QUuid::createUuid();
        global.sourcePath = "/x/.claude/skills/" + name + "/SKILL.md";
        global.sourceBasename = name;
        global.matchKey = {"claude", ToolCategory::skill, name};
        const LibraryManagementItem entry{QUuid::createUuid(), global.matchKey, {global}};
        return std::pair{row(name, "lib." + name, std::make_shared<LibraryMoveToProjectAction>(entry), "claude"),
                         entry};
    };
    const auto [claudeRow, claudeEntry] = libraryRow("claude-api");
    scripted = std::make_shared<ScriptedProvider>();
    scripted->rows = {libraryRow("frontend-design").first};
    typeAndSettle("front");
    // The provider answers every query with its current rows, so from here any new search returns
    // claude-api, while the screen still shows the front rows.
    scripted->rows = {claudeRow};
    vm().setSearchText("claude");
    // Ctrl+K is taken from the field at once, but the picker waits for the answer.
    EXPECT_TRUE(vm().handleKey(LauncherKeyPress{LauncherKey::other, "k", true})) << "kept from the field";
    EXPECT_FALSE(vm().hasActiveModal()) << "not for the row of the text before";
    ASSERT_TRUE(runEventsUntil([&] { return vm().hasActiveModal(); }));
    // The picker opened holds the entry of the answer's row.
    EXPECT_EQ(vm().openPickerState<LauncherViewModel::MoveTargetPicker>()->item, claudeEntry);
}

// The same keys give the same result at any pace: keys pressed before the rows are the answer (its search, or the
// opening's rescan of the components, not yet answered) act on that answer in the order pressed, as if pressed on it.
// One press runs a row once: its repeats, and a Return or row key while the row runs, add nothing. A row that closes
// the launcher drops the keys behind it; one that leaves it open (the model test) lets the next one act. The arrows
// move over the answer, and whenever the rows change the selection rests on one of them.
TEST_F(LauncherViewModelTest, TheSameKeysGiveTheSameResultAtAnyPace)
{
    // With no tools, only the provider's rows appear.
    tools.refreshAll({}, {});
    using Step = std::function<void()>;
    const auto press = [this](LauncherKey k, bool repeat = false) -> Step {
        return [this, k, repeat] {
            LauncherKeyPress pressed = key(k);
            pressed.isRepeat = repeat;
            EXPECT_TRUE(vm().handleKey(pressed));
        };
    };
    const Step ret = press(LauncherKey::returnKey);
    const Step down = press(LauncherKey::downArrow);
    const Step up = press(LauncherKey::upArrow);
    // The result is not checked, because whether Ctrl+T is handled at once depends on the case.
    const Step ctrlT = [this] { vm().handleKey(LauncherKeyPress{LauncherKey::other, "t", true}); };
    // Typed 40 ms apart, over whatever the field held: the pause after the last letter has not ended.
    const auto type = [this](const QString &text) -> Step {
        return [this, text] {
            for (qsizetype i = 1; i <= text.size(); ++i) {
                if (i > 1) {
                    scheduler.advance(40ms);
                }
                vm().setSearchText(text.left(i));
            }
        };
    };
    const auto shown = [this](const QString &text) -> Step {
        return [this, text] {
            typeAndSettle(text);
            ASSERT_TRUE(vm().hasResults());
        };
    };
    // Actions that run from now on stay under way until release.
    const Step hold = [this] { rowsPerQuery->ran->held = true; };
    const Step release = [this] {
        rowsPerQuery->ran->held = false;
        rowsPerQuery->ran->gate.release(8);
    };
    // What a scan stores: the components change (one that no text here finds), and with them the text's rows.
    const auto scanFinds = [this](const QString &text, const QStringList &rows) -> Step {
        return [this, text, rows] {
            tools.refreshAll({tool("zz", ToolCategory::skill, "xyz")}, {});
            rowsPerQuery->rows[text] = rows;
        };
    };
    // The next search of the text waits until released.
    const auto holdSearchOf = [this](const QString &text) -> Step {
        return [this, text] { rowsPerQuery->holdOn = text; };
    };
    // Passes only if a row ran while the search was still held, which shows the key acted on the
    // rows already shown.
    const Step ranBeforeTheSearchIsReleased = [this] {
        EXPECT_TRUE(runEventsUntil([&] { return !rowsPerQuery->ran->all().isEmpty(); }));
        rowsPerQuery->gate.release(8);
    };
    // From now on, keys wait for the opening's rescan. rescanAsked says whether that rescan could
    // start.
    const Step awaitRescan = [this] { vm().awaitOpeningRescan(); };
    const auto rescanAsked = [this](bool answers) -> Step {
        return [this, answers] { vm().openingRescanAsked(answers); };
    };
    // The notification a finished scan posts.
    const Step scanEnds = [this] { notifications.post(LauncherNotification::toolScanDidComplete); };
    // While scanning is true, the view-model is told a scan still runs, so an end posted meanwhile
    // does not settle a waiting key.
    const Step scanRuns = [this] { scanning = true; };
    const Step scanStops = [this] { scanning = false; };
    // The rows follow the typing, but nothing has run on them.
    const Step nothingRanYet = [this] {
        settleSearchesAndRuns();
        EXPECT_TRUE(vm().hasResults());
        EXPECT_TRUE(rowsPerQuery->ran->all().isEmpty()) << rowsPerQuery->ran->all().join(", ").toStdString();
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        QStringList ran;
        int closes;
    };
    // Worked: "e" answers claude-api, frontend-design and webapp-testing. Down before the answer
    // moves to index 1, so Return runs frontend-design, and Down, Down, Up also ends at 1. Over
    // three rows with the selection at 2, a rescan leaving one row puts the selection on 0, which
    // runs claude-api. In the rescan cases "quo" first answers quit, and the rescan that adds
    // quokka puts quokka first.
    const Case cases[] = {
        {"Return and its repeat", {type("webapp"), ret, press(LauncherKey::returnKey, true)}, {"webapp-testing"}, 1},
        {"Return, then the model test's key", {type("webapp"), ret, ctrlT}, {"webapp-testing"}, 1},
        // The test leaves the launcher open: the Return after it runs the action the test chose, as on rows shown.
        {"the model test's key, then Return",
         {type("webapp"), ctrlT, ret},
         {"webapp-testing test", "webapp-testing test"},
         0},
        {"Return and the row keys while the row runs",
         {shown("webapp"), hold, ret, ret, press(LauncherKey::returnKey, true), ctrlT, release},
         {"webapp-testing"},
         1},
        {"Down before an answer of three rows", {type("e"), down, ret}, {"frontend-design"}, 1},
        {"Down before an answer of one row, over three rows shown",
         {shown("e"), type("webapp"), down, ret},
         {"webapp-testing"},
         1},
        {"Down, Down and Up before the answer", {type("e"), down, down, up, ret}, {"frontend-design"}, 1},
        {"a refresh shorter than the selection",
         {shown("e"), down, down, scanFinds("e", {"claude-api"}), scanEnds, [this] { settleSearchesAndRuns(); }, ret},
         {"claude-api"},
         1},
        {"Return before the opening's rescan, which adds the component",
         {awaitRescan, type("quo"), ret, nothingRanYet, rescanAsked(true), scanFinds("quo", {"quokka", "quit"}),
          scanEnds},
         {"quokka"},
         1},
        // The rows shown are over the same components: the keys act on them at once, not after the search the scan's
        // end starts (a model query's would ask its endpoint again).
        {"Return before the opening's rescan, which finds nothing new or fails",
         {awaitRescan, type("quo"), ret, nothingRanYet, rescanAsked(true), holdSearchOf("quo"), scanEnds,
          ranBeforeTheSearchIsReleased},
         {"quit"},
         1},
        {"Return before the opening's rescan, which cannot start",
         {awaitRescan, type("quo"), ret, nothingRanYet, rescanAsked(false)},
         {"quit"},
         1},
        // The ends of scans started before the opening's rescan, before it is asked for and while it runs.
        {"Return before the opening's rescan, while earlier scans end",
         {awaitRescan, type("quo"), ret, scanEnds, nothingRanYet, rescanAsked(true), scanRuns, scanEnds, nothingRanYet,
          scanStops, scanFinds("quo", {"quokka", "quit"}), scanEnds},
         {"quokka"},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rowsPerQuery = std::make_shared<RowsPerQuery>();
        // The same rows for every case. "quo" starts with quit alone until a scan adds quokka.
        rowsPerQuery->rows = {{"e", {"claude-api", "frontend-design", "webapp-testing"}},
                              {"claude", {"claude-api", "claude-code"}},
                              {"webapp", {"webapp-testing"}},
                              {"quo", {"quit"}}};
        // Cleared again because scanFinds changed the tools in an earlier case.
        tools.refreshAll({}, {});
        resetViewModel();
        closes.clear();
        // Reset because some cases leave a scan marked as running.
        scanning = false;
        for (const Step &step : c.steps) {
            step();
        }
        settleSearchesAndRuns();
        EXPECT_EQ(rowsPerQuery->ran->all(), c.ran);
        // Whatever comes later runs nothing more: the pause of a text typed after, the next answers.
        scheduler.advance(1s);
        settleSearchesAndRuns();
        EXPECT_EQ(rowsPerQuery->ran->all(), c.ran);
        EXPECT_EQ(closes.size(), c.closes);
    }
}

// Right after the hot key the catalog shows the components known before the opening: Down and Return pressed then act
// on the catalog of what the opening's rescan found.
TEST_F(LauncherViewModelTest, KeysOnTheCatalogBeforeTheOpeningsRescanActOnTheCatalogItFinds)
{
    // Catalog rows now log their invocation text, so the row that runs can be identified.
    catalogRan = std::make_shared<RunLog>();
    vm().awaitOpeningRescan();
    vm().viewDidAppear();
    vm().loadCatalog();
    ASSERT_TRUE(runEventsUntil([&] { return !vm().catalogSections().isEmpty(); }));
    EXPECT_TRUE(vm().handleKey(key(LauncherKey::downArrow)));
    EXPECT_TRUE(vm().handleKey(key(LauncherKey::returnKey)));
    test::processPendingEvents();
    // Down and Return are held for the rescan's catalog and do not move over the catalog shown
    // now.
    EXPECT_EQ(vm().selectedIndex(), 0) << "Down waits for the catalog the rescan finds";

    // The rescan finds three skills, listed in this stored order, so the second catalog row is
    // review.
    tools.refreshAll({tool("quokka", ToolCategory::skill), tool("review", ToolCategory::skill),
                      tool("release", ToolCategory::skill)},
                     {});
    vm().openingRescanAsked(true);
    notifications.post(LauncherNotification::toolScanDidComplete);
    ASSERT_TRUE(runEventsUntil([&] { return !catalogRan->all().isEmpty(); }));
    QThreadPool::globalInstance()->waitForDone();
    test::processPendingEvents();
    // The waiting Down moved to the second row of the new catalog, and Return ran it.
    EXPECT_EQ(catalogRan->all(), (QStringList{"/review"})) << "the second row of the catalog found";
    EXPECT_EQ(closes.size(), 1);
}

TEST_F(LauncherViewModelTest, NotificationsRefreshFocusAndOpenTheInstallPicker)
{
    // A finished scan re-runs the search for the current text...
    typeAndSettle("rev");
    tools.refreshAll({tool("review", ToolCategory::skill), tool("revert", ToolCategory::skill)}, {});
    int published = 0;
    QObject::connect(&vm(), &LauncherViewModel::resultsPublished, [&] { ++published; });
    notifications.post(LauncherNotification::toolScanDidComplete);
    ASSERT_TRUE(runEventsUntil([&] { return published == 1; }));
    // Both titles match "rev" with the same score.
    EXPECT_EQ(titles(), (QStringList{"revert", "review"})); // equal scores go by title
    // ... or reloads the catalog for an empty one.
    vm().setSearchText("");
    // The empty text loads the catalog, the second publication.
    runEventsUntil([&] { return published == 2; });
    const int builds = providerBuilds;
    notifications.post(LauncherNotification::toolScanDidComplete);
    ASSERT_TRUE(runEventsUntil([&] { return published == 3; }));
    // Reloading the catalog after a scan builds no providers, so no search runs.
    EXPECT_EQ(providerBuilds, builds);

    notifications.post(LauncherNotification::shouldFocusSearchField);
    EXPECT_TRUE(vm().isSearchFocused());

    // Bad payloads change nothing; a good one opens the picker and tells the window once.
    notifications.post(LauncherNotification::shouldPresentInstallPicker);
    // A missing payload and a payload of the wrong type open nothing and post nothing.
    notifications.post(LauncherNotification::shouldPresentInstallPicker,
                       {{LauncherNotification::installDataKey, QString("nope")}});
    EXPECT_FALSE(vm().hasActiveModal());
    EXPECT_TRUE(postsNamed(LauncherNotification::setPreventAutoClose).isEmpty());
    // The payload must be a shared pointer to InstallReadyData inside the QVariant.
    auto data = std::make_shared<const InstallReadyData>(InstallPickerSummary{}, QList<InstallTargetOption>{},
                                                         InstallCommand{});
    notifications.post(LauncherNotification::shouldPresentInstallPicker,
                       {{LauncherNotification::installDataKey, QVariant::fromValue(data)}});
    EXPECT_TRUE(vm().hasActiveModal());
    EXPECT_EQ(vm().openPickerState<LauncherViewModel::InstallPicker>()->data.id, data->id);
    // Opening a second modal over the first posts nothing. Only the first opening and the last
    // close post, so there are two posts in all.
    vm().openPicker(LauncherViewModel::MoveTargetPicker{LibraryManagementItem{}}); // from one modal to two: no post
    vm().closePicker(LauncherViewModel::Picker::install);
    vm().closePicker(LauncherViewModel::Picker::moveTarget);
    const auto prevent = postsNamed(LauncherNotification::setPreventAutoClose);
    ASSERT_EQ(prevent.size(), 2);
    EXPECT_TRUE(prevent[0].value(LauncherNotification::preventKey).toBool());
    EXPECT_FALSE(prevent[1].value(LauncherNotification::preventKey).toBool());
}

} // namespace

namespace {

TEST_F(LauncherViewModelTest, LibraryRowsOpenTheMovePickerByReturnAndTheCopyPickerByTheProjectPickerShortcut)
{
    scripted = std::make_shared<ScriptedProvider>();
    // The temporary home is made before the operations and before the view-model is built on first
    // use.
    test::TempHome home;
    QtTrash trash;
    LauncherLibraryOperations operations(trash);
    libraryOperations = &operations;
    LibraryManagementSource global;
    global.id = QUuid::createUuid();
    global.sourcePath = home.home() + "/.claude/skills/review/SKILL.md";
    global.sourceBasename = "review";
    global.matchKey = {"claude", ToolCategory::skill, "review"};
    LibraryManagementItem entry{QUuid::createUuid(), global.matchKey, {global}};
    // The second row carries a library move action over an entry with one global source.
    scripted->rows = {row("first", "x.1"),
                      row("lib entry", "lib.1", std::make_shared<LibraryMoveToProjectAction>(entry))};
    typeAndSettle("zzz");
    ASSERT_EQ(titles(), (QStringList{"first", "lib entry"}));
    vm().setSelectedIndex(1);
    LauncherKeyPress press{LauncherKey::other, "k", true, true};
    // The fourth field is Shift. A shortcut needs exactly its own modifiers, so Ctrl+Shift+K does
    // not match Ctrl+K.
    EXPECT_FALSE(vm().handleKey(press)) << "Ctrl+Shift+K is not Ctrl+K";
    press.shift = false;
    EXPECT_TRUE(vm().handleKey(press));
    // The shortcut copies the global component into projects under the row's own name, keeping it global.
    const auto *copy = vm().openPickerState<LauncherViewModel::ProjectCopyPicker>();
    ASSERT_NE(copy, nullptr);
    // The record takes the source's basename and provider, and its path drops SKILL.md from the
    // source path: ".../skills/review/SKILL.md" gives ".../skills/review".
    EXPECT_EQ(copy->item.displayName, "review") << "the component's own name, not the row's";
    EXPECT_EQ(copy->item.sourcePath, home.home() + "/.claude/skills/review") << "the skill's folder";
    EXPECT_EQ(copy->item.providerId, "claude");
    EXPECT_EQ(vm().selectedIndex(), 1) << "the shortcut keeps the selection";
    EXPECT_TRUE(toasts.shown().isEmpty()) << "and shows no toast";
    vm().closePicker(LauncherViewModel::Picker::projectCopy);

    // Return on the library row opens the move picker instead of running the row's action, and
    // sets the selection back to 0.
    EXPECT_TRUE(vm().handleKey(key(LauncherKey::returnKey)));
    EXPECT_EQ(vm().openPickerState<LauncherViewModel::MoveTargetPicker>()->item, entry)
        << "the row's own action is not run";
    EXPECT_EQ(vm().selectedIndex(), 0);
    const auto shown = toasts.shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message, "Select target Project for review");
    EXPECT_EQ(shown[0].type, ToastType::info);
    test::processPendingEvents();
    // The picker keeps the launcher open.
    EXPECT_TRUE(closes.isEmpty());

    vm().closePicker(LauncherViewModel::Picker::moveTarget);
    scripted->rows.clear();
    typeAndSettle("review");
    // The review row now comes from the tools alone. Its path has no file behind it, so it has no
    // library entry and Ctrl+K is not handled.
    EXPECT_FALSE(vm().handleKey(press)) << "a component row without a library entry passes Ctrl+K on";
}

} // namespace

namespace {

TEST_F(LauncherViewModelTest, PickersShowInOrderAndHandOverWithoutClosingTheLayer)
{
    using Picker = LauncherViewModel::Picker;
    // The copy picker was opened first, so it shows above the install picker opened after it.
    vm().openPicker(LauncherViewModel::ProjectCopyPicker{GlobalLibraryItem{}});
    vm().openPicker(
        LauncherViewModel::InstallPicker{{InstallPickerSummary{}, QList<InstallTargetOption>{}, InstallCommand{}}});
    EXPECT_EQ(vm().activePicker(), Picker::projectCopy);
    vm().cancelActivePicker();
    EXPECT_EQ(vm().activePicker(), Picker::install) << "the lower state shows once the upper one is gone";
    vm().cancelActivePicker();

    vm().openPicker(LauncherViewModel::SourcePicker{LibraryManagementItem{}});
    // Choosing a source hands over from the source picker to that source's target picker, shown
    // with an info toast.
    vm().selectLibrarySource(LibraryManagementSource{}, LibrarySourceAction::copyToProject);
    EXPECT_EQ(vm().openPickerState<LauncherViewModel::SourcePicker>(), nullptr);
    EXPECT_EQ(vm().activePicker(), Picker::sourceTarget);
    vm().cancelActivePicker();
    EXPECT_EQ(vm().activePicker(), Picker::none);

    QList<bool> prevent;
    for (const QVariantMap &info : postsNamed(LauncherNotification::setPreventAutoClose)) {
        prevent.append(info.value(LauncherNotification::preventKey).toBool());
    }
    // Each layer posts true when opened and false when fully closed. The hand-over keeps the
    // layer, so it posts nothing between.
    EXPECT_EQ(prevent, (QList<bool>{true, false, true, false})) << "the hand-over to the target picker posts nothing";
    const auto shown = toasts.shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message, "Select target Project for copy");
    EXPECT_EQ(shown[0].type, ToastType::info);

    // An install that arrives under an open library picker waits for it; a second opening of a kind takes the
    // place of the first, as a fresh opening.
    LibraryManagementItem first, second;
    first.matchKey.normalizedName = "first";
    second.matchKey.normalizedName = "second";
    // The install picker arrives under the open move picker and waits below it.
    vm().openPicker(LauncherViewModel::MoveTargetPicker{first});
    vm().openPicker(LauncherViewModel::InstallPicker{{InstallPickerSummary{}, {}, InstallCommand{}}});
    EXPECT_EQ(vm().activePicker(), Picker::moveTarget);
    const quint64 serial = vm().activePickerSerial();
    // A second move picker replaces the first with a higher serial, so a view treats it as a new
    // opening.
    vm().openPicker(LauncherViewModel::MoveTargetPicker{second});
    EXPECT_GT(vm().activePickerSerial(), serial);
    EXPECT_EQ(vm().openPickerState<LauncherViewModel::MoveTargetPicker>()->item, second);
    vm().confirmLibraryCopy({}); // no copy picker is open: nothing happens
    // Closing the move picker reveals the waiting install picker.
    vm().cancelActivePicker();
    EXPECT_EQ(vm().activePicker(), Picker::install);
    vm().cancelActivePicker();
    EXPECT_FALSE(vm().hasActiveModal());
}

TEST_F(LauncherViewModelTest, TheMovePickerMovesOnDiskReportsAndCloses)
{
    test::TempHome home;
    QtTrash trash;
    LauncherLibraryOperations operations(trash);
    libraryOperations = &operations;
    const QString source = home.home() + "/intake/skills/review";
    // The intake skill folder is written by hand, with front matter naming review.
    QDir().mkpath(source);
    QFile file(source + "/SKILL.md");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("---\nname: review\n---\n");
    file.close();
    Project target;
    target.id = QUuid::createUuid();
    target.displayName = "alpha";
    target.rootPath = target.canonicalPath = home.home() + "/alpha";
    QDir().mkpath(target.rootPath);

    LibraryManagementSource global;
    global.sourcePath = source;
    global.matchKey = {"claude", ToolCategory::skill, "review"};
    vm().openPicker(
        LauncherViewModel::MoveTargetPicker{LibraryManagementItem{QUuid::createUuid(), global.matchKey, {global}}});
    // Confirming moves on disk, closes the picker, asks for one refresh and shows the move's
    // report as a toast.
    vm().confirmLibraryMove({target});
    EXPECT_EQ(vm().openPickerState<LauncherViewModel::MoveTargetPicker>(), nullptr);
    EXPECT_TRUE(QFile::exists(target.rootPath + "/.claude/skills/review/SKILL.md"));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(refreshes, 1);
    const auto shown = toasts.shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message, "Moved claude Skill review to alpha");
}

} // namespace

namespace {

// The library flows over projects registered in a temp home, the real copy and remove operations and the real Trash.
class LauncherLibraryFlowTest : public LauncherViewModelTest {
protected:
    // The pointers are set before the view-model is first built, so it uses the real operations,
    // registry and status repository.
    LauncherLibraryFlowTest()
    {
        libraryOperations = &operations;
        registry = &store;
        installStatus = &statusRepository;
        global = home.home() + "/lib/global/skills/review";
        EXPECT_TRUE(test::writeFile(global + "/SKILL.md", "global review"));
        alpha = add("alpha");
        beta = add("beta");
        gamma = add("gamma");
        // alpha alone holds the lint agent, a component found only in a project.
        EXPECT_TRUE(test::writeFile(agentIn(alpha), "---\nname: lint\n---\n"));
    }

    // The folder must exist before the registry adds it. The result is dereferenced as the new
    // project.
    Project add(const QString &name)
    {
        QDir().mkpath(home.path(name));
        return *store.addProject(home.path(name));
    }
    static QString skillIn(const Project &p) { return p.rootPath + "/.claude/skills/review/SKILL.md"; }
    static QString agentIn(const Project &p) { return p.rootPath + "/.claude/agents/lint.md"; }

    GlobalLibraryItem record() const
    {
        GlobalLibraryItem r;
        r.id = QUuid::createUuid();
        r.providerId = "claude";
        r.displayName = "Review";
        r.sourcePath = global;
        r.sourceName = "review";
        return r;
    }
    QStringList trashed() const
    {
        return QDir(home.dataHome() + "/Trash/files").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    QList<bool> preventPosts() const
    {
        QList<bool> out;
        for (const QVariantMap &info : postsNamed(LauncherNotification::setPreventAutoClose)) {
            out.append(info.value(LauncherNotification::preventKey).toBool());
        }
        return out;
    }

    test::TempHome home;
    QtTrash trash;
    LauncherLibraryOperations operations{trash};
    // home is declared above, so the default projects file path is taken after the temporary home
    // exists.
    ProjectRegistryStore store{ProjectRegistryStore::defaultProjectsFilePath(), scheduler};
    // Install status comes from scanning the registered projects' folders.
    ProjectInstallStatusRepository statusRepository{store, MultiProviderProjectScanner()};
    QString global;
    Project alpha, beta, gamma;
};

TEST_F(LauncherLibraryFlowTest, TheProjectCopyPickerCopiesOneProjectWithAToastAndSeveralWithASummary)
{
    using Picker = LauncherViewModel::Picker;
    vm().openPicker(LauncherViewModel::ProjectCopyPicker{record()});
    // One project copied: the picker closes, one refresh, and a single toast. The record's path
    // runs through global, so the verb is Added.
    vm().confirmProjectCopy({alpha.id}, false);
    EXPECT_EQ(test::readFile(skillIn(alpha)), "global review");
    EXPECT_EQ(vm().activePicker(), Picker::none);
    EXPECT_EQ(refreshes, 1);
    auto shown = toasts.shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message, "Added Skill Review to alpha");
    EXPECT_EQ(shown[0].type, ToastType::success);

    // Three projects, alpha failing (it holds the skill now): the summary opens in registry order, one refresh.
    vm().openPicker(LauncherViewModel::ProjectCopyPicker{record()});
    // The summary lists results in registry order, alpha, beta, gamma, whatever order the ids were
    // given. alpha fails because it holds the skill since the first copy.
    vm().confirmProjectCopy({gamma.id, alpha.id, beta.id}, false);
    ASSERT_EQ(vm().activePicker(), Picker::copyConfirmation);
    QStringList names;
    QList<bool> outcomes;
    for (const ComponentOperationResult &r :
         vm().openPickerState<LauncherViewModel::CopyConfirmationPicker>()->data.results) {
        names.append(r.projectName);
        outcomes.append(r.success);
    }
    EXPECT_EQ(names, (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_EQ(outcomes, (QList<bool>{false, true, true}));
    // The three-project copy asks for one refresh, not one per project.
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(toasts.shown().size(), 1) << "the summary replaces the toast";
    vm().finishCopyConfirmation();
    EXPECT_FALSE(vm().hasActiveModal());
    EXPECT_EQ(preventPosts(), (QList<bool>{true, false, true, false})) << "the summary took over without a gap";

    // One failing project: an error, no refresh. Projects gone from the registry: nothing at all.
    vm().openPicker(LauncherViewModel::ProjectCopyPicker{record()});
    // beta now holds the skill too, so this single copy fails: an error toast and no refresh.
    vm().confirmProjectCopy({beta.id}, false);
    vm().openPicker(LauncherViewModel::ProjectCopyPicker{record()});
    // An id missing from the registry copies nothing, shows no toast and asks for no refresh.
    vm().confirmProjectCopy({QUuid::createUuid()}, false);
    EXPECT_FALSE(vm().hasActiveModal());
    EXPECT_EQ(refreshes, 2);
    shown = toasts.shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].message, "Failed to copy Review to beta");
    EXPECT_EQ(shown[1].type, ToastType::error);
}

TEST_F(LauncherLibraryFlowTest, TheProjectPickerShortcutOnAComponentOpensThePickerOfItsLibraryEntry)
{
    // Tool rows carry the real paste action, which the Ctrl+K lookup of the row's library entry
    // goes through here.
    realPasteActions = true;
    // lint exists only in alpha. review exists only in the global folder, and deploy has no file
    // at all.
    ProjectComponent lint{QUuid::createUuid(), "lint", ToolCategory::agent, agentIn(alpha), "claude", {}};
    tools.refreshAll(
        {ToolItem{QUuid::createUuid(), "Review", ToolCategory::skill, global + "/SKILL.md", "claude", {}, {}},
         tool("deploy", ToolCategory::command)},
        {lint});
    const LauncherKeyPress ctrlK{LauncherKey::other, "k", true};
    using Picker = LauncherViewModel::Picker;

    // In the global intake only: the move picker.
    typeAndSettle("review");
    ASSERT_EQ(titles().value(0), "Review");
    EXPECT_TRUE(vm().handleKey(ctrlK));
    EXPECT_EQ(vm().activePicker(), Picker::moveTarget);
    EXPECT_EQ(vm().openPickerState<LauncherViewModel::MoveTargetPicker>()->item.matchKey.normalizedName, "review");
    vm().cancelActivePicker();

    // In a project only: the copy picker, whose Copy copies it on disk.
    typeAndSettle("lint");
    ASSERT_EQ(titles().value(0), "lint");
    EXPECT_TRUE(vm().handleKey(ctrlK));
    ASSERT_EQ(vm().activePicker(), Picker::copyTarget);
    vm().confirmLibraryCopy({beta});
    EXPECT_EQ(vm().activePicker(), Picker::none);
    EXPECT_EQ(test::readFile(agentIn(beta)), "---\nname: lint\n---\n");
    EXPECT_EQ(refreshes, 1);
    const auto shown = toasts.shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message, "Copied claude Agent lint to beta");

    // Global and in a project: the source picker first; its choice opens that source's target picker.
    EXPECT_TRUE(test::writeFile(skillIn(gamma), "gamma's review"));
    // gamma now holds review as well. The repository's refresh lets the entry include gamma as a
    // second source.
    statusRepository.refresh();
    typeAndSettle("review");
    EXPECT_TRUE(vm().handleKey(ctrlK));
    ASSERT_EQ(vm().activePicker(), Picker::source);
    const QList<LibraryManagementSource> sources =
        vm().openPickerState<LauncherViewModel::SourcePicker>()->item.sources;
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[1].projectDisplayName, "gamma");
    // Choosing gamma's copy opens the target picker for that very source.
    vm().selectLibrarySource(sources[1], LibrarySourceAction::copyToProject);
    ASSERT_EQ(vm().activePicker(), Picker::sourceTarget);
    EXPECT_EQ(vm().openPickerState<LauncherViewModel::SourceTargetPicker>()->source, sources[1]);
    vm().cancelActivePicker();

    // No file behind the component: no entry, nothing opens and the key is passed on.
    typeAndSettle("deploy");
    ASSERT_EQ(titles().value(0), "deploy");
    // Without an entry, Ctrl+K is passed on and no picker opens.
    EXPECT_FALSE(vm().handleKey(ctrlK));
    EXPECT_FALSE(vm().hasActiveModal());
}

TEST_F(LauncherLibraryFlowTest, TheSourceTargetAndInstalledProjectsAnswersActOnDisk)
{
    EXPECT_TRUE(test::writeFile(skillIn(alpha), "alpha's review"));
    LibraryManagementSource fromAlpha;
    fromAlpha.sourcePath = alpha.rootPath + "/.claude/skills/review";
    fromAlpha.sourceBasename = "review";
    fromAlpha.matchKey = {"claude", ToolCategory::skill, "review"};
    fromAlpha.kind = LibraryManagementSourceKind::project;
    fromAlpha.projectDisplayName = "alpha";
    vm().openPicker(
        LauncherViewModel::SourcePicker{LibraryManagementItem{QUuid::createUuid(), fromAlpha.matchKey, {fromAlpha}}});
    // Choosing alpha's source for copying opens its target picker, which the next confirmation
    // answers.
    vm().selectLibrarySource(fromAlpha, LibrarySourceAction::copyToProject);
    vm().confirmSourceTargets({beta, gamma});
    EXPECT_FALSE(vm().hasActiveModal());
    EXPECT_EQ(test::readFile(skillIn(beta)), "alpha's review");
    EXPECT_EQ(test::readFile(skillIn(gamma)), "alpha's review");

    vm().openPicker(LauncherViewModel::InstalledProjectsPicker{record()});
    // beta's copy of the record is sent to the Trash, and the installed-projects picker closes.
    vm().confirmRemoveFromProject(beta);
    EXPECT_FALSE(vm().hasActiveModal());
    EXPECT_FALSE(QFile::exists(skillIn(beta)));
    EXPECT_EQ(trashed(), QStringList{"review"});
    EXPECT_EQ(refreshes, 2);

    QStringList messages;
    for (const ToastContent &t : toasts.shown()) {
        messages.append(t.message);
    }
    EXPECT_EQ(messages, (QStringList{"Select target Project for copy", "Copied claude Skill review to 2 projects",
                                     "Removed Review from beta"}));

    // Answers for a picker that is not open change nothing.
    vm().confirmSourceTargets({beta});
    vm().confirmRemoveFromProject(gamma);
    vm().confirmLibraryCopy({beta});
    EXPECT_TRUE(QFile::exists(skillIn(gamma)));
    EXPECT_EQ(refreshes, 2);
}

// Builds a coordinator whose fetch hands over a fixed skill and whose install writes it for real.
class LauncherInstallTest : public LauncherLibraryFlowTest {
protected:
    InstallTargetOption target(const Project &project) const
    {
        // Rooted at the project's folder, as the target resolver roots every project target.
        return {QUuid::createUuid(),
                project.displayName,
                project.rootPath,
                project.rootPath + "/.claude/skills/review",
                true,
                std::nullopt,
                ToolCategory::skill,
                InstallTargetKind::project(project.id, std::nullopt)};
    }

    // Every stage is fixed except the install, which writes real files through
    // LibraryItemInstallService. The payload size 14 is the length of "fetched review": 7 letters,
    // a space and 6 letters.
    InstallFlowStages stages()
    {
        InstallFlowStages s;
        s.fetch = [](const QUrl &url, const QString &providerId, const QString &,
                     const std::function<bool()> &) -> std::expected<RemoteItemFetchResult, FetchFailure> {
            return RemoteItemFetchResult{
                RemoteFilePayload{"SKILL.md", "fetched review", 14, std::nullopt, url}, providerId, {}};
        };
        s.classify = [](const RemoteItemPayload &, const QString &, std::optional<ToolCategory>) {
            return ClassificationResult{ToolCategory::skill, "review", ClassificationConfidence::high, {}};
        };
        // Counts each target resolution so a test can see the view-model ask again.
        s.resolveTargets = [this](const TargetResolutionInput &) {
            ++resolves;
            return QList{target(alpha), target(beta)};
        };
        s.install = [this](const RemoteItemPayload &payload, const QList<InstallTargetOption> &targets,
                           InstallConflictPolicy policy) {
            return LibraryItemInstallService(fileOps, trash).install(payload, targets, policy);
        };
        s.refreshDiscoveryState = [] {};
        return s;
    }

    // Opens the picker of a fresh flow and answers it; the picker closes at once.
    void answer(InstallFlowCoordinator &coordinator, const InstallPickerResult &result)
    {
        coordinator.startFlow(command);
        ASSERT_TRUE(
            test::runEventsUntil([&] { return coordinator.state().state == InstallFlowState::Case::readyToPick; }));
        vm().openPicker(
            LauncherViewModel::InstallPicker{{coordinator.state().summary, coordinator.state().targets, command}});
        vm().confirmInstallPicker(result);
        EXPECT_FALSE(vm().hasActiveModal());
    }

    // The one toast that follows the settled install by half a second.
    std::optional<ToastContent> outcome(const InstallFlowCoordinator &coordinator)
    {
        test::runEventsUntil([&] { return !coordinator.state().isTransitional(); });
        const qsizetype before = toasts.shown().size();
        scheduler.advance(std::chrono::milliseconds(499));
        EXPECT_EQ(toasts.shown().size(), before) << "not before half a second";
        scheduler.advance(std::chrono::milliseconds(1));
        const auto shown = toasts.shown();
        EXPECT_EQ(shown.size(), before + 1);
        return shown.size() == before + 1 ? std::optional(shown.last()) : std::nullopt;
    }

    const InstallCommand command{"claude", std::nullopt, QUrl("https://github.com/o/r/tree/main/skills/review")};
    LocalFileOperations fileOps;
    // Atomic because the test reads it while the coordinator's stages may still be running.
    std::atomic<int> resolves = 0;
};

TEST_F(LauncherInstallTest, ThePickersAnswerGoesToTheCoordinatorAndItsOutcomeIsToldOnce)
{
    vm().openPicker(LauncherViewModel::InstallPicker{{InstallPickerSummary{}, QList<InstallTargetOption>{}, command}});
    // With no coordinator, the re-resolve does nothing and the answer can only report that the
    // flow is missing.
    vm().reResolveInstallTargets(); // no install flow yet: nothing to ask
    vm().confirmInstallPicker(InstallPickerResult::cancelled());
    EXPECT_FALSE(vm().hasActiveModal());
    auto shown = toasts.shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message, "Install flow not initialized");
    EXPECT_EQ(shown[0].type, ToastType::error);

    InstallFlowCoordinator coordinator(stages());
    installCoordinator = &coordinator;
    // The coordinator is read when the view-model is built, so it must be rebuilt.
    resetViewModel();

    answer(coordinator, InstallPickerResult::confirmed({target(alpha)}, "review"));
    auto told = outcome(coordinator);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->message, "1 installed");
    EXPECT_EQ(told->type, ToastType::success);
    EXPECT_EQ(test::readFile(skillIn(alpha)), "fetched review");

    // Skip, never replace: alpha keeps what it has.
    EXPECT_TRUE(test::writeFile(skillIn(alpha), "alpha's own"));
    answer(coordinator, InstallPickerResult::confirmed({target(alpha), target(beta)}, "review"));
    told = outcome(coordinator);
    ASSERT_TRUE(told);
    // alpha is skipped and beta installed. The summary counts a skip among the installed, so two
    // targets give "2 installed, 1 skipped".
    EXPECT_EQ(told->message, "2 installed, 1 skipped");
    EXPECT_EQ(test::readFile(skillIn(alpha)), "alpha's own");

    answer(coordinator, InstallPickerResult::cancelled());
    told = outcome(coordinator);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->message, "Install cancelled");
    EXPECT_EQ(told->type, ToastType::info);

    answer(coordinator, InstallPickerResult::noTargetsAvailable());
    told = outcome(coordinator);
    ASSERT_TRUE(told);
    // The toast for no valid targets is the presenter's text for that error, formatted with the
    // command's URL and provider.
    const InstallErrorToast expected = installErrorToast(
        InstallFlowErrorPresenter().present(InstallFlowError::of(InstallFlowError::Kind::noValidTargets)), command.url,
        command.providerId);
    EXPECT_EQ(told->message, expected.text);
    EXPECT_EQ(told->type, expected.type);
    // The open picker asks for its targets again through the view-model.
    coordinator.startFlow(command);
    ASSERT_TRUE(test::runEventsUntil([&] { return coordinator.state().state == InstallFlowState::Case::readyToPick; }));
    const int before = resolves.load();
    // With a flow ready to pick, the view-model asks the coordinator to resolve the targets again.
    vm().reResolveInstallTargets();
    EXPECT_TRUE(test::runEventsUntil([&] { return resolves.load() == before + 1; }));
}

TEST_F(LauncherInstallTest, EscapeOrHidingWhileTheFetchRunsStopsItAndNothingIsWritten)
{
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "hidden");
        std::atomic<bool> release = false;
        InstallFlowStages held = stages();
        const auto fetchDone = held.fetch;
        // The fetch spins until the test releases it, keeping the flow in its loading state.
        held.fetch = [&release, fetchDone](const QUrl &url, const QString &providerId, const QString &token,
                                           const std::function<bool()> &cancelled) {
            while (!release.load()) {
                QThread::msleep(2);
            }
            return fetchDone(url, providerId, token, cancelled);
        };
        InstallFlowCoordinator coordinator(std::move(held));
        installCoordinator = &coordinator;
        resetViewModel();

        coordinator.startFlow(command);
        ASSERT_EQ(coordinator.state().state, InstallFlowState::Case::loading);
        if (byEscape) {
            EXPECT_TRUE(vm().handleKey(key(LauncherKey::escape)));
        } else {
            vm().viewDidDisappear();
        }
        // Escape and hiding both cancel at once, before the fetch returns.
        EXPECT_EQ(coordinator.state().state, InstallFlowState::Case::cancelled);
        release = true;
        // The late fetch result belongs to a cancelled flow: no picker, no write.
        (void)test::runEventsUntil([] { return false; }, 100);
        EXPECT_EQ(coordinator.state().state, InstallFlowState::Case::cancelled);
        EXPECT_FALSE(QFile::exists(skillIn(alpha)));
        EXPECT_FALSE(QFile::exists(skillIn(beta)));
        // Cleared before the local coordinator goes out of scope, and the view-model rebuilt
        // without it.
        installCoordinator = nullptr;
        resetViewModel();
    }
}

TEST(LibraryPickerRoute, FollowsTheAvailableSourcesOnly)
{
    using Kind = LauncherViewModel::LibraryPickerRoute::Kind;
    using SourceKind = LibraryManagementSourceKind;
    // Builds an entry from kind and availability pairs alone. Every other field stays at its
    // default.
    auto entry = [](QList<std::pair<SourceKind, bool>> sources) {
        LibraryManagementItem item;
        for (const auto &[kind, available] : sources) {
            LibraryManagementSource source;
            source.kind = kind;
            source.availability = available ? LibraryManagementSourceAvailability::available
                                            : LibraryManagementSourceAvailability::missing;
            item.sources.append(source);
        }
        return item;
    };
    struct Case {
        QList<std::pair<SourceKind, bool>> sources;
        std::optional<Kind> route;
    };
    // No sources, or none available, give no route. An available global source alone routes to a
    // move, an available project source alone to a copy from the project, and both to the combined
    // route.
    const Case cases[] = {
        {{}, std::nullopt},
        {{{SourceKind::globalIntake, false}, {SourceKind::project, false}}, std::nullopt},
        {{{SourceKind::globalIntake, true}}, Kind::moveItem},
        {{{SourceKind::project, true}, {SourceKind::globalIntake, false}}, Kind::copyFromProjectItem},
        {{{SourceKind::globalIntake, true}, {SourceKind::project, true}}, Kind::combinedItem},
    };
    for (const Case &c : cases) {
        const LibraryManagementItem item = entry(c.sources);
        const auto route = LauncherViewModel::libraryPickerRoute(item, "any title");
        ASSERT_EQ(route.has_value(), c.route.has_value()) << c.sources.size();
        if (route) {
            EXPECT_EQ(route->kind, *c.route);
            EXPECT_EQ(route->item, item);
        }
    }
}

TEST(FormatInstallSummaryForToast, CountsAboveZeroInOrder)
{
    const InstallTargetOption t{};
    auto summary = [&](QList<InstallTargetResult> results) {
        LibraryInstallSummary s;
        s.results = std::move(results);
        return s;
    };
    const auto ok = InstallTargetResult::makeSuccess(t, "/p");
    const auto skipped = InstallTargetResult::makeSkipped(t);
    const auto replaced = InstallTargetResult::makeReplaced(t, "/p");
    const auto failed = InstallTargetResult::makeFailure(t, "no");
    // With no results the message is "Install completed".
    EXPECT_EQ(formatInstallSummaryForToast(summary({})), "Install completed");
    EXPECT_EQ(formatInstallSummaryForToast(summary({ok})), "1 installed");
    EXPECT_EQ(formatInstallSummaryForToast(summary({ok, skipped})), "2 installed, 1 skipped");
    // Replaced and skipped results count among the installed as well: replaced, skipped and ok
    // make 3 installed, listed then as 1 replaced, 1 skipped and 1 failed.
    EXPECT_EQ(formatInstallSummaryForToast(summary({replaced, skipped, failed, ok})),
              "3 installed, 1 replaced, 1 skipped, 1 failed");
    EXPECT_EQ(formatInstallSummaryForToast(summary({failed})), "1 failed");
}

} // namespace
