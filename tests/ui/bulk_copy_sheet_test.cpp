/*
 * Drives the bulk copy sheet with real clicks and keys over real project folders in a temporary
 * home, and checks its widgets against the view model. The fixture moves the debounce and the
 * delayed close by hand. Each test builds projects on disk, opens the sheet, waits for the source
 * scan, and calls settle whenever a selection change must reach the previews. The tests cover the
 * provider and category grids, the target tree with its groups and search, the copy button through
 * a clean and a failed copy, and the conflict sheet with its lazily built rows. They also check
 * that long and marked-up names stay in bounds, and that the presenter's dialog stops a running
 * copy when it closes.
 */
#include "base/toast_manager.h"
#include "bulk_copy_sheet_fixture.h"
#include "support/toast_recorder.h"
#include "ui/bulkcopy/bulk_copy_sheet_presenter.h"
#include "ui/bulkcopy/conflict_resolution_view.h"
#include "ui/bulkcopy/filter_toggle_button.h"
#include "ui/components/elided_label.h"

#include <QtCore/QSemaphore>
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace mivolk::test {
namespace {

using namespace std::chrono_literals;

// A click where a person would make it, once the widget has its place on screen.
void click(QWidget *widget)
{
    // ASSERT returns from click only; the calling test keeps running.
    ASSERT_NE(widget, nullptr);
    // Pending events are processed first so the widget has its final geometry before the click
    // lands at its centre.
    processPendingEvents();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QString accessibleValue(QWidget *widget)
{
    // Reads the Value text through Qt's accessibility interface, the way assistive technology
    // would read it.
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Value);
}

// "Claude 4" (the title and the count shown), "[x]" when it shows as selected, "~" when struck through and faded.
std::string grid(const QList<FilterToggleButton *> &toggles)
{
    // Builds one cell per toggle, for example "[x]Claude 4", "~[ ]Codex" or "[ ]Skill" when the
    // count is 0. The checks below hold for every toggle: struck through means disabled and drawn
    // at opacity 0.4, otherwise enabled at 1.0.
    QStringList cells;
    for (const FilterToggleButton *toggle : toggles) {
        const BulkCopyToggle &shown = toggle->toggle();
        QString cell = (shown.isSelected ? "[x]" : "[ ]") + shown.title;
        if (shown.count > 0) {
            cell += u' ' + QString::number(shown.count);
        }
        if (toggle->isStruckThrough()) {
            cell = u'~' + cell;
        }
        EXPECT_EQ(toggle->isEnabled(), !toggle->isStruckThrough()) << str(shown.title);
        EXPECT_EQ(toggle->drawnOpacity(), toggle->isStruckThrough() ? 0.4 : 1.0) << str(shown.title);
        cells.append(cell);
    }
    return cells.join(QStringLiteral(", ")).toStdString();
}

// Copies a list of a subclass's toggle pointers into a list of the base type, so grid accepts both
// grids.
template <typename T>
QList<FilterToggleButton *> base(const QList<T *> &toggles)
{
    return {toggles.cbegin(), toggles.cend()};
}

TEST_F(BulkCopySheetTest, GridsShowEveryProviderAndCategoryWithTheirCountsAndSelectAll)
{
    const Project source = project("Web App");
    for (const char *name : {"a", "b", "c"}) {
        skill(source, name);
    }
    rule(source, "style");
    skill(source, "d", ".cursor");
    BulkCopySheetView &sheet = open(source, {source});
    sheet.show();
    // The sheet opens at a fixed 600 by 500.
    EXPECT_EQ(sheet.size(), QSize(600, 500));
    // Three Claude skills and one Cursor skill make skill: 4; the one rule makes rule: 1.
    EXPECT_EQ(str(sheet.sourceLabel()->text()), "Web App (skill: 4, rule: 1)");

    // Five providers three to a row, whatever the source holds; those without components are struck through.
    EXPECT_EQ(grid(base(sheet.providerToggles())),
              "[x]Claude 4, ~[ ]Antigravity, ~[ ]Codex, [x]Cursor 1, ~[ ]Opencode");
    EXPECT_EQ(grid(base(sheet.categoryToggles())), "[x]Skill 4, ~[ ]Agent, ~[ ]Command, ~[ ]Workflow, [x]Rule 1");
    const auto toggles = sheet.providerToggles();
    // Toggles 0 to 2 share a row, the fourth starts a lower row at the first column, and the
    // columns are of equal width within a pixel.
    EXPECT_EQ(toggles[0]->y(), toggles[2]->y());
    EXPECT_LT(toggles[2]->y(), toggles[3]->y());
    EXPECT_EQ(toggles[0]->x(), toggles[3]->x());
    EXPECT_NEAR(toggles[0]->width(), toggles[1]->width(), 1);
    // Providers draw a square mark and categories a circle; filled means selected.
    EXPECT_EQ(toggles[0]->markSymbol(), "checkmark.square.fill");
    EXPECT_EQ(toggles[1]->markSymbol(), "square");
    EXPECT_EQ(sheet.categoryToggles()[0]->markSymbol(), "checkmark.circle.fill");

    // Announced with the stored id, its count as the value and what a press does.
    EXPECT_EQ(str(toggles[0]->accessibleName()), "claude selected");
    EXPECT_EQ(str(accessibleValue(toggles[0])), "4 items");
    EXPECT_EQ(str(toggles[0]->accessibleDescription()), "Double tap to deselect");
    EXPECT_EQ(str(toggles[1]->accessibleName()), "antigravity");
    EXPECT_EQ(str(accessibleValue(toggles[1])), "0 items");

    // A provider the source lacks ignores clicks even while its id is selected.
    click(toggles[1]);
    // The click on a struck-through, disabled toggle changes nothing; antigravity stays selected
    // in the model.
    EXPECT_TRUE(m_viewModel->isProviderSelected("antigravity"));
    // Deselecting a category moves the other grid's counts at once; a provider left without items keeps its look.
    click(sheet.categoryToggles()[0]);
    EXPECT_EQ(grid(base(sheet.categoryToggles())), "[ ]Skill 4, ~[ ]Agent, ~[ ]Command, ~[ ]Workflow, [x]Rule 1");
    // With Skill off, Claude keeps only its rule (1). Cursor drops to no count but is not struck
    // through.
    EXPECT_EQ(grid(base(sheet.providerToggles())), "[x]Claude 1, ~[ ]Antigravity, ~[ ]Codex, [x]Cursor, ~[ ]Opencode");
    EXPECT_EQ(str(sheet.categoryToggles()[0]->accessibleDescription()), "Double tap to select");

    // Five selected providers against two available: "Select All" narrows to the two, then reads "Deselect All".
    QPushButton *providersAll = sheet.providersSelectAllButton();
    EXPECT_EQ(str(providersAll->text()), "Select All");
    EXPECT_EQ(str(providersAll->accessibleName()), "Select all providers");
    // The five selected providers include three with nothing in the source, so the first press
    // narrows the selection to the two available ones.
    click(providersAll);
    EXPECT_EQ(m_viewModel->selectedProvidersCount(), 2);
    EXPECT_EQ(str(providersAll->text()), "Deselect All");
    EXPECT_EQ(str(providersAll->accessibleName()), "Deselect all providers");
    click(providersAll);
    EXPECT_EQ(m_viewModel->selectedProvidersCount(), 0);
    EXPECT_EQ(grid(base(sheet.providerToggles())), "[ ]Claude 1, ~[ ]Antigravity, ~[ ]Codex, [ ]Cursor, ~[ ]Opencode");
    // With no provider selected, every category count falls to nothing.
    EXPECT_EQ(grid(base(sheet.categoryToggles())), "[ ]Skill, ~[ ]Agent, ~[ ]Command, ~[ ]Workflow, [x]Rule");
    QPushButton *categoriesAll = sheet.categoriesSelectAllButton();
    EXPECT_EQ(str(categoriesAll->text()), "Select All");
    EXPECT_EQ(str(categoriesAll->accessibleName()), "Select all categories");
    click(categoriesAll);
    EXPECT_EQ(str(categoriesAll->accessibleName()), "Deselect all categories");
}

TEST_F(BulkCopySheetTest, TheTargetTreeShowsStatusCellsAndOpensGroups)
{
    const Project source = project("Source");
    skill(source, "a");
    skill(source, "b");
    const Project alpha = project("Alpha");
    const Project feature = project("alpha-Feature", alpha.id);
    const Project gone = project("Gone");
    ASSERT_TRUE(QDir(gone.rootPath).removeRecursively());
    const Project beta = project("Beta");
    skill(beta, "a");
    BulkCopySheetView &sheet = open(source, {source, alpha, feature, gone, beta});
    sheet.show();

    // Lead cells: "[+]" is a collapsed group whose worktree is hidden, "[-]" an open one, "|--" a
    // child and three spaces a plain row. The missing folder shows its reason in the status cell.
    EXPECT_EQ(rows(), "[+][ ]ALPHA | "
                      "   [ ]GONE < UNAVAILABLE: PROJECT FOLDER NOT FOUND > | "
                      "   [ ]BETA");
    click(sheet.targetTree()->rows().at(0)->expandButton());
    EXPECT_TRUE(sheet.expandedGroupIDs().contains(alpha.id));
    EXPECT_EQ(rows(), "[-][ ]ALPHA | |--[ ]ALPHA-FEATURE | "
                      "   [ ]GONE < UNAVAILABLE: PROJECT FOLDER NOT FOUND > | "
                      "   [ ]BETA");
    click(sheet.targetTree()->rows().at(0)->expandButton());
    EXPECT_EQ(rows(), "[+][ ]ALPHA | "
                      "   [ ]GONE < UNAVAILABLE: PROJECT FOLDER NOT FOUND > | "
                      "   [ ]BETA");

    // An unavailable row ignores clicks; a picked one shows its counts once the previews are in.
    click(sheet.targetTree()->rows().at(1));
    EXPECT_FALSE(m_viewModel->isTargetSelected(gone.id));
    click(sheet.targetTree()->rows().at(2));
    click(sheet.targetTree()->rows().at(0));
    // Before settle the boxes are ticked but no counts show; counts come only with the previews.
    EXPECT_EQ(rows(), "[+][X]ALPHA | "
                      "   [ ]GONE < UNAVAILABLE: PROJECT FOLDER NOT FOUND > | "
                      "   [X]BETA");
    settle();
    // Alpha takes both source skills as new. Beta already has "a", so only one item is new.
    EXPECT_EQ(rows(), "[+][X]ALPHA <NEW:2> | "
                      "   [ ]GONE < UNAVAILABLE: PROJECT FOLDER NOT FOUND > | "
                      "   [X]BETA <NEW:1> <ERR:1>");

    // A search opens every group it shows; the tree's own open groups come back when it is cleared.
    QTest::keyClicks(sheet.targetTree()->searchField(), "feat");
    EXPECT_EQ(rows(), "[+][X]ALPHA <NEW:2> | |--[ ]ALPHA-FEATURE");
    sheet.targetTree()->searchField()->clear();
    // A space is typed and deleted after clear, so the emptied query also reaches the tree through
    // key input.
    QTest::keyClicks(sheet.targetTree()->searchField(), " ");
    QTest::keyClick(sheet.targetTree()->searchField(), Qt::Key_Backspace);
    EXPECT_EQ(rows(), "[+][X]ALPHA <NEW:2> | "
                      "   [ ]GONE < UNAVAILABLE: PROJECT FOLDER NOT FOUND > | "
                      "   [X]BETA <NEW:1> <ERR:1>");

    // "[ SELECT_ALL ]" takes every shown row, the unavailable one too, which then warns.
    click(sheet.targetTree()->selectAllButton());
    settle();
    // Select-all ticks the unavailable row too, and that choice shows up only as a warning.
    EXPECT_EQ(rows(), "[+][X]ALPHA <NEW:2> | "
                      "   [X]GONE < UNAVAILABLE: PROJECT FOLDER NOT FOUND > | "
                      "   [X]BETA <NEW:1> <ERR:1>");
    EXPECT_TRUE(sheet.warningsView()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.warningTexts(), QStringList{"Gone Project folder not found"});
}

TEST_F(BulkCopySheetTest, TheCopyButtonFollowsTheModelAndTheSheetClosesAfterACleanCopy)
{
    const Project source = project("Source");
    skill(source, "a");
    rule(source, "style");
    const Project target = project("Target");
    BulkCopySheetView &sheet = open(source, {source, target});
    sheet.show();
    QPushButton *copy = sheet.copyButton();
    EXPECT_EQ(str(sheet.copyButtonText()), "Copy");
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_EQ(str(copy->accessibleDescription()), "No targets selected");
    EXPECT_FALSE(sheet.conflictButton()->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.warningsView()->isVisibleTo(&sheet));

    click(sheet.targetTree()->rows().at(0));
    settle();
    // One skill plus one rule makes 2 items.
    EXPECT_EQ(str(sheet.copyButtonText()), "Copy 2 Items");
    EXPECT_EQ(str(copy->accessibleName()), "Copy 2 Items");
    EXPECT_EQ(str(copy->accessibleDescription()), "Starts copying selected components to selected projects");
    // The last category toggle is Rule; deselecting it leaves the one skill.
    click(sheet.categoryToggles().last());
    settle();
    EXPECT_EQ(str(sheet.copyButtonText()), "Copy 1 Item");
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_FALSE(sheet.isBusyIndicatorShown());

    click(copy);
    EXPECT_TRUE(sheet.isBusyIndicatorShown());
    // Right after the press no item has finished, so the count reads 0 of 1.
    EXPECT_EQ(str(sheet.copyButtonText()), "Copying 0/1\u2026");
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_EQ(str(copy->accessibleDescription()), "Copy in progress");
    waitCopied();
    EXPECT_FALSE(sheet.isBusyIndicatorShown());
    EXPECT_EQ(m_dismissals, 0);
    // The close goes through the manual scheduler, so no dismissal happens until its clock passes
    // 0.3 s.
    m_scheduler.advance(300ms);
    EXPECT_EQ(m_dismissals, 1) << "closed 0.3 s after a copy without failures";
    EXPECT_TRUE(QFileInfo::exists(target.rootPath + "/.claude/skills/a/SKILL.md"));
}

TEST_F(BulkCopySheetTest, AFailedCopyKeepsTheSheetOpenWithItsFailures)
{
    const Project source = project("Source");
    skill(source, "a");
    skill(source, "b");
    const Project kept = project("Kept"), lost = project("Lost");
    BulkCopySheetView &sheet = open(source, {source, kept, lost});
    sheet.show();
    click(sheet.targetTree()->selectAllButton());
    settle();
    // Removed after settle, so the previews still counted Lost as a valid target.
    ASSERT_TRUE(QDir(lost.rootPath).removeRecursively()); // vanishes after the preview
    EXPECT_FALSE(sheet.outcomeView()->isVisibleTo(&sheet));

    click(sheet.copyButton());
    waitCopied();
    m_scheduler.advance(1s);
    EXPECT_EQ(m_dismissals, 0);
    // Two skills into two targets make 4 copies; both into Lost fail.
    EXPECT_EQ(str(sheet.outcomeSummaryText()), "2 succeeded, 2 failed of 4");
    QStringList failures = sheet.failureRowTexts();
    failures.sort(); // in the order the copy met them
    EXPECT_EQ(failures, (QStringList{"a | Lost | The project folder no longer exists",
                                     "b | Lost | The project folder no longer exists"}));
    // After a failed copy the button turns into a close button instead of dismissing on its own.
    EXPECT_EQ(str(sheet.copyButtonText()), "Done");
    EXPECT_TRUE(sheet.copyButton()->isEnabled());
    EXPECT_EQ(str(sheet.copyButton()->accessibleDescription()), "Closes the bulk copy sheet");
    click(sheet.copyButton());
    EXPECT_EQ(m_dismissals, 1);
}

TEST_F(BulkCopySheetTest, TheConflictSheetClosesAfterTheLastRowDecisionButNotAfterUndo)
{
    const Project source = project("Source");
    for (const char *name : {"a", "b", "c"}) {
        skill(source, name);
    }
    const Project one = project("One"), two = project("Two");
    // One holds a and b and Two holds c, so selecting both targets gives 3 conflicts over 2
    // targets.
    skill(one, "a");
    skill(one, "b");
    skill(two, "c");
    BulkCopySheetView &sheet = open(source, {source, one, two});
    sheet.show();
    click(sheet.targetTree()->selectAllButton());
    settle();
    ASSERT_TRUE(sheet.conflictButton()->isVisibleTo(&sheet));
    EXPECT_EQ(str(sheet.conflictButton()->text()), "Resolve Conflicts (3)");
    EXPECT_EQ(str(sheet.conflictButton()->accessibleName()), "Resolve conflicts");
    EXPECT_EQ(str(sheet.conflictButton()->accessibleDescription()), "Tap to open conflict resolution dialog");

    click(sheet.conflictButton());
    ASSERT_TRUE(sheet.showingConflicts());
    QDialog *dialog = sheet.conflictSheet();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->size(), QSize(500, 400));
    ConflictResolutionView *view = sheet.conflictView();
    EXPECT_EQ(str(view->conflictsFoundLabel()->text()), "3 conflict(s) found");
    EXPECT_EQ(str(view->targetsAffectedLabel()->text()), "2 target(s) affected");
    const QRect skipAll = view->skipExistingButton()->geometry();
    // QRect::right is left + width - 1, so a positive difference means at least one pixel between
    // the two buttons.
    EXPECT_GT(view->overwriteAllButton()->geometry().left() - skipAll.right() - 1, 0)
        << "\"Skip Existing\" and \"Overwrite All\" stand apart";
    const auto row = [view](int index) { return view->list()->visibleRows().at(index); };
    ASSERT_EQ(view->list()->visibleRows().size(), 3);
    EXPECT_EQ(str(row(0)->nameText()), str(m_viewModel->pendingConflicts().at(0).displayName()));
    EXPECT_EQ(str(row(0)->categoryText() + " " + row(0)->providerText()), "Skill Provider: claude");

    click(row(0)->skipButton());
    EXPECT_EQ(str(row(0)->statusText()), "Will Skip");
    EXPECT_TRUE(row(0)->undoButton()->isVisible());
    EXPECT_FALSE(row(0)->skipButton()->isVisible());
    click(row(1)->overwriteButton());
    EXPECT_EQ(str(row(1)->statusText()), "Will Overwrite");
    // Undo clears the decision, so the row counts as pending again and the sheet stays open.
    click(row(1)->undoButton());
    EXPECT_EQ(str(row(1)->statusText()), "");
    EXPECT_TRUE(row(1)->overwriteButton()->isVisible());
    EXPECT_TRUE(sheet.showingConflicts()) << "an Undo never closes the sheet";
    click(row(1)->overwriteButton());
    EXPECT_TRUE(sheet.showingConflicts());
    // This decides the last pending row; rows 0 and 1 were decided above.
    click(row(2)->skipButton());
    EXPECT_FALSE(sheet.showingConflicts()) << "the last pending row closes it";
    EXPECT_EQ(sheet.conflictSheet(), nullptr);
    EXPECT_TRUE(sheet.conflictButton()->isVisibleTo(&sheet)) << "the button stays until the previews change";
    // With one overwrite among the skips, the effective resolution reads overwrite.
    EXPECT_EQ(m_viewModel->effectiveResolution(), ConflictResolution::overwrite);

    // Cancel keeps every decision; "Skip Existing" decides them all and closes.
    click(sheet.conflictButton());
    click(sheet.conflictView()->cancelButton());
    EXPECT_FALSE(sheet.showingConflicts());
    EXPECT_EQ(m_viewModel->pendingConflicts().at(1).action, ConflictAction::overwrite);
    click(sheet.conflictButton());
    EXPECT_EQ(str(sheet.conflictView()->overwriteAllButton()->accessibleName()), "Overwrite all files");
    click(sheet.conflictView()->skipExistingButton());
    EXPECT_FALSE(sheet.showingConflicts());
    for (const ResolvedCopyConflict &conflict : m_viewModel->pendingConflicts()) {
        EXPECT_EQ(conflict.action, ConflictAction::skip);
    }
    // Escape closes it like Cancel.
    click(sheet.conflictButton());
    // The key goes to the dialog itself, which treats Escape as its cancel.
    QTest::keyClick(sheet.conflictSheet(), Qt::Key_Escape);
    EXPECT_FALSE(sheet.showingConflicts());
}

TEST_F(BulkCopySheetTest, ALongConflictListBuildsOnlyTheRowsInView)
{
    const Project source = project("Source");
    const Project target = project("Target");
    // Both projects hold the same 60 skills, so every one conflicts. The two-digit, zero-padded
    // names run from skill-00 to skill-59.
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("skill-%1").arg(i, 2, 10, QChar(u'0'));
        skill(source, name);
        skill(target, name);
    }
    BulkCopySheetView &sheet = open(source, {source, target});
    sheet.show();
    click(sheet.targetTree()->rows().at(0));
    settle();
    click(sheet.conflictButton());
    ConflictListView *list = sheet.conflictView()->list();
    // Only the rows in view are built, not all 60.
    EXPECT_LT(list->builtRowCount(), 10);
    // Scrolling to the last conflict builds its row while the built count still stays under 10.
    list->scrollToConflict(59);
    ASSERT_FALSE(list->visibleRows().isEmpty());
    EXPECT_EQ(str(list->visibleRows().last()->nameText()), str(m_viewModel->pendingConflicts().last().displayName()));
    EXPECT_LT(list->builtRowCount(), 10);
    click(list->visibleRows().last()->overwriteButton());
    EXPECT_EQ(m_viewModel->pendingConflicts().last().action, ConflictAction::overwrite);
}

