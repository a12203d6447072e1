/*
 * Tests the pickers and confirmations that follow a library action. MultiProjectPickerModel is
 * checked for hiding projects that hold a source, links included, and for its tree of groups and
 * worktrees, search, ticks and select-all. LibraryTargetPickerConfig and the source choice and
 * source picker models are checked for titles, exclusions and choices. SourceRemovalConfirmation
 * and CopyConfirmationModel are checked for warnings, counts and texts. ProjectCopyPickerModel
 * runs over a real registry and real folders: rowAppeared starts an install scan on a thread pool,
 * and status reads notChecked until settle has waited for the answers.
 */
#include "library/copy_confirmation_model.h"
#include "library/library_source_choices.h"
#include "library/library_target_pickers.h"
#include "library/multi_project_picker_model.h"
#include "library/project_copy_picker_model.h"
#include "library/source_removal_confirmation.h"
#include "support/event_loop.h"
#include "support/library_fixture.h"

#include <QtCore/QFile>
#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

namespace mivolk::test {
namespace {

using Kind = LibraryManagementSourceKind;

// Builds a registry entry without touching disk. Each call gets a new id, root and canonical paths
// are set to the same given string, and status is valid unless given otherwise, so the path checks
// below compare strings as written.
Project project(const QString &name, const QString &path, std::optional<QUuid> parent = std::nullopt,
                ProjectStatus status = ProjectStatus::valid)
{
    Project p;
    p.id = QUuid::createUuid();
    p.displayName = name;
    p.rootPath = p.canonicalPath = path;
    p.parentId = parent;
    p.status = status;
    return p;
}

// Collects display names in the list's own order, so order is checked along with membership.
QStringList namesOf(const QList<Project> &projects)
{
    QStringList names;
    for (const Project &p : projects) {
        names.append(p.displayName);
    }
    return names;
}

TEST(MultiProjectPicker, ExclusionHidesTheProjectsAtOrAroundASourceOnly)
{
    const Project app = project("app", "/work/app");
    const Project app2 = project("app2", "/work/app2");
    const Project work = project("work", "/work");
    struct Case {
        const char *what;
        QString excluded;
        QStringList kept;
    };
    // A project is hidden when an excluded path is its folder or lies inside it. "/work/app2x"
    // starts with "/work/app2" but is not inside it, so both projects stay. "/" lies above every
    // project and hides none.
    const Case cases[] = {
        {"at the folder", "/work/app", {"app2"}},
        {"inside it", "/work/app/.claude/skills/review", {"app2"}},
        {"sharing leading characters", "/work/app2x", {"app", "app2"}},
        {"above a project", "/", {"app", "app2"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(namesOf(MultiProjectPickerModel::filteredProjects({app, app2}, {c.excluded})), c.kept) << c.what;
    }
    // With work at /work and app at /work/app, the source /work/app/x is inside both, so both are
    // hidden.
    EXPECT_EQ(namesOf(MultiProjectPickerModel::filteredProjects({work, app}, {"/work/app/x"})), QStringList{})
        << "an enclosing project holds the source too";
}

TEST(MultiProjectPicker, AProjectReachedThroughALinkIsStillHidden)
{
    TempHome home;
    // Creates a real skill folder and a symbolic link to its project. The test stops at once if
    // the link cannot be made.
    QDir().mkpath(home.path("real/app/.claude/skills/review"));
    ASSERT_TRUE(QFile::link(home.path("real/app"), home.path("link-to-app")));
    // Registered at its real folder; the source was found through the link (and the other way round).
    const Project real = project("real", home.path("real/app"));
    const Project linked = project("linked", home.path("link-to-app"));
    // The project is hidden in both directions, so the check resolves the link rather than
    // comparing path text.
    EXPECT_TRUE(
        MultiProjectPickerModel::filteredProjects({real}, {home.path("link-to-app/.claude/skills/review")}).isEmpty());
    EXPECT_TRUE(
        MultiProjectPickerModel::filteredProjects({linked}, {home.path("real/app/.claude/skills/review")}).isEmpty());
}

class MultiProjectPickerTree : public ::testing::Test {
protected:
    // Payments API has two worktrees, one of them missing. Web is stored collapsed with one
    // worktree. Docs has one worktree, docs-next.
    MultiProjectPickerTree()
    {
        api = project("Payments API", "/code/api");
        apiFeature = project("api-feature", "/code/wt/api-feature", api.id);
        apiGone = project("api-old", "/code/wt/api-old", api.id, ProjectStatus::missing);
        web = project("Web", "/code/web");
        web.isExpanded = false;
        webFix = project("web-fix", "/code/wt/web-fix", web.id);
        docs = project("Docs", "/code/docs/src");
        orphan = project("docs-next", "/code/wt/docs-next", docs.id);
        model.load({api, apiFeature, apiGone, web, webFix, docs, orphan});
    }

    QStringList shown() const
    {
        // Two leading spaces mark a child; " [-]" or " [+]" appears only on a row that has
        // children.
        QStringList out;
        for (const auto &row : model.rows()) {
            out.append((row.isChild ? "  " : "") + row.project.displayName +
                       (row.hasChildren ? (row.isExpanded ? " [-]" : " [+]") : ""));
        }
        return out;
    }

    Project api, apiFeature, apiGone, web, webFix, docs, orphan;
    // The source lives in Docs: Docs goes, its worktree stays without a group.
    MultiProjectPickerModel model{{"Copy to Project", "Select target for \"review\"", "Copy", {"/code/docs/src/x"}}};
};

TEST_F(MultiProjectPickerTree, GroupsSearchAndExpansion)
{
    EXPECT_EQ(shown(), (QStringList{"Payments API [-]", "  api-feature", "  api-old", "Web [+]"}))
        << "a group stored collapsed starts collapsed; a worktree without its parent shows nowhere";
    // Expanding Web adds its worktree at the end. The next toggle collapses it again before the
    // searches.
    model.toggleExpanded(web.id);
    EXPECT_EQ(shown().last(), "  web-fix");

    struct Case {
        const char *search;
        QStringList rows;
    };
    model.toggleExpanded(web.id);
    // Search is trimmed, case-insensitive, and looks at names and paths. A matching child brings
    // its group row, as "fix" brings Web. A matching group brings all its children, as "/code/web"
    // brings web-fix, whose own path does not contain that text. Under any search, even blanks,
    // the collapsed Web lists its child while still marked [+]. "docs" finds nothing, because Docs
    // holds the source and docs-next has no group to show under.
    const Case cases[] = {
        {"  PAYMENTS ", {"Payments API [-]", "  api-feature", "  api-old"}},
        {"   ", {"Payments API [-]", "  api-feature", "  api-old", "Web [+]", "  web-fix"}},
        {"fix", {"Web [+]", "  web-fix"}},
        {"/code/wt/api-f", {"Payments API [-]", "  api-feature"}},
        {"/code/web", {"Web [+]", "  web-fix"}},
        {"docs", {}},
    };
    for (const Case &c : cases) {
        model.setSearchText(c.search);
        EXPECT_EQ(shown(), c.rows) << c.search;
    }
}

TEST_F(MultiProjectPickerTree, TicksSelectAllAndTheConfirmTitle)
{
    // With nothing ticked, the label is the bare verb and confirm is refused.
    EXPECT_EQ(model.actionLabel(), "Copy");
    EXPECT_FALSE(model.canConfirm());
    model.toggleSelected(apiGone.id);
    model.toggleSelected(orphan.id);
    EXPECT_FALSE(model.canConfirm()) << "a missing project and one the tree cannot show are never ticked";

    // One tick keeps the bare verb; two or more give "Copy to N Projects".
    model.toggleSelected(web.id);
    EXPECT_EQ(model.actionLabel(), "Copy");
    model.toggleSelected(apiFeature.id);
    EXPECT_EQ(model.actionLabel(), "Copy to 2 Projects");
    EXPECT_EQ(namesOf(model.selectedProjects()), (QStringList{"api-feature", "Web"})) << "in registry order";
    model.toggleSelected(apiFeature.id);
    EXPECT_EQ(namesOf(model.selectedProjects()), QStringList{"Web"});

    // selectAll ignores the search and ticks every project that can be ticked. Calling it again
    // leaves all four ticked rather than clearing them.
    model.setSearchText("web");
    model.selectAll();
    EXPECT_EQ(namesOf(model.selectedProjects()), (QStringList{"Payments API", "api-feature", "Web", "web-fix"}))
        << "the whole tree whatever the search shows, without the missing project and the orphan";
    model.selectAll();
    EXPECT_EQ(model.actionLabel(), "Copy to 4 Projects");

    // A reload after a folder vanished drops its tick.
    apiFeature.status = ProjectStatus::missing;
    model.load({api, apiFeature, apiGone, web, webFix, docs, orphan});
    EXPECT_EQ(namesOf(model.selectedProjects()), (QStringList{"Payments API", "Web", "web-fix"}));
    // The search text also survives the reload.
    EXPECT_EQ(model.searchText(), "web");
}

TEST(LibraryTargetPickers, TitlesSubtitlesExclusionsAndTheToggle)
{
    // One item with a global source and an alpha source, both named review.
    const auto global = librarySource(Kind::globalIntake);
    const auto inAlpha = librarySource(Kind::project, "alpha");
    const auto item = libraryItem({global, inAlpha});

    // Moving a whole entry excludes every one of its source paths. With a claude source, it shows
    // no target-path toggle.
    const auto move = LibraryTargetPickerConfig::move(item);
    EXPECT_EQ(move.inputs.title, "Move to Project");
    EXPECT_EQ(move.inputs.actionVerb, "Move");
    EXPECT_EQ(move.inputs.subtitle, "Select target for \"review\"");
    EXPECT_EQ(move.inputs.excludedSourcePaths, (QSet<QString>{global.sourcePath, inAlpha.sourcePath}));
    EXPECT_FALSE(move.showsTargetPathToggle);
    // Copying an entry with no sources excludes nothing.
    const auto copy = LibraryTargetPickerConfig::copy(libraryItem({}));
    EXPECT_EQ(copy.inputs.title, "Copy to Project");
    EXPECT_EQ(copy.inputs.actionVerb, "Copy");
    EXPECT_TRUE(copy.inputs.excludedSourcePaths.isEmpty());

    // Acting on one source adds "from" and the source's place to the subtitle. Moving from the
    // global intake excludes no project, while copying out of alpha excludes alpha's own path.
    const auto moveSource = LibraryTargetPickerConfig::source(global, LibrarySourceAction::moveToProject);
    EXPECT_EQ(moveSource.inputs.title, "Move to Project");
    EXPECT_EQ(moveSource.inputs.subtitle, "Select target for \"review\" from Global");
    EXPECT_TRUE(moveSource.inputs.excludedSourcePaths.isEmpty());
    const auto copySource = LibraryTargetPickerConfig::source(inAlpha, LibrarySourceAction::copyToProject);
    EXPECT_EQ(copySource.inputs.subtitle, "Select target for \"review\" from alpha");
    EXPECT_EQ(copySource.inputs.excludedSourcePaths, QSet<QString>{inAlpha.sourcePath});

    // Only the exact id "antigravity" shows the toggle. "Antigravity" differs by case and gets
    // none, both for a whole entry and for a single source.
    for (const auto &[provider, shows] : {std::pair{"antigravity", true}, {"Antigravity", false}, {"claude", false}}) {
        const auto source = librarySource(Kind::globalIntake, {}, true, provider);
        EXPECT_EQ(LibraryTargetPickerConfig::move(libraryItem({source})).showsTargetPathToggle, shows) << provider;
        EXPECT_EQ(LibraryTargetPickerConfig::source(source, LibrarySourceAction::moveToProject).showsTargetPathToggle,
                  shows)
            << provider;
    }
}

TEST(LibrarySourceChoices, OneChoicePerPlaceableSourceKeptWithItsIdentity)
{
    const auto global = librarySource(Kind::globalIntake);
    const auto alpha = librarySource(Kind::project, "alpha");
    const auto beta = librarySource(Kind::project, "beta", false);
    const auto hermes = librarySource(Kind::project, "gamma", true, "hermes");
    // Four sources: global, alpha, a missing beta, and a hermes source in gamma.
    const LibrarySourceActionPickerViewModel viewModel(libraryItem({global, alpha, beta, hermes}));
    const auto &choices = viewModel.choices();
    // The hermes source yields no choice, leaving three in source order: move for the global copy,
    // then copy for each project copy.
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0].action, LibrarySourceAction::moveToProject);
    EXPECT_EQ(choices[0].displayLabel, "Move to Project");
    EXPECT_EQ(choices[0].sourceDisplayLabel, "Claude Code \u00B7 Skill \u00B7 Global");
    EXPECT_EQ(choices[1].action, LibrarySourceAction::copyToProject);
    EXPECT_EQ(choices[1].displayLabel, "Copy to Project");
    // A choice keeps its source's id, path, project name and folder basename.
    EXPECT_EQ(choices[1].sourceID, alpha.id);
    EXPECT_EQ(choices[1].projectDisplayName, "alpha");
    EXPECT_EQ(choices[1].sourcePath, alpha.sourcePath);
    EXPECT_EQ(choices[1].sourceBasename, "review");
    EXPECT_FALSE(choices[1].isDisabled);
    EXPECT_TRUE(choices[2].isDisabled) << "a missing source is listed, disabled";
    // Reading twice gives equal choices, but a second view model over the same item gives new ids.
    // An id is therefore only good within the model that made it.
    EXPECT_EQ(viewModel.choices(), choices) << "read twice: the same choices";
    const LibrarySourceActionPickerViewModel again(viewModel.item());
    EXPECT_NE(again.choices()[0].id, choices[0].id);
    // An entry whose only source is the hermes one has no choices.
    EXPECT_TRUE(LibrarySourceActionPickerViewModel(libraryItem({hermes})).choices().isEmpty());
}

TEST(LibrarySourcePicker, MarkingAndContinue)
{
    const auto global = librarySource(Kind::globalIntake);
    const auto alpha = librarySource(Kind::project, "alpha");
    const auto missing = librarySource(Kind::project, "beta", false);
    // Global, alpha and a missing beta become choices 0, 1 and 2.
    LibrarySourcePickerModel model(libraryItem({global, alpha, missing}));
    EXPECT_EQ(model.subtitle(), "Select source for \"review\"");
    EXPECT_FALSE(model.canContinue()) << "nothing is marked at first";
    EXPECT_EQ(model.continueChoice(), std::nullopt);
    // select returns whether the mark took; the disabled missing source refuses it.
    EXPECT_FALSE(model.select(model.choices()[2].id)) << "a disabled choice cannot be marked";
    EXPECT_TRUE(model.select(model.choices()[0].id));
    // Marking another choice replaces the earlier mark, so continueChoice reports the latest one's
    // source and action.
    EXPECT_TRUE(model.select(model.choices()[1].id));
    ASSERT_TRUE(model.canContinue());
    const auto chosen = model.continueChoice();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->first, alpha) << "the entry's own source";
    EXPECT_EQ(chosen->second, LibrarySourceAction::copyToProject);
    model.select(model.choices()[0].id);
    EXPECT_EQ(model.continueChoice()->second, LibrarySourceAction::moveToProject);

