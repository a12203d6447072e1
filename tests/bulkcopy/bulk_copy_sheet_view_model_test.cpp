/*
 * Drives BulkCopySheetViewModel through a whole sheet against real project folders under a
 * temporary home. It covers the background source scan, target grouping and search, selection
 * toggles and counts, and debounced preview computation with conflict detection. It also covers
 * conflict decisions, the copy with its progress, stop and outcome, and the dismissal that
 * follows. Timed steps, the 200 ms preview debounce and the pause before dismissal, fire only when
 * a test advances the shared ManualScheduler. Background work runs on a thread pool while the
 * tests pump the event loop until a busy flag clears. Tests that pass a single-thread pool hold it
 * with a semaphore to fix the order of a stop or a late result.
 */
#include "bulkcopy/bulk_copy_sheet_view_model.h"

#include "bulk_copy_test_support.h"
#include "projects/projects_test_support.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"

#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

// Renders each group as the parent's display name followed by its worktrees in braces, e.g.
// "Web{feature-x,hotfix}", or as the bare name when it has none, so one string list checks
// grouping, membership and order at once.
QStringList groupNames(const QList<SelectableProjectGroup> &groups)
{
    QStringList names;
    for (const SelectableProjectGroup &group : groups) {
        QStringList worktrees;
        for (const SelectableProject &worktree : group.worktrees) {
            worktrees.append(worktree.project.displayName);
        }
        names.append(group.parent.project.displayName +
                     (worktrees.isEmpty() ? QString() : u'{' + worktrees.join(u',') + u'}'));
    }
    return names;
}

// Keeps only the warning texts in the model's order, since the tests check order and wording
// together.
QStringList messages(const QList<BulkCopyWarning> &warnings)
{
    QStringList result;
    for (const BulkCopyWarning &warning : warnings) {
        result.append(warning.message);
    }
    return result;
}

class BulkCopySheetViewModelTest : public test::TempHomeTest {
protected:
    // Creates the folder under projects/ in the temporary home, lower-casing the name for the
    // path; with create false the folder is deleted again, giving a project whose folder is
    // missing, as "Gone" and "Vanished" are.
    Project project(const QString &name, bool create = true)
    {
        const Project made = test::makeProject(m_home.path("projects/" + name.toLower()), name);
        if (!create) {
            QDir(made.rootPath).removeRecursively();
        }
        return made;
    }

    // Builds a fresh model with a default planner, scanner and conflict detector, an executor that
    // sends replaced items to m_trash, and the fixture's shared scheduler, so every model in a
    // test sees the same advance() calls.
    std::unique_ptr<BulkCopySheetViewModel> model(const Project &source, const QList<Project> &projects,
                                                  QThreadPool *pool = nullptr)
    {
        return std::make_unique<BulkCopySheetViewModel>(source, projects, BulkCopyPlanner(),
                                                        MultiProviderProjectScanner(), BulkCopyExecutor(m_trash),
                                                        BulkCopyConflictDetector(), m_scheduler, pool);
    }

    static void waitScanned(const BulkCopySheetViewModel &vm)
    {
        // The scan runs in the background, so the event loop is pumped until the model reports it
        // done; if it never does, the assertion fails the test.
        ASSERT_TRUE(test::runEventsUntil([&] { return !vm.isScanning(); }));
    }

    // Lets the debounce fire and waits for the computation it starts to be applied.
    void settle(const BulkCopySheetViewModel &vm)
    {
        // 200 ms is the full debounce: the toggle test shows 199 ms leaves the preview unapplied.
        m_scheduler.advance(200ms);
        ASSERT_TRUE(test::runEventsUntil([&] { return !vm.isUpdatingPreviews(); }));
    }

    static void waitCopied(const BulkCopySheetViewModel &vm)
    {
        // A copy touches several folders, so this wait passes its own 20000 ms limit.
        ASSERT_TRUE(test::runEventsUntil([&] { return !vm.isExecuting(); }, 20000));
    }

    // Overwritten target components are moved here, and test::trashedNames(m_home) reads their
    // names back.
    QtTrash m_trash;
    // Nothing timed fires until a test calls advance() on it.
    test::ManualScheduler m_scheduler;
};

} // namespace

