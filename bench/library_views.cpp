// The library views with a large library and a large registry.
// - the library list's model over 10,000 entries: a keystroke in the search to the new first page built (target:
//   median under 10 ms);
// - the first 100 rows of a new library of 10,000 entries built and the list drawn (target: under 30 ms);
// - the multi-project picker over 1,000 projects, made, shown and its tree drawn (target: under 50 ms), and the
//   the longest stretch of the GUI thread for a page of scrolling down to its end (its rows are built as it scrolls);
// - the project copy picker over 200 projects opened until the rows on screen are scanned: the longest stretch the
//   GUI thread is busy (target: never over 16 ms).
// Needs an X server: run under scripts/with-desktop.sh.
#include "ui/library/library_views.h"
#include "base/scheduler.h"
#include "config/settings_manager.h"
#include "desktop_bench.h"
#include "library/global_library_list_model.h"
#include "platform/memory_secret_store.h"
#include "projects/project_registry_store.h"
#include "timed_application.h"
#include "ui/library/global_library_list_view.h"
#include "ui/library/multi_project_picker_view.h"
#include "ui/library/project_copy_picker_view.h"
#include "ui/pickers/terminal_tree.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace mivolk;

namespace {

using TimedApplication = bench::TimedApplication<QApplication>;

constexpr int kEntries = 10000;

const ToolCategory kCategories[] = {ToolCategory::skill, ToolCategory::agent, ToolCategory::command,
                                    ToolCategory::workflow, ToolCategory::rule};

// Entries spread over the kinds, providers and categories: a third only global, a third only in a project, a third
// in both.
QList<LibraryManagementItem> libraryOf(int count, const QString &prefix)
{
    QList<LibraryManagementItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString provider = i % 4 == 0 ? QStringLiteral("codex") : QStringLiteral("claude");
        const LibraryManagementMatchKey key{provider, kCategories[i % 5],
                                            prefix + QStringLiteral("-%1").arg(count - i, 5, 10, QLatin1Char('0'))};
        LibraryManagementItem item{QUuid::createUuid(), key, {}};
        const auto source = [&](LibraryManagementSourceKind kind) {
            LibraryManagementSource made;
            made.id = QUuid::createUuid();
            made.kind = kind;
            made.matchKey = key;
            made.sourceBasename = key.normalizedName;
            made.projectDisplayName = kind == LibraryManagementSourceKind::project ? QStringLiteral("web") : QString();
            made.sourcePath = (kind == LibraryManagementSourceKind::project ? QStringLiteral("/code/web/.")
                                                                            : QStringLiteral("/home/u/.")) +
                              provider + QStringLiteral("/skills/") + key.normalizedName;
            return made;
        };
        if (i % 3 != 1) {
            item.sources.append(source(LibraryManagementSourceKind::globalIntake));
        }
        if (i % 3 != 0) {
            item.sources.append(source(LibraryManagementSourceKind::project));
        }
        items.append(item);
    }
    return items;
}

// The first page as the delegate draws it.
void presentFirstPage(const GlobalLibraryListModel &model)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        benchmark::DoNotOptimize(model.presentationAt(row));
    }
}

double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

