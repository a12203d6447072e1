/*
 * Saves light and dark pictures of the bulk copy sheet into the screenshot folder, and skips the
 * whole suite when no folder is set. SetUp builds one fixed set of projects on disk. shoot then
 * opens a fresh model and sheet for each look, lets a callback put the sheet in some state, grabs
 * it, runs an optional cleanup and drops the view. The copying picture holds the copy back by
 * filling the pool's only thread with a task that waits on a semaphore. The cleanup requests a
 * stop, frees that thread and waits for the copy to end before the next look opens.
 */
#include "bulk_copy_sheet_fixture.h"
#include "support/screenshots.h"
#include "ui/bulkcopy/conflict_resolution_view.h"

#include <QtCore/QSemaphore>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <functional>

namespace mivolk::test {
namespace {

// Pictures of the sheet to look at, light and dark (see support/screenshots.h): a source with claude and cursor
// components, a project with two worktrees, one with conflicts, one whose folder is gone and one with a long name.
class BulkCopySheetScreenshots : public BulkCopySheetTest {
protected:
    void SetUp() override
    {
        m_folder = screenshotFolder();
        if (m_folder.isEmpty()) {
            // GTEST_SKIP returns from SetUp, so none of the projects are made and the test body
            // does not run.
            GTEST_SKIP() << kScreenshotSkipReason;
        }
        m_source = project("Payments API");
        for (const char *name : {"code-review", "release-notes", "pdf-tools"}) {
            skill(m_source, name);
        }
        rule(m_source, "style");
        skill(m_source, "refactor", ".cursor");
        m_web = project("marketing-site");
        skill(m_web, "code-review");
        m_mobile = project("mobile-app");
        skill(m_mobile, "pdf-tools");
        skill(m_mobile, "release-notes");
        m_refunds = project("mobile-app-refunds", m_mobile.id);
        m_hotfix = project("mobile-app-hotfix", m_mobile.id);
        // The fixture cuts the folder name to 40 characters, so only the shown name stays long.
        m_long = project("a-client-project-with-a-really-long-name-that-goes-on-and-on-and-on-until-it-is-cut");
        m_gone = project("archived-prototype");
        // The folder is deleted after the Project is made, so the sheet lists this project as
        // unavailable.
        ASSERT_TRUE(QDir(m_gone.rootPath).removeRecursively());
    }

    QList<Project> projects() const { return {m_source, m_web, m_mobile, m_refunds, m_hotfix, m_long, m_gone}; }

    // Opens the sheet in both looks, lets prepare pick things, and saves <name>-light/-dark.png of the sheet (or of
    // the widget prepare returns).
    void shoot(const QString &name, const std::function<QWidget *(BulkCopySheetView &)> &prepare,
               QThreadPool *pool = nullptr, const std::function<void()> &after = {})
    {
        // The palette in force before the test is used for the light look and restored at the end.
        const QPalette original = QApplication::palette();
        for (const bool isDark : {false, true}) {
            QApplication::setPalette(isDark ? darkScreenshotPalette() : original);
            // open drops any earlier view and model before making new ones, so each look starts
            // from a fresh scan.
            BulkCopySheetView &sheet = open(m_source, projects(), pool);
            // Without a filled background the grab would not paint the palette's window colour,
            // and the dark picture would keep a light backdrop.
            sheet.setAutoFillBackground(true);
            sheet.show();
            // Events are processed before prepare runs so the shown sheet has its layout and
            // geometry.
            processPendingEvents();
            QWidget *subject = prepare(sheet);
            processPendingEvents();
            const QString file = m_folder + "/" + name + (isDark ? "-dark.png" : "-light.png");
            EXPECT_TRUE(subject->grab().save(file)) << file.toStdString();
            // after runs while the model still exists, so it can stop and wait for work the
            // picture left running.
            if (after) {
                after();
            }
            m_view.reset();
        }
        QApplication::setPalette(original);
    }

    // Toggles each target and then lets the debounce fire, so the previews and counts are current
    // before the grab.
    void pick(const QList<Project> &targets)
    {
        for (const Project &target : targets) {
            m_viewModel->toggleTarget(target.id);
        }
        settle();
    }
    static void scrollToEnd(BulkCopySheetView &sheet)
    {
        // Pending layout is processed first; otherwise the scroll bar's maximum may still reflect
        // the old content height.
        processPendingEvents();
        sheet.scrollArea()->verticalScrollBar()->setValue(sheet.scrollArea()->verticalScrollBar()->maximum());
    }