TEST_F(BulkCopySheetViewModelTest, TheSourceLineAndTheCopyButtonFollowTheScanAndTheSelection)
{
    const Project web = project("Web App");
    for (const char *skill : {"a", "b", "c"}) {
        ASSERT_TRUE(test::writeSkill(web.rootPath, skill));
    }
    ASSERT_TRUE(test::writeMarkdown(web.rootPath, "rules", "style.md"));
    const Project alpha = project("Alpha");

    // Web is both the source and a listed project; it never becomes a target, so only Alpha can be
    // toggled.
    const auto vm = model(web, {web, alpha});
    EXPECT_TRUE(vm->isScanning());
    EXPECT_EQ(vm->sourceDisplay(), "Web App (Scanning...)");
    // The selection is accepted during the scan, and the copy reason reports the scan before
    // anything else.
    vm->toggleTarget(alpha.id);
    EXPECT_EQ(vm->disabledCopyReason(), "Scanning components...");
    EXPECT_EQ(vm->copyButtonHint(), "Scanning components...");

    waitScanned(*vm);
    EXPECT_EQ(vm->sourceDisplay(), "Web App (skill: 3, rule: 1)");
    // The scan is done, but previews only arrive after the debounce, so there is still nothing to
    // count.
    EXPECT_EQ(vm->disabledCopyReason(), "No copyable items in selected targets") << "previews wait for the debounce";
    settle(*vm);
    EXPECT_TRUE(vm->canCopy());
    EXPECT_EQ(vm->disabledCopyReason(), std::nullopt);
    // Four is the three skills plus the one rule, for the single target Alpha.
    EXPECT_EQ(vm->copyButtonText(), "Copy 4 Items");
    EXPECT_EQ(vm->copyButtonHint(), "Starts copying selected components to selected projects");

    vm->deselectAllCategories();
    vm->toggleCategory(ToolCategory::rule);
    settle(*vm);
    EXPECT_EQ(vm->copyButtonText(), "Copy 1 Item");
    // With no category left, the previews are cleared at once, so the text drops to plain "Copy"
    // without waiting for the debounce.
    vm->toggleCategory(ToolCategory::rule);
    EXPECT_EQ(vm->copyButtonText(), "Copy");
    EXPECT_EQ(vm->disabledCopyReason(), "No copyable items in selected targets");
    vm->toggleTarget(alpha.id);
    EXPECT_EQ(vm->disabledCopyReason(), "No targets selected");

    // A source with nothing in it, or whose folder is gone; no other project to copy into.
    for (const bool exists : {true, false}) {
        const Project empty = project(exists ? "Empty" : "Vanished", exists);
        const auto lonely = model(empty, {empty});
        waitScanned(*lonely);
        EXPECT_EQ(lonely->sourceDisplay(), empty.displayName + " (no components)");
        EXPECT_TRUE(lonely->filteredTargetGroups().isEmpty());
        EXPECT_EQ(lonely->disabledCopyReason(), "No targets selected");
    }
}

