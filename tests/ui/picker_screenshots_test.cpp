/*
 * Saves pictures of the install picker for three cases. The first is one file with several
 * targets. The second is a collection whose targets include child projects. The third is a
 * low-confidence rule where most targets are disabled, each with a reason. Every test is skipped
 * unless a screenshot folder is set. For each appearance, shoot builds a fresh view and passes it
 * to a callback that selects targets or expands a group through the view model and target tree. It
 * then shows the view, drains pending events and grabs it to a PNG. The application palette is
 * swapped for the dark pass and restored after both passes.
 */
#include "install/install_picker_view_model.h"
#include "picker_fixture.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "ui/pickers/install_picker_view.h"
#include "ui/pickers/install_target_tree.h"

#include <QtCore/QDir>
#include <QtGui/QPalette>

namespace mivolk::test {
namespace {

// Pictures of the picker to look at, light and dark (see support/screenshots.h).
class InstallPickerScreenshots : public PickerTest {
protected:
    void SetUp() override
    {
        // An empty folder means no pictures were asked for, so the test is skipped rather than
        // failed, and shoot can rely on m_folder being set.
        m_folder = screenshotFolder();
        if (m_folder.isEmpty()) {
            GTEST_SKIP() << kScreenshotSkipReason;
        }
    }

    // Builds the picker in both appearances, lets `prepare` pick and open things, and saves <name>-light/-dark.png.
    void shoot(const QString &name, const InstallPickerSummary &summary, const QList<InstallTargetOption> &targets,
               const std::function<void(InstallPickerView &)> &prepare)
    {
        // Kept so the light pass uses the palette the run started with, and so the dark palette is
        // put back afterwards instead of reaching later tests.
        const QPalette original = QApplication::palette();
        for (const bool isDark : {false, true}) {
            QApplication::setPalette(isDark ? darkScreenshotPalette() : original);
            // A new view on each pass, so it is built under the current palette and the preparing
            // callback starts from an untouched selection.
            InstallPickerView view(InstallReadyData(summary, targets, {}), {}, m_settings);
            // Fills the background from the palette, so the grabbed image carries the light or
            // dark window colour behind the picker.
            view.setAutoFillBackground(true);
            prepare(view);
            view.show();
            // Layout and deferred updates run from the event queue; grabbing before they drain can
            // capture a view that is not yet laid out.
            processPendingEvents();
            // For example, name "single-file" on the dark pass writes
            // <folder>/single-file-dark.png.
            const QString file = m_folder + "/" + name + (isDark ? "-dark.png" : "-light.png");
            EXPECT_TRUE(view.grab().save(file)) << file.toStdString();
        }
        QApplication::setPalette(original);
    }

