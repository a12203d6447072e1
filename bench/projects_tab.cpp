// The settings window's Projects tab with a large registry and a large project.
// - 200 projects with 10 worktrees each: the tab made, shown and its sidebar painted (target: under 100 ms);
// - a selection change between two projects of 2,000 components each: the longest stretch the GUI thread is busy
//   (target: never over 16 ms) and the time until the library lists are filled (target: under 300 ms);
// - width changes of the window with 100 and with 2,000 library rows built: the longest stretch the GUI thread is busy
//   (target: never over 16 ms), while each change is handled until the rows are drawn again.
// Needs an X server: run under scripts/with-desktop.sh.
#include "config/settings_manager.h"
#include "desktop_bench.h"
#include "platform/memory_secret_store.h"
#include "platform/qt_trash.h"
#include "preferences/projects_tab_model.h"
#include "projects/git_worktree_parser.h"
#include "projects/project_registry_store.h"
#include "projects/project_worktree_syncer.h"
#include "providers/project_install_status_repository.h"
#include "search/tools_manager.h"
#include "timed_application.h"
#include "ui/bulkcopy/bulk_copy_sheet_presenter.h"
#include "ui/library/global_library_list_view.h"
#include "ui/library/library_views.h"
#include "ui/preferences/projects/project_detail_view.h"
#include "ui/preferences/projects/project_list_row.h"
#include "ui/preferences/projects/projects_settings_view.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace mivolk;

namespace {

constexpr int kProjects = 200;
constexpr int kWorktrees = 10;
constexpr int kComponents = 2000;

using TimedApplication = bench::TimedApplication<QApplication>;

TimedApplication *timedApp()
{
    return TimedApplication::instance();
}

// Git as the registry already knows it: each main project lists itself and its worktrees.
class KnownWorktrees final : public GitWorktreeRunner {
public:
    QHash<QString, QStringList> listings;
    QStringList getWorktrees(const QString &folder) override { return listings.value(folder); }
};

// The services of the tab over a registry in a temp folder.
struct Services {
    QTemporaryDir dir;
    SystemClock clock;
    ProjectRegistryStore registry{dir.path() + QStringLiteral("/projects.json"), clock};
    std::shared_ptr<KnownWorktrees> git = std::make_shared<KnownWorktrees>();
    ProjectWorktreeSyncer syncer{registry, git};
    ToolsManager tools;
    ProjectInstallStatusRepository installStatus{registry, MultiProviderProjectScanner()};
    QtScheduler scheduler;
    bench::NoToastPanels panels;
    ToastManager toasts{scheduler, panels};
    QtTrash trash;
    MemorySecretStore secrets;
    SettingsManager settings{{dir.path() + QStringLiteral("/config/"), {}}, secrets, clock};

    QString path(const QString &relative) const { return dir.path() + QLatin1Char('/') + relative; }

    std::unique_ptr<QWidget> openTab(ProjectsSettingsView *&view)
    {
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        ProjectsTabModel::Services tab{registry, syncer, tools, installStatus, toasts, trash, ProviderTargetPaths()};
        view = new ProjectsSettingsView(
            tab, ProjectsTabPresenters::make({registry, settings}, {trash, scheduler, toasts}), window.get());
        layout->addWidget(view);
        window->resize(720, 650);
        window->show();
        view->viewShown();
        return window;
    }
};

// The tab open on the shared-project library of the project it selects.
struct OpenLibrary {
    std::unique_ptr<QWidget> window;
    ProjectsSettingsView *view = nullptr;
    GlobalLibrarySettingsListView *list = nullptr;

    explicit OpenLibrary(Services &services)
    {
        window = services.openTab(view);
        view->model().setSelectedGlobalLibraryTab(GlobalLibraryTab::sharedProject);
        list = view->detail()->libraryList();
    }

