// The application index over 2,000 desktop entries in a temp XDG_DATA_DIRS: the first load (run off the main
// thread, here timed end to end) must stay under 200 ms and take no longer than rofi's load of the same entries
// (measured beside it when rofi is installed and a display is there: run under scripts/with-desktop.sh), and a name
// search over the loaded index under 1 ms.
#include "base/scheduler.h"
#include "platform/linux/gio_installed_app_catalog.h"
#include "rofi_timings.h"
#include "system/app_search_manager.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

using namespace mivolk;

namespace {

constexpr int kEntries = 2000;

// A temp data folder with kEntries desktop entries, set as the only XDG data folder for the run.
struct DesktopTree {
    QTemporaryDir dir;

    DesktopTree()
    {
        const char *const words[] = {"fire", "text", "image", "code",  "sound", "mail", "chat", "note", "photo",
                                     "term", "calc", "draw",  "video", "disk",  "net",  "task", "book", "map"};
        const char *const kinds[] = {"editor", "viewer", "manager", "player", "studio", "browser", "tool", "client"};
        const char *const categories[] = {"Utility;", "Development;", "Graphics;", "AudioVideo;Audio;",
                                          "Office;",  "Network;",     "Game;",     "Education;"};
        const QString apps = dir.path() + QStringLiteral("/share/applications");
        QDir().mkpath(apps);
        QDir().mkpath(dir.path() + QStringLiteral("/home"));
        for (int i = 0; i < kEntries; ++i) {
            const QString name = QStringLiteral("%1 %2 %3")
                                     .arg(QString::fromLatin1(words[i % std::size(words)]))
                                     .arg(QString::fromLatin1(kinds[(i / std::size(words)) % std::size(kinds)]))
                                     .arg(i);
            QFile file(apps + QStringLiteral("/org.example.app%1.desktop").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nGenericName=%2 program\n"
                                      "Comment=Does %1 things for you\nKeywords=%2;example;\nCategories=%3\n"
                                      "Exec=/bin/true %%U\nIcon=app%4\nStartupWMClass=App%4\n")
                           .arg(name, QString::fromLatin1(kinds[i % std::size(kinds)]),
                                QString::fromLatin1(categories[i % std::size(categories)]))
                           .arg(i)
                           .toUtf8());
        }
        qputenv("XDG_DATA_DIRS", (dir.path() + QStringLiteral("/share")).toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/home")).toUtf8());
    }
};

DesktopTree &tree()
{
    static DesktopTree instance;
    return instance;
}

// Timers are not needed: nothing changes the folders while the benchmark runs.
class NoScheduler final : public Scheduler {
public:
    TaskId schedule(std::chrono::milliseconds, std::function<void()>) override { return 1; }
    void cancel(TaskId) override {}
};

std::unique_ptr<AppSearchManager> loadedManager(GioInstalledAppCatalog &catalog, NoScheduler &scheduler)
{
    auto manager = std::make_unique<AppSearchManager>(
        AppSearchManager::Dependencies{catalog, scheduler, nullptr, nullptr, {}, QStringLiteral("com.ostrane.mivolk")});
    // Waits without spinning, so the pool's threads have the processors to themselves.
    QEventLoop loop;
    QObject::connect(manager.get(), &AppSearchManager::appsLoaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!manager->hasLoaded()) {
        loop.exec();
    }
    return manager;
}

// The whole first load: listing and parsing every entry on the pool, then installing the index on this thread.
void BM_FirstLoad(benchmark::State &state)
{
    tree();
    NoScheduler scheduler;
    for (auto _ : state) {
        auto catalog = std::make_unique<GioInstalledAppCatalog>(); // a first load: nothing read before
        auto manager = loadedManager(*catalog, scheduler);
        if (manager->apps().size() != kEntries) {
            state.SkipWithError("not every entry was indexed");
            break;
        }
        state.PauseTiming(); // taking it all down again is no part of a load
        manager.reset();
        catalog.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The part that runs on the pool: listing and parsing the entries, the first time.
void BM_ListApplications(benchmark::State &state)
{
    tree();
    for (auto _ : state) {
        GioInstalledAppCatalog catalog;
        benchmark::DoNotOptimize(catalog.listApplications().size());
    }
}
BENCHMARK(BM_ListApplications)->Unit(benchmark::kMillisecond)->UseRealTime();

// The listing again after a folder change that touched one entry: only that one is read.
void BM_ListApplicationsAfterOneChange(benchmark::State &state)
{
    tree();
    GioInstalledAppCatalog catalog;
    catalog.listApplications();
    const QString changed = tree().dir.path() + QStringLiteral("/share/applications/org.example.app7.desktop");
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(changed);
        file.open(QIODevice::Append);
        file.write("\n");
        file.close();
        state.ResumeTiming();
        benchmark::DoNotOptimize(catalog.listApplications().size());
    }
    state.counters["files_read"] = catalog.filesReadByLastListing();
}
BENCHMARK(BM_ListApplicationsAfterOneChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: rofi's application mode over the same entries, from the start of its reading of the desktop entries to
// its sorted list, as its own timing log says.
void BM_RofiDrunLoad(benchmark::State &state)
{
    tree();
    for (auto _ : state) {
        const auto steps =
            bench::rofiTimings({QStringLiteral("-show"), QStringLiteral("drun"), QStringLiteral("-no-config")}, {},
                               QStringLiteral("Sorting done."));
        const auto seconds = steps ? bench::rofiStretch(*steps, QStringLiteral("Get Desktop apps (start)"),
                                                        QStringLiteral("Sorting done."))
                                   : std::nullopt;
        if (!seconds) {
            state.SkipWithError("rofi is not installed, there is no display, or its timing log said nothing");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_RofiDrunLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_NameSearch(benchmark::State &state, const char *query)
{
    tree();
    GioInstalledAppCatalog catalog;
    NoScheduler scheduler;
    auto manager = loadedManager(catalog, scheduler);
    const QString text = QString::fromLatin1(query);
    std::size_t found = 0;
    for (auto _ : state) {
        found += std::size_t(manager->searchApps(text, 10).size());
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK_CAPTURE(BM_NameSearch, word, "editor")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NameSearch, typo, "edtior")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NameSearch, short, "te")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
