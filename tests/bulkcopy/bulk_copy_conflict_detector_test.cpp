/*
 * Checks which components already in a target project a bulk copy would land on, by comparing
 * where each planned item would be written with the paths a scan of the target reports.
 * targetComponents() gives one fixed scan of /p/t, and planOf() wraps planned items in a plan for
 * that project. The first test runs each case alone and expects either one new item or one
 * conflict naming the target component at its destination; the second checks plan order, shared
 * destinations and empty inputs. Matching goes by category, provider and on-disk folder or file
 * name, not by front-matter name.
 */
#include "bulkcopy/bulk_copy_conflict_detector.h"

#include "bulk_copy_test_support.h"

#include <gtest/gtest.h>

using namespace mivolk;
using test::component;

namespace {

// The same visible word in two Unicode forms; the detector does not treat them as one name, since
// the decomposed case expects no conflict.
const QString kPrecomposed = QStringLiteral("caf\u00e9");
const QString kDecomposed = QStringLiteral("cafe\u0301");

// What a scan of /p/t finds: paths as the scanner gives them (a skill by its entry file).
QList<ProjectComponent> targetComponents()
{
    // Two skills share the front-matter name Shared in folders x and y, the y one with a lowercase
    // entry file, and helper exists both as a codex TOML agent and as a claude markdown agent, so
    // each case can match at most one of them.
    return {
        component("Review", ToolCategory::skill, "/p/t/.claude/skills/review/SKILL.md"),
        component("Deploy", ToolCategory::skill, "/p/t/.claude/skills/deploy/SKILL.md"),
        component("Shared", ToolCategory::skill, "/p/t/.claude/skills/x/SKILL.md"),
        component("Shared", ToolCategory::skill, "/p/t/.claude/skills/y/skill.md"),
        component("helper", ToolCategory::agent, "/p/t/.codex/agents/helper.toml", "codex"),
        component("helper", ToolCategory::agent, "/p/t/.claude/agents/helper.md"),
        component("style", ToolCategory::rule, "/p/t/.claude/rules/style.md"),
        component("gem", ToolCategory::skill, "/p/t/.agents/skills/gem/SKILL.md", "antigravity"),
        component(kPrecomposed, ToolCategory::skill, "/p/t/.claude/skills/" + kPrecomposed + "/SKILL.md"),
    };
}

BulkCopyPlan planOf(const QList<ProjectComponent> &items)
{
    // Every plan targets /p/t, the root the scanned paths sit under, so each destination can be
    // compared with them.
    return BulkCopyPlan{test::projectValue("/p/t", "Target"), items, {}};
}

} // namespace

