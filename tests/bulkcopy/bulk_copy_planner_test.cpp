/*
 * Checks that BulkCopyPlanner::createPlan keeps the source components whose category and provider
 * are both selected and that a project rule can place, in source order. Components of a selected
 * category and provider that no rule can place go to the skipped list instead. The target is
 * copied into the plan unchanged. A table of selections runs against one fixed source list, and a
 * last check shows the target does not change which items are chosen.
 */
#include "bulkcopy/bulk_copy_planner.h"

#include "bulk_copy_test_support.h"

#include <gtest/gtest.h>

using namespace mivolk;
using test::component;

namespace {

// Reduces components to their names in list order, so the expectations check order as well as
// membership.
QStringList names(const QList<ProjectComponent> &components)
{
    QStringList result;
    for (const ProjectComponent &c : components) {
        result.append(c.name);
    }
    return result;
}

const QSet<ToolCategory> kEveryCategory(kAllToolCategories.begin(), kAllToolCategories.end());
// Holds every provider the source uses, including the capitalised "Claude", which the planner
// matches only against that exact string.
const QSet<QString> kEveryProvider = {"claude", "antigravity", "codex", "cursor", "opencode", "hermes", "Claude"};

} // namespace

TEST(BulkCopyPlannerTest, KeepsTheSelectedComponentsTheirRulesCanPlaceInSourceOrder)
{
    const QList<ProjectComponent> source = {
        component("a-skill", ToolCategory::skill, "/s/.claude/skills/a-skill/SKILL.md"),
        component("b-agent", ToolCategory::agent, "/s/.claude/agents/b-agent.md"),
        component("c-hermes", ToolCategory::skill, "/s/.hermes/skills/c/SKILL.md", "hermes"), // no project rules
        component("d-codex", ToolCategory::rule, "/s/.codex/rules/d.md", "codex"),
        component("e-upper", ToolCategory::skill, "/s/x/SKILL.md", "Claude"), // membership is exact
        component("f-workflow", ToolCategory::workflow, "/s/.cursor/workflows/f.md", "cursor"),
    };
    const Project target = test::projectValue("/p/target", "Target");

    struct Case {
        const char *what;
        QSet<ToolCategory> categories;
        QSet<QString> providers;
        QStringList items, skipped;
    };
    // In the default-five case, c-hermes is neither kept nor skipped because hermes is unselected,
    // and e-upper drops out because "Claude" is not "claude". In the rule-only case, d-codex is a
    // codex rule, so claude alone yields nothing.
    const Case cases[] = {
        {"everything selected",
         kEveryCategory,
         kEveryProvider,
         {"a-skill", "b-agent", "d-codex", "e-upper", "f-workflow"},
         {"c-hermes"}},
        {"the default five providers",
         kEveryCategory,
         {"claude", "antigravity", "codex", "cursor", "opencode"},
         {"a-skill", "b-agent", "d-codex", "f-workflow"},
         {}},
        {"skills only", {ToolCategory::skill}, kEveryProvider, {"a-skill", "e-upper"}, {"c-hermes"}},
        {"a selected category of an unselected provider", {ToolCategory::rule}, {"claude"}, {}, {}},
        {"no provider", kEveryCategory, {}, {}, {}},
        {"no category", {}, kEveryProvider, {}, {}},
    };
    const BulkCopyPlanner planner;
    for (const Case &c : cases) {
        const BulkCopyPlan plan = planner.createPlan(source, target, c.categories, c.providers);
        EXPECT_EQ(names(plan.itemsToCopy), c.items) << c.what;
        EXPECT_EQ(names(plan.skippedForUnsupportedCategory), c.skipped) << c.what;
        // The count must agree with the list, including zero when the list is empty.
        EXPECT_EQ(plan.skippedCount(), c.skipped.size()) << c.what;
        EXPECT_EQ(plan.targetProject, target) << c.what;
    }

    // The target plays no part in the choice.
    const Project other = test::projectValue("/p/other", "Other");
    const BulkCopyPlan forOther = planner.createPlan(source, other, kEveryCategory, kEveryProvider);
    // Same source and selection with a different target gives the same items in the same order.
    EXPECT_EQ(forOther.itemsToCopy, planner.createPlan(source, target, kEveryCategory, kEveryProvider).itemsToCopy);
    EXPECT_EQ(forOther.targetProject, other);
}