TEST_F(BulkCopySheetTest, NamesArePlainTextAndALongNameNeverWidensTheSheet)
{
    // 300 characters plus literal markup; the folder name is cut to 40 characters, so only the
    // shown name is long.
    const Project source = project(QString(300, u'n') + "<b>bold</b>");
    skill(source, "a");
    const Project target = project(QString(300, u'w'));
    BulkCopySheetView &sheet = open(source, {source, target});
    sheet.show();
    click(sheet.targetTree()->rows().at(0));
    settle();
    processPendingEvents();
    EXPECT_EQ(sheet.width(), 600);
    QWidget *content = sheet.scrollArea()->widget();
    EXPECT_LE(content->minimumSizeHint().width(), sheet.scrollArea()->viewport()->width());
    EXPECT_LE(content->width(), sheet.scrollArea()->viewport()->width());
    // The tags appear as text, so the label shows the name as plain text instead of rendering it.
    EXPECT_TRUE(sheet.sourceLabel()->text().contains("<b>bold</b>"));
    EXPECT_EQ(sheet.sourceLabel()->visibleLines(sheet.sourceLabel()->width()).size(), 1) << "elided to one line";
    // Each row fills the tree's width less 2, whatever its name's length.
    EXPECT_EQ(sheet.targetTree()->rows().at(0)->width(), sheet.targetTree()->width() - 2);
}