    // With no choices there is nothing to mark and nothing to continue with.
    LibrarySourcePickerModel none(libraryItem({librarySource(Kind::globalIntake, {}, true, "hermes")}));
    EXPECT_TRUE(none.choices().isEmpty());
    EXPECT_FALSE(none.canContinue());
}

TEST(SourceRemovalConfirmation, TheWarningFitsWhatStaysBehind)
{
    using W = SourceRemovalConfirmation::Warning;
    const auto global = librarySource(Kind::globalIntake);
    const auto globalGone = librarySource(Kind::globalIntake, {}, false);
    const auto alpha = librarySource(Kind::project, "alpha");
    const auto beta = librarySource(Kind::project, "beta");
    const auto alphaGone = librarySource(Kind::project, "alpha", false);
    struct Case {
        const char *what;
        LibraryManagementItem item;
        W warning;
        std::optional<QUuid> removed;
        int height;
    };
    // The warning goes by what would remain once the project copy goes. A missing global copy
    // counts as nothing, so alpha alone, or with it, is the final copy at height 360; every other
    // case is 340. projectSource is the present project copy, alpha ahead of beta. When there is
    // none, canRemove is false, yet a present global copy still sets the warning.
    const Case cases[] = {
        {"the last copy", libraryItem({alpha}), W::finalCopy, alpha.id, 360},
        {"a missing global copy counts for nothing", libraryItem({globalGone, alpha}), W::finalCopy, alpha.id, 360},
        {"a global copy stays", libraryItem({global, alpha}), W::globalCopyRemains, alpha.id, 340},
        {"other project copies stay", libraryItem({alpha, beta}), W::projectCopiesRemain, alpha.id, 340},
        {"nothing to remove", libraryItem({global, alphaGone}), W::globalCopyRemains, std::nullopt, 340},
        {"nothing at all", libraryItem({alphaGone}), W::none, std::nullopt, 340},
    };
    for (const Case &c : cases) {
        const auto confirmation = SourceRemovalConfirmation::of(c.item);
        EXPECT_EQ(confirmation.warning, c.warning) << c.what;
        EXPECT_EQ(confirmation.projectSource ? std::optional(confirmation.projectSource->id) : std::nullopt, c.removed)
            << c.what;
        EXPECT_EQ(confirmation.canRemove(), c.removed.has_value()) << c.what;
        EXPECT_EQ(confirmation.height(), c.height) << c.what;
    }
    // The final-copy text speaks of moving the file to the Trash. The project-copies text is
    // checked in full.
    EXPECT_TRUE(
        SourceRemovalConfirmation::of(libraryItem({alpha})).warningText().contains("move the file to the Trash"));
    EXPECT_EQ(SourceRemovalConfirmation::of(libraryItem({alpha, beta})).warningText(),
              "This action will move the component to Trash. Other Project copies remain available.");
}

// A successful copy from /src to /dst for the given project.
ComponentOperationResult copied(const QString &project)
{
    return ComponentOperationResult::makeSuccess("/src", "/dst", ToolCategory::skill, project);
}
// A skipped result, which the rows below read as already up to date.
ComponentOperationResult upToDate(const QString &project)
{
    return ComponentOperationResult::makeSkipped("/src", ToolCategory::skill, project);
}
// A failed result with no destination and the given error.
ComponentOperationResult failed(const QString &project, ComponentOperationError error)
{
    return ComponentOperationResult::makeFailure("/src", std::nullopt, error, ToolCategory::skill, project);
}

TEST(CopyConfirmation, CountsHeaderAndRows)
{
    using E = ComponentOperationError;
    // A destinationExists error built from its kind alone.
    const auto exists = E::of(E::Kind::destinationExists);
    struct Case {
        QList<ComponentOperationResult> results;
        QString title;
        QString summary;
        QString symbol;
    };
    // Skips count toward the total but not as copied, so three skips read "0 of 3" and still
    // complete. Any failure alongside successes or skips gives Partial Success, counting successes
    // and failures apart. For example, one copied, one skipped and two failed reads "1 succeeded,
    // 2 failed of 4". No results read "0 of 0" and complete.
    const Case cases[] = {
        {{copied("a"), copied("b")}, "Copy Complete", "2 of 2 copied successfully", "checkmark.circle.fill"},
        {{copied("a"), copied("b"), upToDate("c")},
         "Copy Complete",
         "2 of 3 copied successfully",
         "checkmark.circle.fill"},
        {{upToDate("a"), upToDate("b"), upToDate("c")},
         "Copy Complete",
         "0 of 3 copied successfully",
         "checkmark.circle.fill"},
        {{failed("a", exists), failed("b", exists), failed("c", exists)},
         "Copy Failed",
         "3 of 3 failed",
         "xmark.circle.fill"},
        {{copied("a"), upToDate("b"), failed("c", exists), failed("d", exists)},
         "Partial Success",
         "1 succeeded, 2 failed of 4",
         "exclamationmark.triangle.fill"},
        {{}, "Copy Complete", "0 of 0 copied successfully", "checkmark.circle.fill"},
    };
    for (const Case &c : cases) {
        const CopyConfirmationModel model(c.results);
        EXPECT_EQ(model.title(), c.title) << c.summary.toStdString();
        EXPECT_EQ(model.summaryText(), c.summary);
        EXPECT_EQ(model.symbolName(), c.symbol) << c.summary.toStdString();
    }

    QList<ComponentOperationResult> twelve;
    for (int i = 0; i < 12; ++i) {
        twelve.append(copied(QString::number(i)));
    }
    // Five rows show collapsed, and the overflow counts the rest. Six results give "+ 1 more...",
    // twelve give 12 − 5 = 7, and five give no text.
    for (const auto &[count, overflow] : {std::pair{5, ""}, {6, "+ 1 more..."}, {12, "+ 7 more..."}}) {
        const CopyConfirmationModel model(twelve.mid(0, count));
        EXPECT_EQ(model.collapsedRowCount(), 5);
        EXPECT_EQ(model.overflowText(), overflow);
    }

    // The last result is built directly with both leading flags false and no error.
    const CopyConfirmationModel rows({upToDate("a"), failed("b", E::copyFailed("disk full")), failed("c", exists),
                                      ComponentOperationResult{false, false, "/s", {}, {}, ToolCategory::skill, "d"}});
    // A skip reads "Already up to date", and copyFailed shows its message after "Copy failed: ".
    // destinationExists reads as overwrite disabled, and a failure without an error leaves the
    // detail empty.
    EXPECT_EQ(rows.row(0), (CopyConfirmationModel::Row{"a", true, "Already up to date", false}));
    EXPECT_EQ(rows.row(1), (CopyConfirmationModel::Row{"b", false, "Copy failed: disk full", true}));
    EXPECT_EQ(rows.row(2).detail, "Already exists (overwrite disabled)");
    EXPECT_EQ(rows.row(3), (CopyConfirmationModel::Row{"d", false, "", false})) << "a failure without an error";

    // Each error kind has its own text. invalidSourceShape does not name the shapes, and kinds
    // carrying a message put it after a colon.
    const std::pair<E, const char *> texts[] = {
        {E::invalidSourceShape(ComponentSourceShape::folder, ComponentSourceShape::file), "Invalid source type"},
        {E::trashFailed("busy"), "Move to trash failed: busy"},
        {E{E::Kind::removeFailed, {}, {}, "locked"}, "Remove failed: locked"},
        {E::of(E::Kind::sourceNotFound), "Source not found"},
        {E::of(E::Kind::sourceInsideCategoryFolder), "Source inside category folder"},
        {E::of(E::Kind::destinationOutsideCategoryFolder), "Destination outside category folder"},
    };
    for (const auto &[error, text] : texts) {
        EXPECT_EQ(CopyConfirmationModel::errorDescription(error), text);
    }
}

// The project copy picker over a real registry and real project folders.
class ProjectCopyPickerTest : public LibraryFixture {
protected:
    // A library record for a skill named review, with a new id on each call and the given
    // provider.
    GlobalLibraryItem item(const QString &provider = "claude") const
    {
        GlobalLibraryItem record;
        record.id = QUuid::createUuid();
        record.providerId = provider;
        record.displayName = "review";
        record.category = ToolCategory::skill;
        return record;
    }
    QStringList listed(const ProjectCopyPickerModel &model) const { return namesOf(model.availableProjects()); }
    // Runs the event loop until no scan is pending; the test fails here if that never happens.
    void settle(const ProjectCopyPickerModel &model)
    {
        ASSERT_TRUE(runEventsUntil([&] { return model.pendingScans() == 0; }));
    }
};

TEST_F(ProjectCopyPickerTest, ValidProjectsByNameAndTheirStatusScannedOnThePool)
{
    // Alpha holds the skill review, beta an agent of that name, and other a skill named Review.
    // The project named alpha holds none, and gone loses its folder before loading.
    const Project beta = addProject("beta");
    const Project alpha = addProject("Alpha");
    const Project alphaLower = addProject("alpha", "alpha-two");
    const Project gone = addProject("gone");
    const Project other = addProject("other");
    QDir(gone.rootPath).removeRecursively();
    writeProjectSkill(alpha, "review");
    writeProjectSkill(other, "Review"); // another letter case is another component
    EXPECT_TRUE(writeFile(beta.rootPath + "/.claude/agents/review.md", "---\nname: review\n---\n"));

    ProjectCopyPickerModel model(item(), store, MultiProviderProjectScanner());
    EXPECT_EQ(model.title(), "Copy \"review\"");
    EXPECT_FALSE(model.showsTargetPath());
    model.loadProjects();
    // Only projects whose folders exist are listed, ordered by name with Alpha ahead of alpha.
    EXPECT_EQ(listed(model), (QStringList{"Alpha", "alpha", "beta", "other"}));
    EXPECT_EQ(model.installStatus(alpha.id), InstallStatus::notChecked);
    // rowAppeared asks for a scan of each listed row. The answers come back through the pool, so
    // no status changes until settle.
    for (const Project &p : model.availableProjects()) {
        model.rowAppeared(p.id);
    }
    EXPECT_EQ(model.installStatus(alpha.id), InstallStatus::notChecked) << "the scan runs on the pool";
    settle(model);
    // The skill counts as installed only when both the category and the exact name match.
    EXPECT_EQ(model.installStatus(alpha.id), InstallStatus::installed);
    EXPECT_EQ(model.installStatus(alphaLower.id), InstallStatus::missing);
    EXPECT_EQ(model.installStatus(beta.id), InstallStatus::missing) << "an agent of that name is not the skill";
    EXPECT_EQ(model.installStatus(other.id), InstallStatus::missing);
    // An antigravity record shows the target path; a claude record does not.
    EXPECT_TRUE(ProjectCopyPickerModel(item("antigravity"), store, MultiProviderProjectScanner()).showsTargetPath());
}

TEST_F(ProjectCopyPickerTest, TicksOverwriteAndAVanishedProjectIsNeverATarget)
{
    const Project alpha = addProject("alpha");
    const Project beta = addProject("beta");
    ProjectCopyPickerModel model(item(), store, MultiProviderProjectScanner());
    model.loadProjects();
    // With nothing ticked, there is nothing to copy.
    EXPECT_FALSE(model.canCopy());
    model.toggleSelect(alpha.id);
    EXPECT_TRUE(model.canCopy());
    model.toggleSelect(alpha.id);
    EXPECT_FALSE(model.canCopy()) << "unticking the only ticked project";
    // Tick both projects, then ask to overwrite.
    model.toggleSelect(alpha.id);
    model.toggleSelect(beta.id);
    model.setOverwrite(true);
    EXPECT_TRUE(model.overwrite());

    QDir(beta.rootPath).removeRecursively();
    // Once beta's folder is removed, a reload drops beta from the list and from the confirmed ids,
    // while alpha stays ticked.
    model.loadProjects();
    EXPECT_EQ(listed(model), QStringList{"alpha"});
    EXPECT_EQ(model.confirmedIds(), QSet<QUuid>{alpha.id});
}

TEST_F(ProjectCopyPickerTest, AnswersOfARescannedOrVanishedRowAreDropped)
{
    const Project alpha = addProject("alpha");
    const Project beta = addProject("beta");
    // Hold the pool so the answers arrive after the changes below.
    QThreadPool pool;
    // The pool gets a single thread, taken by a job that waits on the semaphore, so every scan
    // below queues behind it until the gate opens.
    pool.setMaxThreadCount(1);
    ProjectCopyPickerModel held(item(), store, MultiProviderProjectScanner(), &pool);
    held.loadProjects();
    QSemaphore gate;
    pool.start([&gate] { gate.acquire(); });
    held.rowAppeared(alpha.id);
    held.rowAppeared(beta.id);
    writeProjectSkill(alpha, "review");
    held.rowAppeared(alpha.id); // scanned again: only the later answer counts
    // beta leaves the list before its queued scan answers, so that answer is dropped and beta
    // stays notChecked.
    QDir(beta.rootPath).removeRecursively();
    held.loadProjects();
    // Opening the gate lets the queued scans run. settle waits for the pending count, waitForDone
    // for the pool, and processPendingEvents for any answer still waiting in the event queue.
    gate.release();
    settle(held);
    pool.waitForDone();
    processPendingEvents();
    EXPECT_EQ(held.installStatus(alpha.id), InstallStatus::installed);
    EXPECT_EQ(held.installStatus(beta.id), InstallStatus::notChecked);

    // A changed target folder reads the list again and rescans the rows on screen.
    QDir(alpha.rootPath + "/.claude").removeRecursively();
    // targetPathChanged with alpha's id rescans it, and with .claude gone the skill reads missing.
    held.targetPathChanged({alpha.id});
    settle(held);
    EXPECT_EQ(held.installStatus(alpha.id), InstallStatus::missing);
}

} // namespace
} // namespace mivolk::test