TEST_F(BulkCopySheetViewModelTest, TargetsAreGroupedUnderTheirParentsAndFiltered)
{
    const Project source = project("Source");
    const Project sourceWorktree = [&] {
        Project p = project("Source Worktree");
        p.parentId = source.id;
        return p;
    }();
    // It shares the source's canonical path, so it is treated as the source and left out of the
    // targets.
    Project again = project("Source Again", false);
    again.canonicalPath = source.canonicalPath;

    const QString repos = m_home.path("repos");
    test::makeRepository(repos + "/web");
    test::addWorktree(repos + "/web", repos + "/web-feature", "feature");
    Project web = test::makeProject(repos + "/web", "Web");
    Project feature = test::makeProject(repos + "/web-feature", "feature-x");
    feature.parentId = web.id;
    feature.isWorktree = true;
    test::addWorktree(repos + "/web", repos + "/hf", "hotfix");
    Project hotfix = test::makeProject(repos + "/hf", "hotfix");
    hotfix.parentId = web.id;
    hotfix.isWorktree = true;
    const Project api = test::makeProject(repos + "/api", "Api");
    const Project gone = project("Gone", false);
    Project orphan = project("Orphan");
    // Its parent id matches no project. Like Source Worktree, whose parent is the source, it
    // counts among the selectable projects but appears in no group.
    orphan.parentId = QUuid::createUuid();

    const auto vm = model(source, {source, sourceWorktree, again, web, feature, hotfix, api, gone, orphan});
    waitScanned(*vm);
    // Nine projects minus Source and Source Again.
    EXPECT_EQ(vm->selectableProjects().size(), 7) << "the source and its second entry are never targets";
    // Groups keep the project list's order, and worktrees sit under their parent; Gone stays
    // listed with a missing status.
    EXPECT_EQ(groupNames(vm->filteredTargetGroups()), (QStringList{"Web{feature-x,hotfix}", "Api", "Gone"}));
    EXPECT_EQ(vm->filteredTargetGroups()[2].parent.status,
              SelectableProject::Status::missing("Project folder not found"));
    EXPECT_TRUE(vm->filteredTargetGroups()[0].parent.status.isSelectable());

    struct Case {
        const char *query;
        QStringList groups;
    };
    // Queries are trimmed and matched without regard to case against the name or the folder path.
    // A matching parent brings all its worktrees; a matching worktree brings its parent with only
    // itself.
    const Case cases[] = {
        {"  WEB \n", {"Web{feature-x,hotfix}"}}, // the parent matches: all its worktrees come along
        {"Feature", {"Web{feature-x}"}},         // only a worktree matches
        {"repos/ap", {"Api"}},                   // the folder path counts too
        {"nothing like it", {}},
        {"", {"Web{feature-x,hotfix}", "Api", "Gone"}},
    };
    for (const Case &c : cases) {
        vm->setSearchText(QString::fromUtf8(c.query));
        EXPECT_EQ(groupNames(vm->filteredTargetGroups()), c.groups) << c.query;
    }

    // Api is selected first so the next step can show that selecting all under a filter drops it.
    vm->toggleTarget(api.id);
    vm->setSearchText("feature");
    vm->selectAllTargets();
    // Web comes along because the filter shows the group's parent; hotfix and Api, hidden by the
    // filter, end up deselected.
    EXPECT_EQ(vm->selectedTargetsList(), (QList<Project>{web, feature})) << "what the filter hides is deselected";
    vm->setSearchText("gone");
    vm->selectAllTargets();
    EXPECT_EQ(vm->selectedTargetsList(), QList<Project>{gone}) << "an unavailable project is selected too";
    settle(*vm);
    // The missing-folder warning comes first, then the per-target note, since this source holds no
    // components for Gone to receive.
    EXPECT_EQ(messages(vm->warnings()),
              (QStringList{"Gone Project folder not found", "Gone: no copyable items from source categories"}));
    // The row upper-cases the name and wraps the upper-cased status message in the unavailable
    // text.
    const BulkCopyTargetRow row = vm->targetRow(vm->filteredTargetGroups()[0].parent);
    EXPECT_EQ(row.title, "GONE");
    EXPECT_TRUE(row.isSelected);
    EXPECT_FALSE(row.isAvailable);
    EXPECT_EQ(row.unavailableText, "< UNAVAILABLE: PROJECT FOLDER NOT FOUND >");
}

