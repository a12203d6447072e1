// From the launcher's debounce firing to its view-model publishing the new rows, over 10,000 components and a
// three-character query: under 5 ms at the median.
#include "base/notification_center.h"
#include "held_scheduler.h"
#include "launcher/launcher_view_model.h"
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

void BM_DebounceToRows(benchmark::State &state)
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
    ToolsManager tools;
    tools.refreshAll(items, {});
    bench::HeldScheduler scheduler;
    NotificationCenter notifications;
    LauncherViewModel::Dependencies deps;
    deps.toolsManager = &tools;
    deps.scheduler = &scheduler;
    deps.notifications = &notifications;
    PasteActionFactory paste = [](const QString &, bool) { return std::shared_ptr<CommandAction>(); };
    deps.pasteActionFactory = paste;
    deps.providerFactory = [&](std::function<void()>, std::function<void()>, std::shared_ptr<ResultEventPublisher>) {
        return QList<std::shared_ptr<ResultProvider>>{
            std::make_shared<ToolsResultProvider>(tools, paste, [] { return false; })};
    };
    LauncherViewModel vm(std::move(deps), [](std::function<void()>) {}, {});
    // The rows may be published before the loop runs: a search that ended before its answer was awaited is taken in
    // at once, in the debounce's own call. So the loop runs only while they are still to come.
    QEventLoop loop;
    bool published = false;
    QObject::connect(&vm, &LauncherViewModel::resultsPublished, &loop, [&] {
        published = true;
        loop.quit();
    });

    const QString queries[] = {"rev", "dep", "api"};
    qsizetype rows = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vm.setSearchText(queries[n++ % 3]);
        published = false;
        state.ResumeTiming();
        scheduler.fireAll();
        if (!published) {
            loop.exec();
        }
        rows = vm.cachedResults().size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DebounceToRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
