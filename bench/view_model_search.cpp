// The launcher's view-model over 10,000 components and a three-character query:
// - from its debounce firing to its publishing the new rows: under 5 ms at the median;
// - from Return pressed before those rows came (the pause after the last letter not over) to the first row run: the
//   search starts on the Return, so this is the same search and the row's routing, under 5 ms at the median;
// - from the end of the opening's rescan, which stored a new component, to the row run of a Return that waited for
//   it: the search over what the rescan stored, and the routing, under 5 ms at the median.
#include "base/notification_center.h"
#include "held_scheduler.h"
#include "launcher/launcher_view_model.h"
#include "providers/global_library_result_provider.h"
#include "search/tools_manager.h"
#include "search/tools_result_provider.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QRandomGenerator>

#include <map>

using namespace mivolk;

namespace {

const char *const kWords[] = {"review", "pull",    "request",  "deploy", "style",  "naming",
                              "tests",  "build",   "frontend", "api",    "design", "server",
                              "data",   "migrate", "lint",     "format", "docs",   "audit"};

const QString kQueries[] = {"rev", "dep", "api"};

// The launcher's view-model alone, searching the components through the tools provider; each row carries the action
// the paste factory makes.
class SearchingViewModel {
public:
    explicit SearchingViewModel(PasteActionFactory paste) : m_paste(std::move(paste))
    {
        QRandomGenerator random(7);
        QList<ToolItem> items;
        const ToolCategory categories[] = {ToolCategory::skill, ToolCategory::agent, ToolCategory::command,
                                           ToolCategory::workflow};
        for (int i = 0; i < 10'000; ++i) {
            const QString name = QString::fromLatin1(kWords[random.bounded(int(std::size(kWords)))]) + u'-' +
                                 QString::fromLatin1(kWords[random.bounded(int(std::size(kWords)))]) + u'-' +
                                 QString::number(i);
            items.append(ToolItem{QUuid::createUuid(),
                                  name,
                                  categories[i % 4],
                                  "/x/" + name,
                                  "claude",
                                  {{"description", "Helps with " + name}},
                                  {}});
        }
        m_items = items;
        m_tools.refreshAll(items, {});
        LauncherViewModel::Dependencies deps;
        deps.toolsManager = &m_tools;
        deps.scheduler = &scheduler;
        deps.notifications = &notifications;
        deps.pasteActionFactory = m_paste;
        deps.providerFactory = [this](std::function<void()>, std::function<void()>,
                                      std::shared_ptr<ResultEventPublisher>) {
            return QList<std::shared_ptr<ResultProvider>>{
                std::make_shared<ToolsResultProvider>(m_tools, m_paste, [] { return false; })};
        };
        vm = std::make_unique<LauncherViewModel>(
            std::move(deps), [](std::function<void()>) {}, LauncherViewModel::OnInstallReady());
    }

    // What a rescan stores: the library and one component more, new at every call.
    void storeANewComponent()
    {
        QList<ToolItem> items = m_items;
        const QString name = QStringLiteral("new-") + QString::number(++m_stored);
        items.append(ToolItem{QUuid::createUuid(), name, ToolCategory::skill, "/x/" + name, "claude", {}, {}});
        m_tools.refreshAll(items, {});
    }

    NotificationCenter notifications; // where the rescan's end is told
    bench::HeldScheduler scheduler;
    std::unique_ptr<LauncherViewModel> vm;

private:
    PasteActionFactory m_paste;
    ToolsManager m_tools;
    QList<ToolItem> m_items;
    int m_stored = 0;
};

void BM_DebounceToRows(benchmark::State &state)
{
    SearchingViewModel searching([](const QString &, bool) { return std::shared_ptr<CommandAction>(); });
    LauncherViewModel &vm = *searching.vm;
    // The rows may be published before the loop runs: a search that ended before its answer was awaited is taken in
    // at once, in the debounce's own call. So the loop runs only while they are still to come.
    QEventLoop loop;
    bool published = false;
    QObject::connect(&vm, &LauncherViewModel::resultsPublished, &loop, [&] {
        published = true;
        loop.quit();
    });

    qsizetype rows = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vm.setSearchText(kQueries[n++ % 3]);
        published = false;
        state.ResumeTiming();
        searching.scheduler.fireAll();
        if (!published) {
            loop.exec();
        }
        rows = vm.cachedResults().size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DebounceToRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The view-model over rows whose action is the launcher's own: running a library row opens the move picker at once,
// with no pool hop of its own, so the time to the row run is the search's and the routing's alone.
class RowRuns {
public:
    RowRuns()
        : searching([](const QString &, bool) -> std::shared_ptr<CommandAction> {
              return std::make_shared<LibraryMoveToProjectAction>(LibraryManagementItem{});
          })
    {
        QObject::connect(searching.vm.get(), &LauncherViewModel::changed, &m_loop, [this] {
            if (searching.vm->hasActiveModal()) {
                m_loop.quit();
            }
        });
        returnKey.key = LauncherKey::returnKey;
    }
    // Until the row has run: its picker is open.
    void waitForTheRowRun()
    {
        if (!searching.vm->hasActiveModal()) {
            m_loop.exec();
        }
    }
    // For the next round.
    void closeThePicker() { searching.vm->closePicker(LauncherViewModel::Picker::moveTarget); }

    SearchingViewModel searching;
    LauncherKeyPress returnKey;

private:
    QEventLoop m_loop;
};

void BM_ReturnBeforeTheRowsToTheRowRun(benchmark::State &state)
{
    RowRuns runs;
    LauncherViewModel &vm = *runs.searching.vm;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runs.closeThePicker();
        vm.setSearchText(kQueries[n++ % 3]); // its pause is held: only the Return can start the search
        state.ResumeTiming();
        vm.handleKey(runs.returnKey);
        runs.waitForTheRowRun();
    }
}
BENCHMARK(BM_ReturnBeforeTheRowsToTheRowRun)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RescanEndToTheRowRun(benchmark::State &state)
{
    RowRuns runs;
    LauncherViewModel &vm = *runs.searching.vm;
    // As in the benchmarks above, the rows may come within the call that starts their search.
    QEventLoop rowsLoop;
    bool published = false;
    QObject::connect(&vm, &LauncherViewModel::resultsPublished, &rowsLoop, [&] {
        published = true;
        rowsLoop.quit();
    });

    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runs.closeThePicker();
        vm.awaitOpeningRescan();
        vm.openingRescanAsked(true);
        vm.setSearchText(kQueries[n++ % 3]);
        published = false;
        vm.handleKey(runs.returnKey); // waits for the rescan; its search shows the rows of the components known before
        if (!published) {
            rowsLoop.exec();
        }
        runs.searching.storeANewComponent(); // on the scan's thread, before its end is told
        state.ResumeTiming();
        runs.searching.notifications.post(LauncherNotification::toolScanDidComplete);
        runs.waitForTheRowRun();
    }
}
BENCHMARK(BM_RescanEndToTheRowRun)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