TEST_F(BulkCopySheetViewModelTest, ToggleCountsFollowAtOnceAndPreviewsAfterOneDebounce)
{
    const Project source = project("Source");
    // Two claude components, a skill and an agent, and one codex skill written under .codex.
    ASSERT_TRUE(test::writeSkill(source.rootPath, "review"));
    ASSERT_TRUE(test::writeMarkdown(source.rootPath, "agents", "helper.md"));
    ASSERT_TRUE(test::writeSkill(source.rootPath, "lint", {}, "body", ".codex"));
    const Project target = project("Target");
    const auto vm = model(source, {source, target});
    waitScanned(*vm);

    // The source holds only claude and codex. Toggling all leaves exactly those two selected,
    // after which the title offers to deselect.
    EXPECT_EQ(vm->providersSelectAllTitle(), "Select All") << "five selected, two held";
    vm->toggleAllProviders();
    EXPECT_EQ(vm->selectedProviders(), (QSet<QString>{"claude", "codex"}));
    EXPECT_EQ(vm->providersSelectAllTitle(), "Deselect All");
    EXPECT_EQ(vm->providersSelectAllAccessibilityLabel(), "Deselect all providers");

    vm->toggleTarget(target.id);
    vm->deselectAllCategories();
    vm->toggleCategory(ToolCategory::skill);
    vm->toggleProvider("codex");
    // Totals count the whole source, whatever is selected.
    EXPECT_EQ(vm->providerTotalCounts(), (QMap<QString, int>{{"claude", 2}, {"codex", 1}}));
    EXPECT_EQ(vm->categoryTotalCounts(), (QMap<ToolCategory, int>{{ToolCategory::skill, 2}, {ToolCategory::agent, 1}}));
    // Each dynamic count filters by the other dimension's selection only. With just skills
    // selected, claude counts 1 (review, not the agent), and codex still counts its skill although
    // codex is deselected. With only claude selected, skill counts 1 (review, not lint), while the
    // deselected agent category keeps its 1.
    EXPECT_EQ(vm->providerDynamicCounts(), (QMap<QString, int>{{"claude", 1}, {"codex", 1}}));
    EXPECT_EQ(vm->categoryDynamicCounts(),
              (QMap<ToolCategory, int>{{ToolCategory::skill, 1}, {ToolCategory::agent, 1}}));

    // The five default providers are listed; Antigravity holds nothing in the source, so its
    // toggle is disabled.
    const QList<BulkCopyToggle> providers = vm->providerToggles();
    ASSERT_EQ(providers.size(), 5);
    EXPECT_EQ(providers[0].title, "Claude");
    EXPECT_TRUE(providers[0].isSelected);
    EXPECT_EQ(providers[0].count, 1);
    EXPECT_EQ(providers[0].accessibilityLabel, "claude selected");
    EXPECT_EQ(providers[0].accessibilityValue, "1 items");
    EXPECT_EQ(providers[0].accessibilityHint, "Double tap to deselect");
    EXPECT_EQ(providers[1].title, "Antigravity");
    EXPECT_FALSE(providers[1].isEnabled);
    // The label gains "selected" only when the toggle is selected, and the hint flips between
    // select and deselect.
    EXPECT_EQ(providers[2].accessibilityLabel, "codex") << "held but deselected";
    EXPECT_EQ(providers[2].accessibilityHint, "Double tap to select");
    const QList<BulkCopyToggle> categories = vm->categoryToggles();
    EXPECT_EQ(categories[1].title, "Agent");
    EXPECT_FALSE(categories[1].isSelected);
    EXPECT_EQ(categories[1].count, 1);

    // Four changes inside the debounce: one computation, applied once it fires.
    EXPECT_EQ(m_scheduler.pendingCount(), 1u);
    EXPECT_FALSE(vm->preview(target.id));
    m_scheduler.advance(199ms);
    EXPECT_FALSE(vm->preview(target.id));
    settle(*vm);
    ASSERT_TRUE(vm->preview(target.id));
    // Only review passes both selections: it is a skill and its provider is claude.
    EXPECT_EQ(vm->preview(target.id)->newItemsCount, 1);
    EXPECT_EQ(vm->totalCopyableItems(), 1);
    // Target is the only selectable project, so index 0 is its row.
    EXPECT_EQ(vm->targetRow(vm->selectableProjects()[0]).newItemsText, "<NEW:1>");

    // A folder that changes after its first scan is read from the cache for the rest of the sheet.
    ASSERT_TRUE(test::writeSkill(target.rootPath, "review"));
    vm->toggleProvider("codex");
    EXPECT_FALSE(vm->preview(target.id)) << "cleared at once";
    settle(*vm);
    EXPECT_EQ(vm->preview(target.id)->newItemsCount, 2);
    EXPECT_EQ(vm->preview(target.id)->conflictCount, 0);
}