    QString m_folder;
};

// Both path fields of the option get the same path, and each call makes a new id. Defaults are
// enabled, no reason and the skill category; the agent and rule cases pass their own values where
// they differ.
InstallTargetOption target(const QString &name, const QString &path, InstallTargetKind kind, bool enabled = true,
                           std::optional<QString> reason = std::nullopt,
                           std::optional<ToolCategory> category = ToolCategory::skill)
{
    return {QUuid::createUuid(), name, path, path, enabled, std::move(reason), category, kind};
}

void selectAll(InstallPickerView &view)
{
    view.viewModel().selectAllEnabled();
}

TEST_F(InstallPickerScreenshots, SingleFileSeveralSkillsAndTargetsThatCannotTakeIt)
{
    // Parent ids: options built below with app or web as the first argument of project, and the
    // child projects that pass app as the second.
    const QUuid app = QUuid::createUuid();
    const QUuid web = QUuid::createUuid();

    InstallPickerSummary agent{
        "Claude Code",  "claude", QStringLiteral("Agent"), "code-reviewer.md", ClassificationConfidence::high, {},
        "code-reviewer"};
    const QList<InstallTargetOption> agentTargets{
        target("Global Intake", "/home/ada/.claude/agents/code-reviewer.md", InstallTargetKind::globalIntake(), true,
               std::nullopt, ToolCategory::agent),
        target("payments-api", "/home/ada/code/payments-api/.claude/agents/code-reviewer.md",
               InstallTargetKind::project(app, std::nullopt), true, std::nullopt, ToolCategory::agent),
        target("marketing-site", "/home/ada/code/marketing-site/.claude/agents/code-reviewer.md",
               InstallTargetKind::project(web, std::nullopt), true, std::nullopt, ToolCategory::agent)};
    shoot("single-file", agent, agentTargets, [](InstallPickerView &view) {
        // Picks a target by its position in the grouped list, so a change in how targets are
        // grouped or ordered changes which row the picture shows selected.
        view.viewModel().toggleTarget(view.viewModel().groupedTargets().at(1).parent.id);
    });

    // Medium confidence with one too-many-files warning, so this picture shows the picker with a
    // warning.
    InstallPickerSummary skills{"Claude Code",
                                "claude",
                                QStringLiteral("Skill"),
                                "skills",
                                ClassificationConfidence::medium,
                                {ClassificationWarning::of(ClassificationWarning::Kind::tooManyFiles)},
                                "skills"};
    // Two of these projects pass app as their parent, which gives the group expanded below rows to
    // show.
    const QList<InstallTargetOption> skillTargets{
        target("Global Intake", "/home/ada/.claude/skills/skills", InstallTargetKind::globalIntake()),
        target("payments-api", "/home/ada/code/payments-api/.claude/skills/skills",
               InstallTargetKind::project(app, std::nullopt)),
        target("payments-api-refunds", "/home/ada/code/payments-api-refunds/.claude/skills/skills",
               InstallTargetKind::project(QUuid::createUuid(), app)),
        target("payments-api-hotfix", "/home/ada/code/payments-api-hotfix/.claude/skills/skills",
               InstallTargetKind::project(QUuid::createUuid(), app)),
        target("marketing-site", "/home/ada/code/marketing-site/.claude/skills/skills",
               InstallTargetKind::project(web, std::nullopt))};
    shoot("collection", skills, skillTargets, [](InstallPickerView &view) {
        selectAll(view);
        // Expanded after selecting, so the picture shows the child rows along with the selection.
        view.targetTree()->setGroupExpanded(view.viewModel().groupedTargets().at(1).id, true);
    });

    InstallPickerSummary rule{"Antigravity",
                              "antigravity",
                              QStringLiteral("Rule"),
                              "team-conventions.md",
                              ClassificationConfidence::low,
                              {ClassificationWarning::of(ClassificationWarning::Kind::ambiguousMarkdown)},
                              "team-conventions"};
    // Three of the four options are disabled, each with its own reason. The long project name and
    // path make one row much wider than the rest.
    const QList<InstallTargetOption> ruleTargets{
        target("Global Intake", "/", InstallTargetKind::globalIntake(), false,
               QStringLiteral("No global path for Rule")),
        target("a-project-with-a-rather-long-name-that-keeps-going",
               "/home/ada/code/clients/acme/a-project-with-a-rather-long-name-that-keeps-going/.gemini/rules/"
               "team-conventions.md",
               InstallTargetKind::project(app, std::nullopt)),
        target("acme-old-branch", "/home/ada/code/clients/acme/acme-old-branch/.gemini/rules/team-conventions.md",
               InstallTargetKind::project(QUuid::createUuid(), app), false, QStringLiteral("Path outside project")),
        target("archived", "/home/ada/code/archived/.gemini/rules/team-conventions.md",
               InstallTargetKind::project(QUuid::createUuid(), app), false, QStringLiteral("Category not supported"))};
    shoot("conflict", rule, ruleTargets, [](InstallPickerView &view) {
        selectAll(view);
        view.targetTree()->setGroupExpanded(view.viewModel().groupedTargets().at(1).id, true);
    });
}

} // namespace
} // namespace mivolk::test
