// The launcher over 10,000 components on disk, as the application runs it, on the X server (run under
// scripts/with-desktop.sh):
// - keystroke to repainted rows: from the debounce firing for a typed query to the first paint of the result rows
//   with the new results (target: under 16 ms at the median);
// - hot key to the catalog: from the hot key's handler toggling the launcher open to the first paint of the panel
//   with the catalog in it (target: under 50 ms);
// - resident memory of the process with the launcher open over those components (target: under 120 MB), after
//   openings in quick succession and after the launcher was closed long enough for freed memory to be handed back;
// - the heap in use over repeated openings, each rescanning the components: it must not grow, and the resident
//   size after handing free memory back tells what the allocator kept rather than what the program holds.
#include "app/app_delegate.h"
#include "app/idle_memory_release.h"
#include "app/service_container.h"
#include "base/memory_tuning.h"
#include "base/notification_center.h"
#include "config/settings_manager.h"
#include "desktop_bench.h"
#include "held_scheduler.h"
#include "launcher/launcher_view_model.h"
#include "search/tools_manager.h"
#include "ui/launcher/launcher_view.h"
#include "ui/launcher/launcher_window.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <map>

using namespace mivolk;

namespace {

using bench::runEventsUntil;

constexpr int kComponents = 10'000;

const char *const kWords[] = {"review", "pull",    "request",  "deploy", "style",  "naming",
                              "tests",  "build",   "frontend", "api",    "design", "server",
                              "data",   "migrate", "lint",     "format", "docs",   "audit"};

void writeComponents(const QString &home)
{
    QRandomGenerator random(7);
    const char *folders[] = {"skills", "agents", "commands", "commands"};
    for (int i = 0; i < kComponents; ++i) {
        const QString name = QString::fromLatin1(kWords[random.bounded(int(std::size(kWords)))]) + u'-' +
                             QString::fromLatin1(kWords[random.bounded(int(std::size(kWords)))]) + u'-' +
                             QString::number(i);
        const QString folder = QString::fromLatin1(folders[i % 4]);
        const QString path =
            folder == u"skills"
                ? QString(home + QStringLiteral("/.claude/skills/") + name + QStringLiteral("/SKILL.md"))
                : QString(home + QStringLiteral("/.claude/") + folder + u'/' + name + QStringLiteral(".md"));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(("---\nname: " + name + "\ndescription: Helps with " + name + "\n---\nBody.\n").toUtf8());
        }
    }
}

using bench::residentKilobytes;

// Bytes the program holds on the heap (small blocks in every arena and large mapped ones), whatever the allocator
// keeps of freed memory.
double heapInUseMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

struct Desktop {
    QTemporaryDir home;
    bench::HeldScheduler scheduler;
    std::unique_ptr<ServiceContainer> container;
    std::unique_ptr<AppDelegate> delegate;
    bench::PaintWatch paints;
    std::string error;

    Desktop()
    {
        writeComponents(home.path());
        ServiceContainer::Options options = bench::containerOptionsIn(home);
        options.scheduler = &scheduler;
        container = std::make_unique<ServiceContainer>(options);
        container->settingsManager().updateOnboardingCompleted(true);
        delegate = std::make_unique<AppDelegate>(*container);
        delegate->applicationDidFinishLaunching();
        if (!runEventsUntil([&] { return container->toolsManager().tools().size() >= kComponents; }, 60000)) {
            error = "the start-up scan did not find the components";
        }
        runEventsUntil([&] { return !container->toolsScanState().isScanning(); }, 60000);
    }
    ~Desktop() { delegate->applicationWillTerminate(); }

    LauncherWindow &launcher() { return *delegate->launcherWindow(); }
    LauncherViewModel &model() { return launcher().view()->viewModel(); }

    // Runs what the held scheduler keeps (the rescan that an opening starts a moment later, focus requests, the
    // closed launcher's release of freed memory) and waits for a rescan to end.
    void settle()
    {
        scheduler.fireAll();
        runEventsUntil([&] { return !container->toolsScanState().isScanning(); }, 60000);
    }

    // Closes the launcher and waits for the rescan its opening started; with idle, the closed launcher then hands
    // freed memory back, as between two uses by a person.
    bool hideLauncher(bool idle = false)
    {
        if (launcher().isLauncherVisible()) {
            delegate->toggleLauncher();
        }
        const bool hidden = runEventsUntil([&] { return !launcher().isLauncherVisible(); });
        runEventsUntil([&] { return !container->toolsScanState().isScanning(); }, 60000);
        if (idle) {
            settle();
        }
        runEventsUntil([] { return false; }, 50);
        return hidden;
    }

    // Closes and opens the launcher, waits for the catalog and for the rescan the opening starts, then searches.
    void reopenAndSearch(bool idle = false)
    {
        hideLauncher(idle);
        delegate->toggleLauncher();
        runEventsUntil([&] { return !model().catalogSections().isEmpty(); });
        settle();
        model().setSearchText(QStringLiteral("re"));
        scheduler.fireAll();
        runEventsUntil([&] { return model().hasResults(); });
        runEventsUntil([] { return false; }, 100);
    }
};

std::unique_ptr<Desktop> g_desktop;

Desktop *desktop(benchmark::State &state)
{
    if (!g_desktop) {
        g_desktop = std::make_unique<Desktop>();
    }
    if (!g_desktop->error.empty()) {
        state.SkipWithError(g_desktop->error.c_str());
        return nullptr;
    }
    return g_desktop.get();
}