TEST_F(BulkCopySheetViewModelTest, ConflictsAndWarningsFollowTheTargetOrderAndDecisionsResetOnChange)
{
    const Project source = project("Source");
    for (const char *skill : {"a", "b", "c"}) {
        ASSERT_TRUE(test::writeSkill(source.rootPath, skill, {}, "new"));
    }
    const Project one = project("One"), two = project("Two"), gone = project("Gone", false);
    for (const char *skill : {"c", "b"}) {
        ASSERT_TRUE(test::writeSkill(one.rootPath, skill, {}, "old"));
    }
    // Written as skill a but with the display name "Renamed A".
    ASSERT_TRUE(test::writeSkill(two.rootPath, "a", "Renamed A", "old"));
    const auto vm = model(source, {source, one, two, gone});
    waitScanned(*vm);

    // Toggled in reverse, yet the conflicts and warnings below follow the project list: One, then
    // Two, then Gone.
    for (const Project &target : {gone, two, one}) {
        vm->toggleTarget(target.id);
    }
    settle(*vm);
    const QList<ResolvedCopyConflict> conflicts = vm->pendingConflicts();
    ASSERT_EQ(conflicts.size(), 3);
    const QList<CopyConflict> oneReport = vm->conflictReports().value(one.id).conflicts;
    ASSERT_EQ(oneReport.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(conflicts[i].targetID, one.id) << "the first target's conflicts together, in report order";
        EXPECT_EQ(conflicts[i].sourceComponent, oneReport[i].source);
        EXPECT_EQ(conflicts[i].existingComponent, oneReport[i].existingTarget);
    }
    EXPECT_EQ(conflicts[2].targetID, two.id);
    // The clash with a is found although the existing component's name differs.
    EXPECT_EQ(conflicts[2].existingComponent.name, "Renamed A");
    EXPECT_EQ(conflicts[2].displayCategory(), "Skill");
    EXPECT_EQ(conflicts[2].displayProvider(), "claude");
    EXPECT_TRUE(vm->hasUnresolvedConflicts());
    EXPECT_EQ(vm->totalConflictCount(), 3);
    EXPECT_EQ(vm->resolveConflictsTitle(), "Resolve Conflicts (3)");
    EXPECT_EQ(vm->conflictsFoundText(), "3 conflict(s) found");
    EXPECT_EQ(vm->targetsAffectedText(), "2 target(s) affected");
    // Conflicting items count as copyable, so each target contributes three. One has 1 new and 2
    // conflicts, Two has 2 new and 1 conflict, and Gone has 3 new.
    EXPECT_EQ(vm->totalCopyableItems(), 9) << "a missing folder scans empty: all three are new there";
    EXPECT_EQ(vm->targetRow(vm->selectableProjects()[0]).newItemsText, "<NEW:1>");
    EXPECT_EQ(vm->targetRow(vm->selectableProjects()[0]).conflictsText, "<ERR:2>");
    // Every target has items, so only the missing-folder warning shows.
    EXPECT_EQ(messages(vm->warnings()), QStringList{"Gone Project folder not found"});

    // Decisions: found by target and source component, whatever the entry's own id.
    EXPECT_EQ(vm->effectiveResolution(), ConflictResolution::skip);
    vm->resolveConflict(conflicts[0], ConflictAction::skip);
    EXPECT_EQ(vm->effectiveResolution(), ConflictResolution::skip);
    vm->resolveConflict(conflicts[1], ConflictAction::overwrite);
    EXPECT_EQ(vm->effectiveResolution(), ConflictResolution::overwrite);
    EXPECT_FALSE(vm->areAllConflictsResolved());
    // Resolving replaces the entry with one bearing a new id, so later calls match entries by
    // target and source component.
    EXPECT_NE(vm->pendingConflicts()[1].id, conflicts[1].id);
    vm->resolveConflict(conflicts[2], ConflictAction::skip);
    EXPECT_TRUE(vm->areAllConflictsResolved());
    // The same source component under another target matches no entry, so the real one keeps its
    // skip.
    ResolvedCopyConflict elsewhere = conflicts[2];
    elsewhere.targetID = gone.id;
    vm->resolveConflict(elsewhere, ConflictAction::overwrite);
    EXPECT_EQ(vm->pendingConflicts()[2].action, ConflictAction::skip);
    vm->resolveConflict(vm->pendingConflicts()[2], ConflictAction::pending); // Undo
    EXPECT_EQ(vm->pendingConflicts()[2].action, ConflictAction::pending);
    vm->resolveAllConflicts(ConflictAction::overwrite);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vm->pendingConflicts()[i].action, ConflictAction::overwrite);
        EXPECT_NE(vm->pendingConflicts()[i].id, conflicts[i].id);
    }
    // It stays true with every entry decided.
    EXPECT_TRUE(vm->hasUnresolvedConflicts());

    // A change empties the previews at once; decisions and warnings stay until the new result, then start afresh.
    vm->toggleCategory(ToolCategory::agent);
    EXPECT_EQ(vm->totalCopyableItems(), 0);
    EXPECT_EQ(vm->totalConflictCount(), 0);
    EXPECT_EQ(vm->pendingConflicts()[0].action, ConflictAction::overwrite);
    EXPECT_EQ(messages(vm->warnings()), QStringList{"Gone Project folder not found"});
    settle(*vm);
    ASSERT_EQ(vm->pendingConflicts().size(), 3);
    for (const ResolvedCopyConflict &entry : vm->pendingConflicts()) {
        EXPECT_EQ(entry.action, ConflictAction::pending);
    }

    // Nothing passes the selection: every target says so, in target order, after the missing one.
    vm->deselectAllCategories();
    // The source has no rules, so no target receives anything, and the missing one is listed again
    // among them.
    vm->toggleCategory(ToolCategory::rule);
    settle(*vm);
    EXPECT_EQ(messages(vm->warnings()),
              (QStringList{"Gone Project folder not found", "One: no copyable items from source categories",
                           "Two: no copyable items from source categories",
                           "Gone: no copyable items from source categories"}));

    // No provider: nothing to compute, no debounce, no conflicts.
    vm->deselectAllProviders();
    EXPECT_EQ(m_scheduler.pendingCount(), 0u);
    EXPECT_FALSE(vm->isUpdatingPreviews());
    EXPECT_TRUE(vm->pendingConflicts().isEmpty());
    EXPECT_FALSE(vm->hasUnresolvedConflicts());
    EXPECT_EQ(messages(vm->warnings()), QStringList{"Gone Project folder not found"});
}