    ProjectsTabModel &model() const { return view->model(); }
    // Whether the list shows a library whose first row is named with the prefix.
    bool filledWith(const QString &prefix) const
    {
        return !model().isLoadingLibrary() && !list->shownNames().isEmpty() &&
               list->shownNames().first().startsWith(prefix);
    }
};

void writeComponents(const QString &root, const QString &prefix)
{
    for (int i = 0; i < kComponents; ++i) {
        const QString name = prefix + QString::number(i);
        const QString folder = root + QStringLiteral("/.claude/skills/") + name;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/SKILL.md"));
        file.open(QIODevice::WriteOnly);
        file.write("---\nname: " + name.toUtf8() + "\ndescription: A skill\n---\nBody\n");
    }
}

void BM_TabShownAndSidebarPainted(benchmark::State &state)
{
    Services services;
    QList<Project> projects;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < kProjects; ++i) {
        const QString main = services.path(QStringLiteral("p%1").arg(i));
        QDir().mkpath(main);
        Project parent = Project::newEntry(main, main, now);
        projects.append(parent);
        QStringList listing{main};
        for (int j = 0; j < kWorktrees; ++j) {
            const QString worktree = main + QStringLiteral("-wt%1").arg(j);
            QDir().mkpath(worktree);
            Project child = Project::newEntry(worktree, worktree, now);
            child.isWorktree = true;
            child.parentId = parent.id;
            projects.append(child);
            listing.append(worktree);
        }
        services.git->listings.insert(main, listing);
    }
    if (!services.registry.saveProjects(projects)) {
        state.SkipWithError("could not write the registry");
        return;
    }
    for (auto _ : state) {
        // The first paint of a project row: the sidebar is laid out and drawn on the mapped window.
        bench::PaintWatch watch;
        watch.armFor<ProjectListRow>();
        QElapsedTimer clock;
        clock.start();
        ProjectsSettingsView *view = nullptr;
        std::unique_ptr<QWidget> window = services.openTab(view);
        const bool painted = watch.wait();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!painted) {
            state.SkipWithError("the sidebar was not painted");
            break;
        }
        window.reset();
        bench::runEventsUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
    }
    state.counters["projects"] = double(projects.size());
}
BENCHMARK(BM_TabShownAndSidebarPainted)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_SelectionChangeWith2000Components(benchmark::State &state)
{
    Services services;
    const QString first = services.path(QStringLiteral("first"));
    const QString second = services.path(QStringLiteral("second"));
    writeComponents(first, QStringLiteral("alpha-"));
    writeComponents(second, QStringLiteral("beta-"));
    // As many global skills, so both lists hold 2,000 entries.
    QList<ToolItem> globals;
    for (int i = 0; i < kComponents; ++i) {
        globals.append(ToolItem{QUuid::createUuid(),
                                QStringLiteral("global-%1").arg(i),
                                ToolCategory::skill,
                                first + QStringLiteral("/.claude/skills/alpha-%1/SKILL.md").arg(i),
                                QStringLiteral("claude"),
                                {},
                                {}});
    }
    services.tools.refreshAll(globals, {});
    const auto a = services.registry.addProject(first);
    const auto b = services.registry.addProject(second);
    if (!a || !b) {
        state.SkipWithError("could not register the projects");
        return;
    }
    const OpenLibrary library(services);
    ProjectsTabModel &model = library.model();
    const auto filledWith = [&](const QString &prefix) { return library.filledWith(prefix); };
    bench::runEventsUntil([&] { return filledWith(QStringLiteral("alpha-")); }, 10000);
    bench::runEventsUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });

    bool toSecond = true;
    double longest = 0;
    for (auto _ : state) {
        const QString prefix = toSecond ? QStringLiteral("beta-") : QStringLiteral("alpha-");
        timedApp()->reset();
        QElapsedTimer clock;
        clock.start();
        // The click's own handling counts as a stretch of the GUI thread too.
        QElapsedTimer click;
        click.start();
        model.setSelectedProjectId(toSecond ? b->id : a->id);
        const double clickMs = double(click.nsecsElapsed()) / 1e6;
        const bool filled = bench::runEventsUntil([&] { return filledWith(prefix); }, 10000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        longest = std::max({longest, timedApp()->longestMs(), clickMs});
        if (!filled) {
            state.SkipWithError("the lists were not filled");
            break;
        }
        toSecond = !toSecond;
        bench::runEventsUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
    }
    state.counters["longest_gui_stretch_ms"] = longest;
    state.counters["components"] = kComponents;
}
BENCHMARK(BM_SelectionChangeWith2000Components)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The window dragged wider and back, its library list holding `state.range(0)` rows of one project's components.
void BM_WidthChangeWithLibraryRows(benchmark::State &state)
{
    const auto rows = int(state.range(0));
    Services services;
    const QString folder = services.path(QStringLiteral("project"));
    writeComponents(folder, QStringLiteral("alpha-"));
    if (!services.registry.addProject(folder)) {
        state.SkipWithError("could not register the project");
        return;
    }
    const OpenLibrary library(services);
    GlobalLibrarySettingsListView *list = library.list;
    bench::runEventsUntil([&] { return library.filledWith(QStringLiteral("alpha-")); }, 10000);
    while (list->model().rowCount() < rows && list->model().loadNextCount() > 0) {
        list->model().loadNext();
    }
    // Drawn once all are built.
    bench::PaintWatch watch;
    watch.armInside(list->list()->viewport());
    list->list()->viewport()->update();
    if (list->model().rowCount() != rows || !watch.wait(60000)) {
        state.SkipWithError("the rows were not built");
        return;
    }
    bench::runEventsUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });

    QWidget *window = library.window.get();
    const int height = window->height();
    double longest = 0;
    for (auto _ : state) {
        timedApp()->reset();
        QElapsedTimer clock;
        clock.start();
        bool drawn = true;
        for (const int width : {760, 840, 720}) {
            watch.armInside(list->list()->viewport());
            window->resize(width, height);
            drawn = drawn && watch.wait(60000);
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        longest = std::max(longest, timedApp()->longestMs());
        if (!drawn) {
            state.SkipWithError("the rows were not drawn again");
            break;
        }
    }
    state.counters["longest_gui_stretch_ms"] = longest;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_WidthChangeWithLibraryRows)
    ->Arg(100)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return bench::runDesktopBenchmarks<TimedApplication>(argc, argv, "mivolk_bench_projects_tab");
}