    QString m_folder;
    Project m_source, m_web, m_mobile, m_refunds, m_hotfix, m_long, m_gone;
};

TEST_F(BulkCopySheetScreenshots, TheSheetThroughACopy)
{
    shoot("bulk-copy-filters", [this](BulkCopySheetView &sheet) {
        m_viewModel->toggleCategory(ToolCategory::rule);
        pick({m_web});
        return &sheet;
    });
    shoot("bulk-copy-targets", [this](BulkCopySheetView &sheet) {
        sheet.setGroupExpanded(m_mobile.id, true);
        pick({m_web, m_mobile, m_refunds, m_long});
        scrollToEnd(sheet);
        return &sheet;
    });
    shoot("bulk-copy-warnings", [this](BulkCopySheetView &sheet) {
        m_viewModel->selectAllTargets();
        settle();
        scrollToEnd(sheet);
        return &sheet;
    });

    QThreadPool pool;
    // Saved so the thread count lowered inside the callback can be restored after the copy has
    // finished.
    const int threads = pool.maxThreadCount();
    // The semaphore starts with no permits, so the task's acquire blocks until gate.release.
    QSemaphore gate;
    shoot(
        "bulk-copy-copying",
        [&](BulkCopySheetView &sheet) {
            pick({m_mobile, m_long});
            // The only pool thread is held: the copy stays at its start for the picture.
            pool.setMaxThreadCount(1);
            // This blocking task takes the one thread, and the copy started next waits in the
            // queue behind it.
            pool.start([&] { gate.acquire(); });
            m_viewModel->pressCopyButton();
            scrollToEnd(sheet);
            return &sheet;
        },
        &pool,
        [&] {
            // The stop is requested before the gate opens, so when the queued copy gets the thread
            // it meets the stop and ends. waitCopied then blocks until isExecuting is false.
            m_viewModel->requestStop();
            gate.release();
            waitCopied();
            pool.setMaxThreadCount(threads);
        });
}

TEST_F(BulkCopySheetScreenshots, ThePartialFailureAndTheConflictSheet)
{
    const Project lost = project("lost-checkout");
    const QList<Project> all = projects() + QList<Project>{lost};
    const QPalette original = QApplication::palette();
    for (const bool isDark : {false, true}) {
        QApplication::setPalette(isDark ? darkScreenshotPalette() : original);
        // The folder is made again on each pass because the previous pass deleted it.
        QDir().mkpath(lost.rootPath);
        BulkCopySheetView &sheet = open(m_source, all);
        sheet.setAutoFillBackground(true);
        sheet.show();
        pick({m_long, lost});
        // Deleted after the previews are computed, so the copy into this target fails while the
        // copy into m_long succeeds.
        ASSERT_TRUE(QDir(lost.rootPath).removeRecursively());
        m_viewModel->pressCopyButton();
        waitCopied();
        processPendingEvents();
        EXPECT_TRUE(sheet.grab().save(m_folder + "/bulk-copy-partial-failure" + (isDark ? "-dark.png" : "-light.png")));
        m_view.reset();
        // The copy wrote into m_long; emptying it lets the conflict sheet and the next pass start
        // from the same files.
        QDir(m_long.rootPath).removeRecursively();
        QDir().mkpath(m_long.rootPath);

        // The second sheet leaves out the lost project, so its target list matches SetUp's.
        BulkCopySheetView &conflicts = open(m_source, projects());
        conflicts.show();
        m_viewModel->selectAllTargets();
        settle();
        // Toggles the missing-folder project back off after select-all, so its warning does not
        // stand among the conflicts.
        m_viewModel->toggleTarget(m_gone.id);
        settle();
        conflicts.setShowingConflicts(true);
        ASSERT_NE(conflicts.conflictSheet(), nullptr);
        processPendingEvents();
        const QList<ResolvedCopyConflict> pending = m_viewModel->pendingConflicts();
        // The two decisions are made only when at least two conflicts exist, so the picture shows
        // a mix of rows without indexing out of range.
        if (pending.size() >= 2) {
            m_viewModel->resolveConflict(pending.at(0), ConflictAction::skip);
            m_viewModel->resolveConflict(pending.at(1), ConflictAction::overwrite);
        }
        processPendingEvents();
        QWidget *sheetWidget = conflicts.conflictSheet();
        sheetWidget->setAutoFillBackground(true);
        EXPECT_TRUE(
            sheetWidget->grab().save(m_folder + "/bulk-copy-conflicts" + (isDark ? "-dark.png" : "-light.png")));
        m_view.reset();
    }
    QApplication::setPalette(original);
}

} // namespace
} // namespace mivolk::test