TEST_F(BulkCopySheetViewModelTest, ACopyRunsTheTargetsInOrderReplacingOnlyWhatWasChosen)
{
    const Project source = project("Source");
    for (const char *skill : {"a", "b", "c", "d", "e"}) {
        ASSERT_TRUE(test::writeSkill(source.rootPath, skill, {}, "new"));
    }
    const Project one = project("One"), two = project("Two");
    for (const char *skill : {"c", "d", "e"}) {
        ASSERT_TRUE(test::writeSkill(one.rootPath, skill, {}, "old"));
    }
    const auto vm = model(source, {source, one, two});
    waitScanned(*vm);
    vm->toggleTarget(two.id);
    vm->toggleTarget(one.id);
    settle(*vm);

    // c, d and e already exist in One, giving three conflicts; Two is empty.
    ASSERT_EQ(vm->pendingConflicts().size(), 3);
    for (const ResolvedCopyConflict &conflict : vm->pendingConflicts()) {
        if (conflict.displayName() == "c") {
            vm->resolveConflict(conflict, ConflictAction::overwrite);
        } else if (conflict.displayName() == "d") {
            vm->resolveConflict(conflict, ConflictAction::skip);
        } // e stays pending
    }
    // Two's folder vanishes after the preview: its items fail, and it is not made again.
    ASSERT_TRUE(QDir(two.rootPath).removeRecursively());

    std::vector<int> progress;
    int finished = 0;
    QObject::connect(vm.get(), &BulkCopySheetViewModel::progressChanged,
                     [&] { progress.push_back(vm->currentProgress()); });
    QObject::connect(vm.get(), &BulkCopySheetViewModel::copyFinished, [&] { ++finished; });
    // Ten items: five source skills for each of two targets.
    vm->executeCopy(vm->effectiveResolution());
    EXPECT_TRUE(vm->isExecuting());
    EXPECT_EQ(vm->disabledCopyReason(), "Copy in progress");
    EXPECT_EQ(vm->copyButtonText(), "Copying 0/10\u2026");
    // Both changes are refused while the copy runs.
    vm->toggleTarget(two.id);
    vm->deselectAllCategories();
    EXPECT_TRUE(vm->isTargetSelected(two.id)) << "the selection is locked while copying";
    EXPECT_EQ(vm->selectedCategoriesCount(), 5);
    // The second request is refused, so only one copyFinished arrives.
    vm->executeCopy(ConflictResolution::overwrite); // refused: a copy runs
    waitCopied(*vm);

    EXPECT_EQ(finished, 1);
    EXPECT_EQ(vm->currentProgress(), 10);
    EXPECT_EQ(vm->totalProgress(), 10);
    // Progress only grows, from 0 to 10.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 10);
    const std::pair<const char *, const char *> expected[] = {{"a", "new"}, {"c", "new"}, {"d", "old"}, {"e", "old"}};
    for (const auto &[skill, text] : expected) {
        EXPECT_TRUE(test::skillText(one.rootPath, skill).endsWith(text)) << skill;
    }
    // Only the overwritten c reaches the trash.
    EXPECT_EQ(test::trashedNames(m_home), QStringList{"c"});
    EXPECT_FALSE(QFileInfo::exists(two.rootPath));

    ASSERT_TRUE(vm->lastOutcome());
    const BulkCopyOutcome &outcome = *vm->lastOutcome();
    // Ten planned. One copies a, b and c (3 successes) and skips d and e (2), while all five for
    // Two fail.
    EXPECT_EQ(outcome.totalCount, 10);
    EXPECT_EQ(outcome.successCount, 3);
    EXPECT_EQ(outcome.skippedCount, 2);
    EXPECT_EQ(outcome.failedCount, 5);
    EXPECT_FALSE(outcome.stopped);
    ASSERT_EQ(outcome.failures.size(), 5);
    QStringList failed;
    for (const BulkCopyFailure &failure : outcome.failures) {
        EXPECT_EQ(failure.project, two);
        EXPECT_EQ(failure.message, "The project folder no longer exists");
        failed.append(failure.component.name);
    }
    failed.sort();
    EXPECT_EQ(failed, (QStringList{"a", "b", "c", "d", "e"}));

    // Failures keep the sheet open with the outcome; Copy reads "Done" and asks for the close itself.
    int dismissals = 0;
    QObject::connect(vm.get(), &BulkCopySheetViewModel::dismissRequested, [&] { ++dismissals; });
    m_scheduler.advance(1s);
    EXPECT_EQ(dismissals, 0) << "a copy with failures never closes the sheet by itself";
    EXPECT_TRUE(vm->isShowingOutcome());
    EXPECT_EQ(vm->outcomeSummaryText(), "3 succeeded, 5 failed of 10");
    EXPECT_EQ(vm->copyButtonText(), "Done");
    EXPECT_EQ(vm->copyButtonHint(), "Closes the bulk copy sheet");
    EXPECT_TRUE(vm->isCopyButtonEnabled());
    // Pressing Done only asks for dismissal; no second copy starts.
    vm->pressCopyButton();
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(finished, 1) << "Done copies nothing";

    // The progress keeps its last values and the selection is free again; a change of it ends the outcome.
    vm->toggleTarget(two.id);
    EXPECT_FALSE(vm->isTargetSelected(two.id));
    EXPECT_EQ(vm->currentProgress(), 10);
    EXPECT_FALSE(vm->isShowingOutcome());
    settle(*vm);
    // With Two deselected, all five skills now clash in One.
    EXPECT_EQ(vm->totalConflictCount(), 5) << "One is scanned again: the copied a and b clash now too";
}

