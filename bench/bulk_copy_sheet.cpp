// The "Copy All Components" sheet: opening it for 50 targets with 5 worktrees each, scanned, laid out and painted
// (under 100 ms); a category toggle until the sheet is painted again (under 16 ms); the conflict sheet with 2,000
// rows opened and painted (under 100 ms: only the rows in view are built).
#include "bulkcopy/bulk_copy_sheet_view_model.h"
#include "desktop_bench.h"
#include "held_scheduler.h"
#include "platform/qt_trash.h"
#include "ui/bulkcopy/bulk_copy_sheet_view.h"
#include "ui/bulkcopy/conflict_resolution_view.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <memory>

using namespace mivolk;

namespace {

// Fifty parents with five worktrees each give 50 × (5 + 1) = 300 target rows.
constexpr int kParents = 50;
constexpr int kWorktrees = 5;
// Each of these skill names exists in both the source and the target.
constexpr int kConflicts = 2000;

// Returns true when the file opened and any bytes were written. The callers ignore the result.
bool writeSkill(const QString &root, const QString &name)
{
    const QString path = root + "/.claude/skills/" + name + "/SKILL.md";
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("---\nname: " + name.toUtf8() + "\n---\nbody") > 0;
}

// Creates the root folder. A project counts as a worktree exactly when a parent id is given.
Project makeProject(const QString &root, const QString &name, std::optional<QUuid> parent = std::nullopt)
{
    Project project;
    project.id = QUuid::createUuid();
    project.displayName = name;
    project.rootPath = project.canonicalPath = root;
    project.parentId = parent;
    project.isWorktree = parent.has_value();
    QDir().mkpath(root);
    return project;
}

// Lays out whatever is pending and paints the widget into an image, as the next frame on screen would.
void paint(QWidget &widget, QImage &frame)
{
    // Handles pending posted events, such as layout requests, before rendering, so the image shows
    // the settled widget.
    QCoreApplication::processEvents();
    QPainter painter(&frame);
    widget.render(&painter);
}

// The temp folder lives as long as this struct. all holds the source, then each parent followed by
// its five worktrees: 1 + 50 × 6 = 301 projects.
struct Projects {
    QTemporaryDir dir;
    Project source;
    QList<Project> all;

    // A source with a few components and 50 projects with 5 worktrees each.
    Projects()
    {
        source = makeProject(dir.path() + "/source", "Source");
        for (int i = 0; i < 6; ++i) {
            writeSkill(source.rootPath, QStringLiteral("skill-%1").arg(i));
        }
        all.append(source);
        for (int p = 0; p < kParents; ++p) {
            const Project parent =
                makeProject(dir.path() + QStringLiteral("/p%1").arg(p), QStringLiteral("project-%1").arg(p));
            all.append(parent);
            for (int w = 0; w < kWorktrees; ++w) {
                all.append(makeProject(dir.path() + QStringLiteral("/p%1-w%2").arg(p).arg(w),
                                       QStringLiteral("project-%1-worktree-%2").arg(p).arg(w), parent.id));
            }
        }
    }
};

// Members are built in declaration order. The scheduler and trash must exist before the view model
// that is handed them, and the view model must exist before the view. Teardown runs in reverse, so
// the view goes first.
struct Sheet {
    bench::HeldScheduler scheduler;
    QtTrash trash;
    BulkCopySheetViewModel viewModel;
    BulkCopySheetView view;

    Sheet(const Project &source, const QList<Project> &all)
        : viewModel(source, all, BulkCopyPlanner(), MultiProviderProjectScanner(), BulkCopyExecutor(trash),
                    BulkCopyConflictDetector(), scheduler),
          view(viewModel, [] {})
    {
    }
    void waitScanned()
    {
        // Waits up to 60 s; the result is not checked here.
        bench::runEventsUntil([this] { return !viewModel.isScanning(); }, 60000);
    }
    void settle()
    {
        // Fires the held debounce, then turns the event loop until the previews are rebuilt.
        scheduler.fireAll();
        bench::runEventsUntil([this] { return !viewModel.isUpdatingPreviews(); }, 60000);
    }
};

void BM_OpenSheetFor50TargetsWith5WorktreesEach(benchmark::State &state)
{
    const Projects projects;
    QImage frame(BulkCopySheetView::kWidth, BulkCopySheetView::kHeight, QImage::Format_ARGB32_Premultiplied);
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The sheet is made inside the loop, so it is destroyed after the iteration's time is
        // recorded. Its teardown is not counted.
        auto sheet = std::make_unique<Sheet>(projects.source, projects.all);
        sheet->view.show();
        sheet->waitScanned();
        paint(sheet->view, frame);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // The check expects 300 of the 301 projects, leaving the source out of the selectable
        // list.
        rows = static_cast<int>(sheet->viewModel.selectableProjects().size());
    }
    if (rows != kParents * (kWorktrees + 1)) {
        state.SkipWithError("not every target reached the sheet");
    }
}
BENCHMARK(BM_OpenSheetFor50TargetsWith5WorktreesEach)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Setup selects every target and settles the previews, so the timed toggles run against full
// previews.
void BM_ToggleToRepaintedSheet(benchmark::State &state)
{
    const Projects projects;
    Sheet sheet(projects.source, projects.all);
    sheet.view.show();
    sheet.waitScanned();
    sheet.viewModel.selectAllTargets();
    sheet.settle();
    QImage frame(BulkCopySheetView::kWidth, BulkCopySheetView::kHeight, QImage::Format_ARGB32_Premultiplied);
    paint(sheet.view, frame);
    for (auto _ : state) {
        // The previews wait behind the held debounce: the toggle, the counts, the grids and one frame are timed.
        sheet.viewModel.toggleCategory(ToolCategory::skill);
        paint(sheet.view, frame);
    }
    // All 300 targets must still be selected after the toggles.
    if (sheet.viewModel.selectedTargetsList().size() != kParents * (kWorktrees + 1)) {
        state.SkipWithError("the targets were not selected");
    }
}
BENCHMARK(BM_ToggleToRepaintedSheet)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_OpenConflictSheetWith2000Rows(benchmark::State &state)
{
    QTemporaryDir dir;
    const Project source = makeProject(dir.path() + "/source", "Source");
    const Project target = makeProject(dir.path() + "/target", "Target");
    for (int i = 0; i < kConflicts; ++i) {
        const QString name = QStringLiteral("skill-%1").arg(i);
        writeSkill(source.rootPath, name);
        writeSkill(target.rootPath, name);
    }
    Sheet sheet(source, {source, target});
    sheet.view.show();
    sheet.waitScanned();
    // Selecting the one target and settling computes its preview, which holds the 2,000 conflicts.
    sheet.viewModel.toggleTarget(target.id);
    sheet.settle();
    QImage frame(ConflictResolutionView::kWidth, ConflictResolutionView::kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        sheet.view.setShowingConflicts(true);
        paint(*sheet.view.conflictSheet(), frame);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        sheet.view.setShowingConflicts(false);
        // Deletes, right away, whatever closing the conflict sheet queued with deleteLater, so
        // each open starts without leftovers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // 2,000 shared skill names give 2,000 pending conflicts.
    if (sheet.viewModel.pendingConflicts().size() != kConflicts) {
        state.SkipWithError("the conflicts were not found");
    }
}
BENCHMARK(BM_OpenConflictSheetWith2000Rows)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // Draws offscreen unless QT_QPA_PLATFORM already names a platform.
    return bench::runOffscreenBenchmarks(argc, argv);
}