TEST_F(BulkCopySheetTest, ThePresenterShowsAWindowModalSheetAndStopsACopyOnClose)
{
    const Project source = project("Source");
    skill(source, "a");
    skill(source, "b");
    const Project target = project("Target");
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    ToastRecorder toasts;
    QThreadPool pool;
    int closed = 0;
    // The QPointer turns null once the dialog is deleted, which the waits below rely on.
    QPointer<BulkCopySheetDialog> dialog = presentBulkCopySheet(
        &parent, source, {source, target}, {m_trash, m_scheduler, toasts.manager(), &pool}, [&] { ++closed; });
    ASSERT_TRUE(runEventsUntil([&] { return dialog->isVisible() && !dialog->viewModel().isScanning(); }));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &parent);
    EXPECT_EQ(dialog->size(), QSize(600, 500));
    EXPECT_EQ(str(dialog->view().closeButton()->accessibleName()), "Close Copy All Components sheet");
    EXPECT_EQ(str(dialog->view().closeButton()->accessibleDescription()), "Closes the bulk copy sheet");

    dialog->viewModel().toggleTarget(target.id);
    // Moves past the debounce so the previews run and canCopy can become true.
    m_scheduler.advance(200ms);
    ASSERT_TRUE(runEventsUntil([&] { return dialog->viewModel().canCopy(); }));
    // The only pool thread is held, so the copy has not reached its first item when the close comes.
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    pool.start([&] { gate.acquire(); });
    click(dialog->view().copyButton());
    ASSERT_TRUE(dialog->viewModel().isExecuting());
    click(dialog->view().closeButton());
    EXPECT_FALSE(dialog->isVisible()) << "the sheet goes at once";
    // The callback waits for the copy to wind down, not for the sheet to hide.
    EXPECT_EQ(closed, 0) << "the copy is still winding down";
    gate.release();
    // The blocking task ends, and the queued copy meets the stop; the dialog is then deleted and
    // the callback runs.
    ASSERT_TRUE(runEventsUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(closed, 1);
    const QList<ToastContent> shown = toasts.shown();
    ASSERT_EQ(shown.size(), 1);
    // Two skills into one target, both stopped before they began.
    EXPECT_EQ(str(shown.front().message), "Bulk copy stopped: 0 copied, 0 failed, 2 not started");
    EXPECT_EQ(shown.front().type, ToastType::warning);
    // The stopped copy left no provider folder in the target.
    EXPECT_FALSE(QFileInfo::exists(target.rootPath + "/.claude"));

    // Without a copy, closing (here with Escape) ends it at once and says nothing.
    dialog = presentBulkCopySheet(&parent, source, {source, target}, {m_trash, m_scheduler, toasts.manager(), &pool},
                                  [&] { ++closed; });
    ASSERT_TRUE(runEventsUntil([&] { return dialog->isVisible(); }));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(runEventsUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(closed, 2);
    // The toast list still holds only the first toast.
    EXPECT_EQ(toasts.shown().size(), 1);
}

} // namespace
} // namespace mivolk::test