TEST_F(BulkCopySheetViewModelTest, ACopyWithoutFailuresAsksForTheCloseAfterAPause)
{
    const Project source = project("Source");
    ASSERT_TRUE(test::writeSkill(source.rootPath, "a"));
    const Project target = project("Target");
    const auto vm = model(source, {source, target});
    waitScanned(*vm);
    vm->toggleTarget(target.id);
    settle(*vm);
    int dismissals = 0;
    QObject::connect(vm.get(), &BulkCopySheetViewModel::dismissRequested, [&] { ++dismissals; });
    vm->pressCopyButton();
    waitCopied(*vm);
    // A copy without failures shows no outcome, though its summary text is ready.
    EXPECT_FALSE(vm->isShowingOutcome());
    EXPECT_EQ(vm->outcomeSummaryText(), "1 of 1 copied successfully");
    // The pause before dismissal is 300 ms: 299 ms is not enough, and the next millisecond fires
    // it.
    m_scheduler.advance(299ms);
    EXPECT_EQ(dismissals, 0);
    m_scheduler.advance(1ms);
    EXPECT_EQ(dismissals, 1);
    // writeSkill's default body reached the target.
    EXPECT_TRUE(test::skillText(target.rootPath, "a").endsWith("body"));
}

TEST_F(BulkCopySheetViewModelTest, AStoppedCopyCountsWhatItNeverStarted)
{
    const Project source = project("Source");
    for (const char *skill : {"a", "b", "c"}) {
        ASSERT_TRUE(test::writeSkill(source.rootPath, skill));
    }
    const Project one = project("One"), two = project("Two");
    // The test owns the pool so it can narrow it to one thread after the scan and previews have
    // run.
    QThreadPool pool;
    const auto vm = model(source, {source, one, two}, &pool);
    waitScanned(*vm);
    vm->selectAllTargets();
    settle(*vm);
    ASSERT_EQ(vm->totalCopyableItems(), 6);
    int dismissals = 0;
    QObject::connect(vm.get(), &BulkCopySheetViewModel::dismissRequested, [&] { ++dismissals; });
    // The only thread is then taken by a task blocked on the semaphore, so the copy queues behind
    // it.
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    pool.start([&] { gate.acquire(); }); // holds the copy until the stop can be asked for in time
    vm->pressCopyButton();
    vm->requestStop(); // before the first item: nothing is copied
    gate.release();
    // Releasing the gate lets the copy task run and find the stop already asked for.
    waitCopied(*vm);
    // Advancing past any dismissal pause shows that none is requested.
    m_scheduler.advance(1s);

    ASSERT_TRUE(vm->lastOutcome());
    const BulkCopyOutcome &outcome = *vm->lastOutcome();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.totalCount, 0);
    // Nothing started, so the total is 0 and all six items are not started.
    EXPECT_EQ(outcome.notStartedCount, 6);
    EXPECT_EQ(BulkCopyResultFormatter::stoppedMessage(outcome), "Bulk copy stopped: 0 copied, 0 failed, 6 not started");
    // A hand-built stopped outcome shows the message formats whatever copied, failed and
    // not-started counts it holds.
    EXPECT_EQ(BulkCopyResultFormatter::stoppedMessage({6, 2, 0, 1, {}, true, 3}),
              "Bulk copy stopped: 2 copied, 1 failed, 3 not started");
    EXPECT_EQ(dismissals, 0) << "whoever stopped the copy is closing the sheet already";
    EXPECT_FALSE(vm->isShowingOutcome());
}

