// Bulk copy: planning and conflict detection over 50 targets from cached scans (under 10 ms for all 50); the GUI
// thread's longest busy stretch while the first preview scans 50 targets (never over 16 ms); copying 200 small skills
// into one target (under 2 s).
#include "bulkcopy/bulk_copy_preview_computation.h"
#include "bulkcopy/bulk_copy_sheet_view_model.h"
#include "held_scheduler.h"
#include "platform/qt_trash.h"
#include "timed_application.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>

using namespace mivolk;

namespace {

// Fifty targets, each given all 200 source components, so the preview benchmark expects 50 × 200 =
// 10,000 copyable items.
constexpr int kTargets = 50;
constexpr int kComponents = 200; // in the source and in each target: 150 skills and 50 agents

// Both paths are set to root, so a lookup by either finds the project. Each call makes a fresh
// random id, and that id keys the cached components and the previews.
Project makeProject(const QString &root, const QString &name)
{
    Project project;
    project.id = QUuid::createUuid();
    project.displayName = name;
    project.rootPath = project.canonicalPath = root;
    return project;
}

// The components a scan of root finds: skills s<first>.. and agents a<first/3>.., so that targets whose range
// overlaps the source's hold some of the same components.
QList<ProjectComponent> componentsOf(const QString &root, int first)
{
    QList<ProjectComponent> components;
    // For first = 75 the skills run s75..s224. The source (first = 0) has s0..s149, so the two
    // share s75..s149, which is 75 names.
    for (int i = first; i < first + kComponents * 3 / 4; ++i) {
        const QString name = QStringLiteral("s%1").arg(i);
        components.append({QUuid::createUuid(),
                           name,
                           ToolCategory::skill,
                           root + "/.claude/skills/" + name + "/SKILL.md",
                           "claude",
                           {}});
    }
    // Integer division keeps the agents' start close together: first = 75 gives a25..a74, first =
    // 76 also gives a25. Against the source's a0..a49, target 0 shares a25..a49, which is 25
    // names.
    for (int i = first / 3; i < first / 3 + kComponents / 4; ++i) {
        const QString name = QStringLiteral("a%1").arg(i);
        components.append(
            {QUuid::createUuid(), name, ToolCategory::agent, root + "/.claude/agents/" + name + ".md", "claude", {}});
    }
    return components;
}

// Creates any missing parent folders first. Returns true only when every byte was written, though
// the callers here ignore the result.
bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Writes to disk the same skill and agent name ranges that componentsOf lists, so scanned targets
// overlap the source the same way the cached ones do.
void writeComponents(const QString &root, int first)
{
    for (int i = first; i < first + kComponents * 3 / 4; ++i) {
        const QString name = QStringLiteral("s%1").arg(i);
        writeFile(root + "/.claude/skills/" + name + "/SKILL.md",
                  "---\nname: " + name.toUtf8() + "\ndescription: A small skill\n---\nDo the thing.\n");
        // Each skill folder holds two files, so a copied skill is a folder rather than a single
        // file.
        writeFile(root + "/.claude/skills/" + name + "/reference.md", "Notes\n");
    }
    for (int i = first / 3; i < first / 3 + kComponents / 4; ++i) {
        const QString name = QStringLiteral("a%1").arg(i);
        writeFile(root + "/.claude/agents/" + name + ".md", "---\nname: " + name.toUtf8() + "\n---\nAn agent.\n");
    }
}

// Every category and every project-install provider are selected, so the plan leaves no component
// out by category or provider.
const QSet<ToolCategory> kCategories(kAllToolCategories.begin(), kAllToolCategories.end());
const QSet<QString> kProviders(ProviderTargetPaths::projectInstallProviderIds().begin(),
                               ProviderTargetPaths::projectInstallProviderIds().end());

// The target paths do not have to exist: each target's components come in through
// cachedComponents, keyed by its id.
void BM_PlanAndConflictReportFromCachedScans(benchmark::State &state)
{
    BulkCopyPreviewInput input;
    input.sourceComponents = componentsOf("/code/source", 0);
    input.selectedCategories = kCategories;
    input.selectedProviderIDs = kProviders;
    for (int t = 0; t < kTargets; ++t) {
        const Project target = makeProject(QStringLiteral("/code/target-%1").arg(t), QStringLiteral("t%1").arg(t));
        input.targets.append(target);
        // Target t starts at 75 + t, so each later target shares one skill fewer with the source.
        input.cachedComponents.insert(target.id, componentsOf(target.canonicalPath, 75 + t));
    }
    const BulkCopyPlanner planner;
    const BulkCopyConflictDetector detector;
    const MultiProviderProjectScanner scanner;
    int conflicts = 0;
    for (auto _ : state) {
        const auto result = computeBulkCopyPreviews(input, planner, detector, scanner);
        // Only the first target's conflict count is kept, and only from the last iteration.
        conflicts = result->previews.value(input.targets[0].id).conflictCount;
        benchmark::DoNotOptimize(result);
    }
    state.counters["targets"] = kTargets;
    state.counters["conflicts_per_target"] = conflicts;
}
BENCHMARK(BM_PlanAndConflictReportFromCachedScans)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

using TimedApplication = bench::TimedApplication<QCoreApplication>;

// Returns the application object made in main, which must be a TimedApplication for this to work.
TimedApplication *timedApp()
{
    return TimedApplication::instance();
}

// The source and targets are written to disk, so the scans read real files. Building the view
// model and its first scan happen while timing is paused.
void BM_FirstPreviewScanning50Targets(benchmark::State &state)
{
    QTemporaryDir dir;
    const Project source = makeProject(dir.path() + "/source", "Source");
    writeComponents(source.rootPath, 0);
    QList<Project> projects = {source};
    for (int t = 0; t < kTargets; ++t) {
        projects.append(makeProject(dir.path() + QStringLiteral("/target-%1").arg(t), QStringLiteral("t%1").arg(t)));
        writeComponents(projects.last().rootPath, 75 + t);
    }
    QtTrash trash;
    bench::HeldScheduler scheduler;
    double longest = 0;
    double previewMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BulkCopySheetViewModel vm(source, projects, BulkCopyPlanner(), MultiProviderProjectScanner(),
                                  BulkCopyExecutor(trash), BulkCopyConflictDetector(), scheduler);
        // WaitForMoreEvents blocks until work arrives instead of spinning.
        while (vm.isScanning()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        state.ResumeTiming();

        TimedApplication &stretches = *timedApp();
        // Clears the stretches the scan left behind, so the longest stretch covers only the
        // preview.
        stretches.reset();
        QElapsedTimer whole, step;
        whole.start();
        step.start();
        // These two calls run directly, not as dispatched events, so each is timed by hand and
        // noted as a stretch of its own.
        vm.selectAllTargets(); // the change, then the debounce firing: both on the GUI thread
        stretches.note(step.nsecsElapsed());
        step.restart();
        // The held scheduler keeps the debounce until now. Firing it at once removes the debounce
        // delay from the measured time.
        scheduler.fireAll();
        stretches.note(step.nsecsElapsed());
        while (vm.isUpdatingPreviews()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        previewMs = double(whole.nsecsElapsed()) / 1e6;
        // previewMs keeps the last iteration's figure, while longest keeps the worst across all
        // iterations.
        longest = std::max(longest, stretches.longestMs());
        // 50 targets × 200 components = 10,000 items when every preview is complete.
        if (vm.totalCopyableItems() != kTargets * kComponents) {
            state.SkipWithError("the previews are not complete");
        }
    }
    state.counters["longest_gui_stretch_ms"] = longest;
    state.counters["first_preview_ms"] = previewMs;
}
BENCHMARK(BM_FirstPreviewScanning50Targets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Copy200SmallSkillsIntoOneTarget(benchmark::State &state)
{
    QTemporaryDir dir;
    const Project source = makeProject(dir.path() + "/source", "Source");
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("skill-%1").arg(i);
        writeFile(source.rootPath + "/.claude/skills/" + name + "/SKILL.md",
                  "---\nname: " + name.toUtf8() + "\ndescription: A small skill\n---\nDo the thing.\n");
        writeFile(source.rootPath + "/.claude/skills/" + name + "/reference.md", "Notes\n");
    }
    const MultiProviderProjectScanner scanner;
    // The source is scanned once, outside the loop. Every iteration copies the same component
    // list.
    const QList<ProjectComponent> components = scanner.scanProject(source.canonicalPath);
    QtTrash trash;
    const BulkCopyExecutor executor(trash);
    int run = 0;
    int copied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // run++ gives a new folder each iteration: target-0, then target-1, and so on.
        const Project target = makeProject(dir.path() + QStringLiteral("/target-%1").arg(run++), "Target");
        QDir().mkpath(target.rootPath);
        // Planning and conflict detection run while timing is paused, so only the executor's work
        // is measured.
        const ConflictReport report = BulkCopyConflictDetector().detectConflicts(
            BulkCopyPlanner().createPlan(components, target, kCategories, kProviders), {});
        state.ResumeTiming();
        // Each run copies into a fresh target; the copies stay until the end, so that no run pays for the file
        // system reusing what the last one freed.
        copied = executor.execute(report, target, ConflictResolution::skip).successCount;
    }
    // Reports the success count from the last run only.
    state.counters["copied"] = copied;
}
BENCHMARK(BM_Copy200SmallSkillsIntoOneTarget)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // The application must be a TimedApplication for timedApp() and its stretch records to work.
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
