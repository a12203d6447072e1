/*
 * Drives the install picker view model through its public calls and signals. It covers wrapping
 * options as pickable targets, toggling and bulk selection, and re-resolving targets while keeping
 * the selection. It also covers grouping targets under parent projects with search filtering, and
 * producing confirmed, cancelled or no-targets results. Helpers build skill options rooted at
 * /root and read the model back as lists of names, so expectations compare names in model order.
 * tree flattens the grouped view into one string per group, and SignalCounter counts emissions to
 * show which calls notify.
 */
#include "install/install_picker_view_model.h"

#include <gtest/gtest.h>

namespace mivolk {
namespace {

// Counts emissions of one signal.
struct SignalCounter {
    // The lambda captures this, so the counter must stay where it was built and outlive every
    // emission; a copy would not be the object that gets incremented.
    template <typename Signal>
    SignalCounter(InstallPickerViewModel *model, Signal signal)
    {
        QObject::connect(model, signal, [this] { ++hits; });
    }
    int count() const { return hits; }
    int hits = 0;
};

// The path is /root/ plus the name, and each call draws a fresh id, so two options with the same
// name are still different targets.
InstallTargetOption target(const QString &name, InstallTargetKind kind, bool enabled = true,
                           std::optional<QString> reason = std::nullopt)
{
    return {
        QUuid::createUuid(), name, QStringLiteral("/root"), QStringLiteral("/root/") + name, enabled, std::move(reason),
        ToolCategory::skill, kind};
}

InstallTargetOption global(bool enabled = true)
{
    return target(QStringLiteral("Global Intake"), InstallTargetKind::globalIntake(), enabled);
}

// A parentId places the project beneath another project's group; the tests point it at an id no
// option has in order to make orphans.
InstallTargetOption project(const QString &name, const QUuid &projectId, std::optional<QUuid> parentId = {},
                            bool enabled = true)
{
    return target(name, InstallTargetKind::project(projectId, parentId), enabled);
}

InstallPickerSummary summaryNamed(const QString &installName)
{
    InstallPickerSummary summary;
    summary.providerId = QStringLiteral("claude");
    summary.installName = installName;
    return summary;
}

// Collects display names, so expectations read as target names in the model's order.
QStringList ids(const QList<PickableTarget> &targets)
{
    QStringList out;
    for (const PickableTarget &t : targets) {
        out.append(t.name());
    }
    return out;
}

// "Group: child, child" per group, to compare the tree at a glance.
QStringList tree(const InstallPickerViewModel &model)
{
    // Each line is group name, parent name, a bar, then the children's names joined by commas;
    // with no children the line ends in ' | '.
    QStringList out;
    for (const TargetGroup &group : model.groupedTargets()) {
        // Every group is expected to carry the same id as its parent target.
        EXPECT_EQ(group.id, group.parent.id);
        out.append(group.name + QStringLiteral(": ") + group.parent.name() + QStringLiteral(" | ") +
                   ids(group.children).join(QStringLiteral(", ")));
    }
    return out;
}

TEST(InstallPickerViewModelTest, WrapsTargetsUnselectedOrDisabled)
{
    // One enabled global intake and two disabled projects, the first without a reason and the
    // second with one.
    const QList<InstallTargetOption> options{
        global(), target("First", InstallTargetKind::project(QUuid::createUuid(), {}), false),
        target("Second", InstallTargetKind::project(QUuid::createUuid(), {}), false,
               QStringLiteral("No .claude folder"))};
    InstallPickerViewModel model(summaryNamed("x"), options);
    EXPECT_EQ(model.selectedCount(), 0);
    EXPECT_TRUE(model.selectedTargets().isEmpty());
    // enabledTargets keeps only options built enabled, and that one target is enough for
    // hasAvailableTargets.
    EXPECT_EQ(ids(model.enabledTargets()), QStringList{"Global Intake"});
    EXPECT_TRUE(model.hasAvailableTargets());
    // The wrapped states show through the grouped copies, taken from the full list.
    const struct {
        // A disabled option without a reason is wrapped with the reason 'unavailable'; one that
        // has a reason keeps it.
        QString search;
        TargetSelectionState state;
    } cases[] = {
        {"intake", TargetSelectionState::unselected()},
        {"first", TargetSelectionState::disabled("unavailable")},
        {"second", TargetSelectionState::disabled("No .claude folder")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        // Each search narrows the grouped view to a single target, which is how the test reaches
        // every wrapped state; matching ignores case, so 'first' finds First.
        model.setSearchText(c.search);
        // ASSERT ends the case before indexing [0] on an empty group list.
        ASSERT_EQ(model.groupedTargets().size(), 1);
        EXPECT_EQ(model.groupedTargets()[0].parent.selectionState, c.state);
    }
}

TEST(InstallPickerViewModelTest, ToggleSelectsOnePerLocation)
{
    const QUuid projectId = QUuid::createUuid();
    const InstallTargetOption first = project("P1", projectId);
    const InstallTargetOption second = project("P2", projectId);
    // D has its own project id and is disabled, so toggling it must change nothing.
    const InstallTargetOption disabled = project("D", QUuid::createUuid(), {}, false);
    const InstallTargetOption third = global();
    InstallPickerViewModel model(summaryNamed("x"), {first, second, disabled, third});
    SignalCounter selection(&model, &InstallPickerViewModel::selectionChanged);
    SignalCounter groups(&model, &InstallPickerViewModel::groupedTargetsChanged);

    // An unknown id and a disabled id are both ignored, with no selectionChanged emitted.
    model.toggleTarget(QUuid::createUuid());
    model.toggleTarget(disabled.id);
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(model.selectedCount(), 0);

    model.toggleTarget(third.id);
    model.toggleTarget(first.id);
    EXPECT_EQ(ids(model.selectedTargets()), (QStringList{"P1", "Global Intake"})) << "list order, not click order";

    model.toggleTarget(second.id); // location taken by P1: refused
    EXPECT_EQ(ids(model.selectedTargets()), (QStringList{"P1", "Global Intake"}));
    // Deselecting P1 frees the project id it shares with P2, so P2 can be taken next.
    model.toggleTarget(first.id);
    model.toggleTarget(second.id);
    EXPECT_EQ(ids(model.selectedTargets()), (QStringList{"P2", "Global Intake"}));
    // Two toggles on the same target cancel out.
    model.toggleTarget(third.id);
    model.toggleTarget(third.id);
    EXPECT_EQ(ids(model.selectedTargets()), (QStringList{"P2", "Global Intake"}));
    EXPECT_EQ(groups.count(), 0) << "selection never regroups";

    // Selecting all takes every enabled target, P1 and P2 together even though they share a
    // project id, so the refusal that toggleTarget applies is not used here; the disabled D stays
    // out.
    model.selectAllEnabled();
    EXPECT_EQ(ids(model.selectedTargets()), (QStringList{"P1", "P2", "Global Intake"}));

    // With only disabled options, selecting all does nothing: the count stays zero and no signal
    // fires.
    InstallPickerViewModel none(summaryNamed("x"), {project("D", QUuid::createUuid(), {}, false)});
    SignalCounter noneSelection(&none, &InstallPickerViewModel::selectionChanged);
    none.selectAllEnabled();
    EXPECT_EQ(none.selectedCount(), 0);
    EXPECT_EQ(noneSelection.count(), 0);
    EXPECT_FALSE(none.hasAvailableTargets());
}

TEST(InstallPickerViewModelTest, ReResolvedTargetsKeepSelectionByLocation)
{
    const QUuid kept = QUuid::createUuid();
    const QUuid lost = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    InstallPickerViewModel model(summaryNamed("x"),
                                 {global(), project("Kept", kept), project("Lost", lost), project("Other", other)});
    // Selected targets follow option order (Global Intake, Kept, Lost, Other), which is why index
    // 3 below is Other.
    model.selectAllEnabled();
    model.toggleTarget(model.selectedTargets()[3].id); // "Other" deselected
    const QList<PickableTarget> before = model.selectedTargets();

    // Every id is new, Lost is now disabled and New is added. Selection is expected to carry over
    // by location: Global Intake and Kept stay selected, Lost drops out because it is disabled,
    // and Other and New stay unselected.
    const QList<InstallTargetOption> fresh{global(), project("Kept", kept), project("Lost", lost, {}, false),
                                           project("Other", other), project("New", QUuid::createUuid())};
    model.updateTargets(fresh);
    EXPECT_EQ(ids(model.selectedTargets()), (QStringList{"Global Intake", "Kept"}));
    // The kept entries are the new options, not the old ones: none of their ids matches an id
    // selected before.
    for (const PickableTarget &old : before) {
        EXPECT_NE(model.selectedTargets()[0].id, old.id);
        EXPECT_NE(model.selectedTargets()[1].id, old.id);
    }
    // With no conflicts recorded, conflictsResolved counts as true.
    EXPECT_FALSE(model.hasConflicts());
    EXPECT_TRUE(model.conflictsResolved());

    // An empty target list clears the selection and the groups and leaves nothing available.
    model.updateTargets({});
    EXPECT_EQ(model.selectedCount(), 0);
    EXPECT_TRUE(model.groupedTargets().isEmpty());
    EXPECT_FALSE(model.hasAvailableTargets());
}

TEST(InstallPickerViewModelTest, GroupsAndSearch)
{
    const QUuid payments = QUuid::createUuid();
    const QUuid web = QUuid::createUuid();
    const QUuid gone = QUuid::createUuid();
    const QUuid worktreeId = QUuid::createUuid();
    // Payments-Api and web are top level, and payments-fix and web-wt hang under them. nested
    // hangs under web-wt, which is itself a child. Both stray options point at an id no option
    // has. Hidden is top level and disabled.
    const QList<InstallTargetOption> options{
        global(),
        project("Payments-Api", payments),
        project("web", web),
        project("Hidden", QUuid::createUuid(), {}, false),
        project("payments-fix", QUuid::createUuid(), payments),
        project("stray-one", QUuid::createUuid(), gone),
        project("web-wt", worktreeId, web),
        project("nested", QUuid::createUuid(), worktreeId),
        project("stray-two", QUuid::createUuid(), gone),
    };
    InstallPickerViewModel model(summaryNamed("x"), options);
    SignalCounter groups(&model, &InstallPickerViewModel::groupedTargetsChanged);

    // In the unfiltered tree the global intake leads, then each top-level project with its
    // children. Options whose parent is unknown, or is itself a child, fall into Other Projects,
    // headed by the first such option with the rest as its children. The disabled Hidden is left
    // out unless a search matches it.
    const struct {
        const char *label;
        QString search;
        // Search is trimmed and ignores case, but inner spaces are kept, so 'a p i' matches
        // nothing. A parent match keeps all of its children, while a child match alone keeps the
        // child with its parent. 'two' leaves stray-two alone at the head of Other Projects.
        QStringList tree;
    } cases[] = {
        {"empty",
         "",
         {"Global Intake: Global Intake | ", "Payments-Api: Payments-Api | payments-fix", "web: web | web-wt",
          "Other Projects: stray-one | nested, stray-two"}},
        {"blanks only",
         " \n\t ",
         {"Global Intake: Global Intake | ", "Payments-Api: Payments-Api | payments-fix", "web: web | web-wt",
          "Other Projects: stray-one | nested, stray-two"}},
        {"trimmed, any case", "  API ", {"Payments-Api: Payments-Api | payments-fix"}},
        {"letters apart", "a p i", {}},
        {"only a worktree", "FIX", {"Payments-Api: Payments-Api | payments-fix"}},
        {"project name keeps all worktrees", "web", {"web: web | web-wt"}},
        {"disabled without worktrees listed when matched", "hidden", {"Hidden: Hidden | "}},
        {"orphans from the first shown", "two", {"Other Projects: stray-two | "}},
        {"nothing", "zzz", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        model.setSearchText(c.search);
        EXPECT_EQ(tree(model), c.tree);
    }
    const int before = groups.count();
    model.setSearchText(model.searchText());
    EXPECT_EQ(groups.count(), before + 1) << "the same text regroups too";
}

TEST(InstallPickerViewModelTest, AnswersAndFlags)
{
    const InstallTargetOption a = global();
    const InstallTargetOption b = project("B", QUuid::createUuid());
    InstallPickerViewModel model(summaryNamed("review"), {a, b});

    // With nothing selected, confirm returns no-targets-available and leaves the model
    // unconfirmed, and resultForCaller reports that same result.
    EXPECT_EQ(model.confirm(), InstallPickerResult::noTargetsAvailable());
    EXPECT_FALSE(model.isConfirmed());
    EXPECT_EQ(model.resultForCaller(), InstallPickerResult::noTargetsAvailable());

    model.toggleTarget(b.id);
    model.toggleTarget(a.id);
    // The counter is connected after the toggles, so only the rename is counted.
    SignalCounter summary(&model, &InstallPickerViewModel::summaryChanged);
    // An empty name is accepted and emits summaryChanged once. resultForCaller then reports a
    // confirmed result built from the current selection, listing a before b in option order even
    // though b was toggled first.
    model.updateInstallName("");
    EXPECT_EQ(summary.count(), 1);
    EXPECT_EQ(model.resultForCaller(), InstallPickerResult::confirmed({a, b}, ""));

    // cancel sets the cancelled flag and resultForCaller follows it; a later rename and confirm
    // replace the cancel and clear isCancelled.
    model.cancel();
    EXPECT_TRUE(model.isCancelled());
    EXPECT_EQ(model.resultForCaller(), InstallPickerResult::cancelled());
    model.updateInstallName("renamed");
    EXPECT_EQ(model.confirm(), InstallPickerResult::confirmed({a, b}, "renamed"));
    EXPECT_FALSE(model.isCancelled());
    EXPECT_TRUE(model.isConfirmed());
    // attemptConfirm on a model that is already confirmed returns the same confirmed result.
    EXPECT_EQ(model.attemptConfirm(), InstallPickerResult::confirmed({a, b}, "renamed"));

    // Resolving a conflict for a target that has none recorded leaves every conflict list empty.
    model.resolveConflict(a.id, ConflictDecision::replace);
    EXPECT_FALSE(model.hasConflicts());
    EXPECT_TRUE(model.unresolvedConflicts().isEmpty());
    model.clearConflicts();
    EXPECT_TRUE(model.conflictsResolved());
}

} // namespace
} // namespace mivolk