TEST(BulkCopyConflictDetectorTest, AConflictIsTheTargetComponentWhereTheCopyWouldLand)
{
    struct Case {
        const char *what;
        ProjectComponent item;
        // Otherwise the path the single conflict must report, entry file included.
        const char *existingPath; // nullptr: a new item
    };
    // The first case's source path is the skill folder itself and its name differs in case, yet it
    // lands on review/; the second differs only in folder case and is new.
    const Case cases[] = {
        {"same folder, name in another case", component("review", ToolCategory::skill, "/p/s/.claude/skills/review"),
         "/p/t/.claude/skills/review/SKILL.md"},
        {"folder names the file system tells apart",
         component("Review", ToolCategory::skill, "/p/s/.claude/skills/Review/SKILL.md"), nullptr},
        {"another front-matter name over an existing folder",
         component("Ship", ToolCategory::skill, "/p/s/.claude/skills/deploy/SKILL.md"),
         "/p/t/.claude/skills/deploy/SKILL.md"},
        {"one front-matter name in two folders: the one at the same place",
         component("Shared", ToolCategory::skill, "/p/s/.claude/skills/y/SKILL.md"), "/p/t/.claude/skills/y/skill.md"},
        {"one front-matter name in two folders: a third folder is new",
         component("Shared", ToolCategory::skill, "/p/s/.claude/skills/z/SKILL.md"), nullptr},
        {"a codex agent keeps its markdown name",
         component("helper", ToolCategory::agent, "/p/s/.codex/agents/helper.md", "codex"), nullptr},
        {"a codex agent of the same file name",
         component("helper", ToolCategory::agent, "/p/s/.codex/agents/helper.toml", "codex"),
         "/p/t/.codex/agents/helper.toml"},
        {"same name, another provider",
         component("helper", ToolCategory::agent, "/p/s/.cursor/agents/helper.md", "cursor"), nullptr},
        {"same name, another category", component("helper", ToolCategory::command, "/p/s/.claude/commands/helper.md"),
         nullptr},
        {"an agent file", component("helper", ToolCategory::agent, "/p/s/.claude/agents/helper.md"),
         "/p/t/.claude/agents/helper.md"},
        {"a rule file", component("style", ToolCategory::rule, "/p/s/.claude/rules/style.md"),
         "/p/t/.claude/rules/style.md"},
        {"antigravity writes under its root, not .agents",
         component("gem", ToolCategory::skill, "/p/s/.gemini/skills/gem/SKILL.md", "antigravity"), nullptr},
        {"a decomposed accent is another name on disk",
         component(kDecomposed, ToolCategory::skill, "/p/s/.claude/skills/" + kDecomposed + "/SKILL.md"), nullptr},
        {"the same accented name",
         component(kPrecomposed, ToolCategory::skill, "/p/s/.claude/skills/" + kPrecomposed + "/SKILL.md"),
         "/p/t/.claude/skills/caf\u00e9/SKILL.md"},
        {"a provider id in capitals names the same rules, so the same place",
         component("review", ToolCategory::skill, "/p/s/.claude/skills/review/SKILL.md", "Claude"),
         "/p/t/.claude/skills/review/SKILL.md"},
    };
    // One detector serves every case, so each report depends only on the plan and target passed.
    const BulkCopyConflictDetector detector;
    const QList<ProjectComponent> target = targetComponents();
    for (const Case &c : cases) {
        // Each case is planned alone, so no planned item can affect another's result.
        const ConflictReport report = detector.detectConflicts(planOf({c.item}), target);
        if (!c.existingPath) {
            EXPECT_EQ(report.newItems, QList<ProjectComponent>{c.item}) << c.what;
            EXPECT_TRUE(report.conflicts.isEmpty()) << c.what;
            EXPECT_FALSE(report.hasConflicts()) << c.what;
            continue;
        }
        EXPECT_TRUE(report.newItems.isEmpty()) << c.what;
        ASSERT_EQ(report.conflicts.size(), 1) << c.what;
        EXPECT_EQ(report.conflicts[0].source, c.item) << c.what;
        EXPECT_EQ(report.conflicts[0].existingTarget.path, QString::fromUtf8(c.existingPath)) << c.what;
    }
}

TEST(BulkCopyConflictDetectorTest, KeepsPlanOrderAndComparesNoPlannedItemWithAnother)
{
    const auto review = component("review", ToolCategory::skill, "/p/s/.claude/skills/review/SKILL.md");
    const auto reviewAgain = component("review", ToolCategory::skill, "/p/other/.claude/skills/review/SKILL.md");
    const auto fresh = component("fresh", ToolCategory::skill, "/p/s/.claude/skills/fresh/SKILL.md");
    const auto ship = component("Ship", ToolCategory::skill, "/p/s/.claude/skills/deploy/SKILL.md");
    const auto lint = component("lint", ToolCategory::command, "/p/s/.claude/commands/lint.md");
    const BulkCopyConflictDetector detector;

    const ConflictReport report =
        detector.detectConflicts(planOf({fresh, ship, review, lint, reviewAgain}), targetComponents());
    // Each list keeps plan order: fresh and lint are new, and ship, review and reviewAgain
    // conflict in the order planned.
    EXPECT_EQ(report.newItems, (QList<ProjectComponent>{fresh, lint}));
    ASSERT_EQ(report.conflicts.size(), 3);
    EXPECT_EQ(report.conflicts[0].source, ship);
    EXPECT_EQ(report.conflicts[1].source, review);
    EXPECT_EQ(report.conflicts[2].source, reviewAgain);
    // review and reviewAgain come from different sources but land on the same folder; both are
    // reported against one target component, not against each other.
    EXPECT_EQ(report.conflicts[1].existingTarget, report.conflicts[2].existingTarget);

    // Of two target components at one place, the later one is reported.
    const auto later = component("Reviewer", ToolCategory::skill, "/p/t/.claude/skills/review/SKILL.md");
    // Appending later gives two target components at review/; the conflict names the appended one.
    const ConflictReport twice = detector.detectConflicts(planOf({review}), targetComponents() << later);
    ASSERT_EQ(twice.conflicts.size(), 1);
    EXPECT_EQ(twice.conflicts[0].existingTarget, later);

    // With no target components every planned item is new, in plan order.
    EXPECT_EQ(detector.detectConflicts(planOf({review, fresh}), {}).newItems, (QList<ProjectComponent>{review, fresh}));
    // An empty plan gives an empty report.
    const ConflictReport empty = detector.detectConflicts(planOf({}), targetComponents());
    EXPECT_TRUE(empty.newItems.isEmpty());
    EXPECT_TRUE(empty.conflicts.isEmpty());
}