void BM_KeystrokeToRepaintedRows(benchmark::State &state)
{
    Desktop *d = desktop(state);
    if (d == nullptr) {
        return;
    }
    if (!d->launcher().isLauncherVisible()) {
        d->delegate->toggleLauncher();
    }
    if (!runEventsUntil([&] { return d->launcher().isLauncherVisible(); })) {
        state.SkipWithError("the launcher did not show");
        return;
    }
    d->settle();
    // Keep the panel open whatever the window manager does with the focus meanwhile.
    d->container->notificationCenter().post(LauncherNotification::setPreventAutoClose,
                                            {{LauncherNotification::preventKey, true}});
    bool published = false;
    const QMetaObject::Connection connection =
        QObject::connect(&d->model(), &LauncherViewModel::resultsPublished, [&published] { published = true; });
    const QString queries[] = {QStringLiteral("rev"), QStringLiteral("dep"), QStringLiteral("api"),
                               QStringLiteral("lin")};
    qsizetype rows = 0;
    int n = 0;
    for (auto _ : state) {
        if (!d->launcher().isLauncherVisible()) {
            state.PauseTiming();
            d->delegate->toggleLauncher();
            runEventsUntil([&] { return d->launcher().isLauncherVisible(); });
            d->settle();
            state.ResumeTiming();
        }
        d->model().setSearchText(queries[n++ % 4]);
        runEventsUntil([] { return false; }, 5); // the keystroke's own repaint is not counted
        published = false;
        QElapsedTimer clock;
        clock.start();
        d->scheduler.fireAll();
        if (!runEventsUntil([&] { return published; })) {
            state.SkipWithError("the search did not finish");
            break;
        }
        // The rows take the new results as they are published; the window is then painted with them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        d->launcher().repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        rows = d->model().cachedResults().size();
    }
    QObject::disconnect(connection);
    d->paints.disarm();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_KeystrokeToRepaintedRows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_HotKeyToPanelWithCatalog(benchmark::State &state)
{
    Desktop *d = desktop(state);
    if (d == nullptr) {
        return;
    }
    double publishMs = 0;
    for (auto _ : state) {
        if (!d->hideLauncher(state.range(0) == 1)) {
            state.SkipWithError("the launcher did not hide");
            break;
        }
        bool catalog = false;
        qint64 publishedAt = -1;
        auto connection = QObject::connect(&d->model(), &LauncherViewModel::resultsPublished, [&] {
            catalog = !d->model().catalogSections().isEmpty();
            if (catalog && publishedAt < 0) {
                publishedAt = d->paints.now();
                d->paints.armInside(d->launcher().view()->resultsSection());
            }
        });
        d->paints.disarm();
        const qint64 start = d->paints.now();
        d->delegate->toggleLauncher();
        const bool painted = runEventsUntil([&] { return catalog && d->paints.painted(); });
        QObject::disconnect(connection);
        if (!painted) {
            state.SkipWithError("the catalog was not painted");
            break;
        }
        state.SetIterationTime(double(d->paints.paintedAt() - start) / 1e9);
        publishMs += double(publishedAt - start) / 1e6;
        d->settle(); // the rescan the opening starts once the panel is on screen
    }
    d->paints.disarm();
    // Of the time, how much went to loading the catalog (the rest is showing and painting).
    state.counters["catalog_published_ms"] =
        publishMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}
// 0: opened again at once; 1: after the closed launcher handed freed memory back.
BENCHMARK(BM_HotKeyToPanelWithCatalog)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

// 0: opened again at once; 1: after the closed launcher handed freed memory back.
void BM_ResidentMemoryWithLauncherOpen(benchmark::State &state)
{
    Desktop *d = desktop(state);
    if (d == nullptr) {
        return;
    }
    long kilobytes = 0;
    for (auto _ : state) {
        d->reopenAndSearch(state.range(0) == 1);
        kilobytes = residentKilobytes();
    }
    state.counters["resident_MB"] = double(kilobytes) / 1024.0;
}
BENCHMARK(BM_ResidentMemoryWithLauncherOpen)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Whether repeated openings, each rescanning the components, leave memory behind: the heap in use after one
// opening and after 20 more must match. The resident size after handing free memory back to the system tells
// what the allocator merely kept.
void BM_HeapOverOpenCloseCycles(benchmark::State &state)
{
    Desktop *d = desktop(state);
    if (d == nullptr) {
        return;
    }
    double before = 0;
    double after = 0;
    for (auto _ : state) {
        d->reopenAndSearch();
        before = heapInUseMegabytes();
        for (int i = 0; i < 20; ++i) {
            d->reopenAndSearch();
        }
        after = heapInUseMegabytes();
    }
    state.counters["heap_in_use_after_1_MB"] = before;
    state.counters["heap_in_use_after_21_MB"] = after;
    state.counters["resident_MB"] = double(residentKilobytes()) / 1024.0;
    malloc_trim(0);
    state.counters["resident_after_trim_MB"] = double(residentKilobytes()) / 1024.0;
}
BENCHMARK(BM_HeapOverOpenCloseCycles)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// As the application runs (main.cpp tunes the allocator the same way).
int main(int argc, char **argv)
{
    tuneAllocatorForInteractiveUse();
    return bench::runDesktopBenchmarks(argc, argv, "launcher_keystroke", [] { g_desktop.reset(); });
}