void BM_SearchKeystrokeOver10000Entries(benchmark::State &state)
{
    GlobalLibraryListModel model;
    model.setActionsOffered({true, true, true, true});
    model.setItems(libraryOf(kEntries, QStringLiteral("entry")));
    presentFirstPage(model);
    // A person typing a name, then clearing it: every keystroke a new filter.
    const QStringList typed = {QStringLiteral("e"),          QStringLiteral("en"),        QStringLiteral("ent"),
                               QStringLiteral("entr"),       QStringLiteral("entry"),     QStringLiteral("entry-"),
                               QStringLiteral("entry-0"),    QStringLiteral("entry-04"),  QStringLiteral("entry-042"),
                               QStringLiteral("entry-0421"), QStringLiteral("entry-042"), QString()};
    QList<double> times;
    qsizetype at = 0;
    for (auto _ : state) {
        GlobalLibraryListFilter filter = model.filter();
        filter.searchText = typed.at(at++ % typed.size());
        QElapsedTimer clock;
        clock.start();
        model.setFilter(filter);
        presentFirstPage(model);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        times.append(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["median_ms"] = medianOf(times);
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_SearchKeystrokeOver10000Entries)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(120);

void BM_FirstHundredRowsOfANewLibrary(benchmark::State &state)
{
    const QList<LibraryManagementItem> libraries[] = {libraryOf(kEntries, QStringLiteral("alpha")),
                                                      libraryOf(kEntries, QStringLiteral("beta"))};
    GlobalLibrarySettingsListView view;
    GlobalLibraryListActions actions;
    actions.onMoveToProject = [](const LibraryManagementItem &) {};
    actions.onManageCombinedItem = [](const LibraryManagementItem &) {};
    view.setActions(actions);
    view.setTitle(QStringLiteral("Global Library"));
    view.resize(640, 600);
    view.show();
    bench::runEventsUntil([&] { return view.isVisible(); });
    QList<double> times;
    int which = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        view.setItems(libraries[which]);
        presentFirstPage(view.model());
        view.list()->viewport()->repaint();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        times.append(ms);
        state.SetIterationTime(ms / 1000);
        if (view.model().rowCount() != GlobalLibraryListModel::kPageSize) {
            state.SkipWithError("the first page was not built");
            break;
        }
        which = 1 - which;
    }
    state.counters["median_ms"] = medianOf(times);
}
BENCHMARK(BM_FirstHundredRowsOfANewLibrary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// A registry of real folders in a temp folder, the settings the pickers read, and the services over them.
struct Registry {
    explicit Registry(int projects)
    {
        QList<Project> entries;
        for (int i = 0; i < projects; ++i) {
            const QString folder = dir.path() + QStringLiteral("/code/project-%1").arg(i, 4, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            entries.append(Project::newEntry(folder, folder, QDateTime::currentDateTimeUtc()));
        }
        ok = store.saveProjects(entries).has_value();
    }

    QTemporaryDir dir;
    SystemClock clock;
    ProjectRegistryStore store{dir.path() + QStringLiteral("/projects.json"), clock};
    MemorySecretStore secrets;
    SettingsManager settings{{dir.path() + QStringLiteral("/config/"), {}}, secrets, clock};
    LibraryViewServices services{store, settings};
    bool ok = false;
};

void BM_MultiProjectPickerOver1000Projects(benchmark::State &state)
{
    Registry registry(1000);
    if (!registry.ok) {
        state.SkipWithError("could not write the registry");
        return;
    }
    LibraryManagementSource global;
    global.id = QUuid::createUuid();
    global.matchKey = {QStringLiteral("claude"), ToolCategory::skill, QStringLiteral("review")};
    global.sourceBasename = QStringLiteral("review");
    global.sourcePath = registry.dir.path() + QStringLiteral("/home/.claude/skills/review");
    const LibraryManagementItem item{QUuid::createUuid(), global.matchKey, {global}};
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<MultiProjectPickerView> picker(makeLibraryMoveTargetPicker(
            item, registry.services, [](const QList<Project> &) {}, [] {}));
        picker->show();
        picker->repaint();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        if (picker->model().projects().size() != 1000 || picker->tree()->rows().isEmpty()) {
            state.SkipWithError("the picker did not list the projects");
            break;
        }
        // Scrolled to its end a screen at a time, as a person does: the rows follow a batch at a time.
        auto *bar = static_cast<QScrollArea *>(picker->tree()->listBox())->verticalScrollBar();
        for (int step = 0; step < 2000 && picker->tree()->rows().size() < 1000; ++step) {
            TimedApplication::instance()->reset();
            QElapsedTimer scroll;
            scroll.start();
            bar->setValue(bar->value() + bar->pageStep());
            QCoreApplication::processEvents();
            longest =
                std::max({longest, double(scroll.nsecsElapsed()) / 1e6, TimedApplication::instance()->longestMs()});
        }
        picker.reset();
        QCoreApplication::processEvents();
    }
    state.counters["longest_scroll_step_ms"] = longest;
    state.counters["projects"] = 1000;
}
BENCHMARK(BM_MultiProjectPickerOver1000Projects)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_CopyPickerOver200ProjectsOpened(benchmark::State &state)
{
    Registry registry(200);
    if (!registry.ok) {
        state.SkipWithError("could not write the registry");
        return;
    }
    GlobalLibraryItem record;
    record.id = QUuid::createUuid();
    record.providerId = QStringLiteral("claude");
    record.displayName = QStringLiteral("review");
    auto *app = TimedApplication::instance();
    double longest = 0;
    for (auto _ : state) {
        app->reset();
        QElapsedTimer clock;
        clock.start();
        // Making and showing the picker is one stretch of the GUI thread too.
        std::unique_ptr<ProjectCopyPickerView> picker(makeProjectCopyPicker(
            record, registry.services, [](const QSet<QUuid> &, bool) {}, [] {}));
        picker->show();
        const double openMs = double(clock.nsecsElapsed()) / 1e6;
        const bool scanned = bench::runEventsUntil([&] {
            return picker->model().pendingScans() == 0 &&
                   picker->model().installStatus(registry.store.listProjects().first().id) != InstallStatus::notChecked;
        });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        longest = std::max({longest, openMs, app->longestMs()});
        if (!scanned) {
            state.SkipWithError("the rows on screen were not scanned");
            break;
        }
        picker.reset();
        bench::runEventsUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
    }
    state.counters["longest_gui_stretch_ms"] = longest;
    state.counters["projects"] = 200;
}
BENCHMARK(BM_CopyPickerOver200ProjectsOpened)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return bench::runDesktopBenchmarks<TimedApplication>(argc, argv, "mivolk_bench_library_views");
}