TEST_F(BulkCopySheetViewModelTest, NothingHappensWhenACopyCannotStart)
{
    const Project source = project("Source");
    ASSERT_TRUE(test::writeSkill(source.rootPath, "a"));
    const Project target = project("Target");
    const auto vm = model(source, {source, target});
    vm->executeCopy(ConflictResolution::overwrite); // still scanning
    waitScanned(*vm);
    // Both calls are refused without effect: during the scan, then with no target selected.
    vm->executeCopy(ConflictResolution::overwrite); // no target
    EXPECT_FALSE(vm->isExecuting());
    EXPECT_EQ(vm->currentProgress(), 0);
    EXPECT_EQ(vm->totalProgress(), 0);
    EXPECT_FALSE(vm->lastOutcome());
    EXPECT_FALSE(QFileInfo::exists(target.rootPath + "/.claude"));
    // The label format also holds for zero of zero.
    EXPECT_EQ(BulkCopyResultFormatter::progressLabel(0, 0), "Copying 0/0\u2026");
    EXPECT_EQ(BulkCopyResultFormatter::progressLabel(3, 10), "Copying 3/10\u2026");
}

TEST_F(BulkCopySheetViewModelTest, LateResultsAreDropped)
{
    const Project source = project("Source");
    ASSERT_TRUE(test::writeSkill(source.rootPath, "a"));
    const Project one = project("One"), two = project("Two");
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    // Queues a task that blocks the single thread until the gate is released, so whatever starts
    // next waits behind it.
    const auto holdPool = [&] { pool.start([&] { gate.acquire(); }); };

    // A computation overtaken by a newer change never applies.
    auto vm = model(source, {source, one, two}, &pool);
    waitScanned(*vm);
    vm->toggleTarget(one.id);
    holdPool();
    // The debounce fires, and the computation for One queues behind the held task.
    m_scheduler.advance(200ms); // the computation for One waits behind the held pool
    // A newer change arrives before that computation has run.
    vm->toggleTarget(two.id);
    gate.release();
    pool.waitForDone();
    test::processPendingEvents();
    // The stale result covering only One is dropped; the newer computation, applied by settle,
    // covers both targets.
    EXPECT_FALSE(vm->preview(one.id));
    settle(*vm);
    EXPECT_TRUE(vm->preview(one.id) && vm->preview(two.id));

    // A model gone before its scan, preview or copy comes back: nothing arrives, the copy stops before writing.
    holdPool();
    // The copy queues behind the held thread, then its model is destroyed before it can run.
    vm->executeCopy(ConflictResolution::skip);
    vm->toggleTarget(one.id); // refused while copying
    vm.reset();
    auto scanning = model(source, {source, one}, &pool);
    scanning->toggleTarget(one.id);
    // This model is destroyed before its scan has run.
    scanning.reset();
    gate.release();
    pool.waitForDone();
    test::processPendingEvents();
    // Neither target received any file from the destroyed models.
    EXPECT_FALSE(QFileInfo::exists(one.rootPath + "/.claude"));
    EXPECT_FALSE(QFileInfo::exists(two.rootPath + "/.claude"));
    // The destroyed models leave no scheduled entry behind.
    EXPECT_EQ(m_scheduler.pendingCount(), 0u);
}
