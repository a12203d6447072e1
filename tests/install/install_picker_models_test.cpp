/*
 * Checks the install picker's value types: how a pickable target derives its shown install path
 * from an option's path and category, when a wrapped target may be selected, how conflict, result
 * and summary values compare, and how a summary is built from a classification and a source
 * address. Every option comes from the local helper. Each gets a fresh random id, the same name
 * and root, and the global-intake kind, so only path, category, enabled flag and reason vary
 * between cases.
 */
#include "install/install_picker_models.h"

#include <gtest/gtest.h>

namespace mivolk {
namespace {

// Only the arguments vary between options; the id is a new QUuid on every call, so no two options
// built here share an id.
InstallTargetOption option(const QString &path, std::optional<ToolCategory> category, bool enabled = true,
                           std::optional<QString> reason = std::nullopt)
{
    return {QUuid::createUuid(),
            QStringLiteral("App"),
            QStringLiteral("/p"),
            path,
            enabled,
            std::move(reason),
            category,
            InstallTargetKind::globalIntake()};
}

TEST(InstallPickerModelsTest, DisplayInstallPath)
{
    // The expected values are the spec. Files such as review.md and notes.md show their containing
    // folder, with or without a category. The skill entries, whether dotted, slash-ended or marked
    // command, and the rule file show their own path minus any trailing slash. The substring case
    // expects /p/agentsmith, the plain parent of notes.md.
    const struct {
        const char *label;
        QString path;
        std::optional<ToolCategory> category;
        QString shown;
    } cases[] = {
        {"command file", "/p/.claude/commands/review.md", ToolCategory::command, "/p/.claude/commands"},
        {"agent file without category", "/p/agents/reviewer.md", std::nullopt, "/p/agents"},
        {"skill folder", "/p/.claude/skills/pdf", ToolCategory::command, "/p/.claude/skills/pdf"},
        {"folder with a trailing slash", "/p/.claude/skills/pdf/", ToolCategory::skill, "/p/.claude/skills/pdf"},
        {"rule file", "/p/.cursor/rules/style.mdc", ToolCategory::rule, "/p/.cursor/rules/style.mdc"},
        {"substring test", "/p/agentsmith/notes.md", ToolCategory::workflow, "/p/agentsmith"},
        {"folder with a dot", "/p/skills/my.skill", ToolCategory::skill, "/p/skills/my.skill"},
    };
    for (const auto &c : cases) {
        // All cases share one EXPECT, so the trace label is what names the failing case.
        SCOPED_TRACE(c.label);
        // The state is fixed to unselected so that only path and category change the outcome.
        EXPECT_EQ(PickableTarget(option(c.path, c.category), TargetSelectionState::unselected()).displayInstallPath(),
                  c.shown);
    }
}

TEST(InstallPickerModelsTest, SelectionAndEquality)
{
    const InstallTargetOption disabledOption = option("/p/x", ToolCategory::skill, false);
    // The disabled reason travels in the wrapped state, not in the option, and the test expects it
    // back unchanged.
    const PickableTarget disabled(disabledOption, TargetSelectionState::disabled(QStringLiteral("unavailable")));
    EXPECT_EQ(disabled.id, disabledOption.id);
    EXPECT_EQ(disabled.selectionState, TargetSelectionState::disabled("unavailable"));
    EXPECT_FALSE(disabled.canSelect());
    // An option built with enabled false stays unselectable even when wrapped as unselected, so
    // canSelect depends on the option as well as on the state.
    EXPECT_FALSE(PickableTarget(disabledOption, TargetSelectionState::unselected()).canSelect());

    const InstallTargetOption enabled = option("/p/y", ToolCategory::skill);
    EXPECT_TRUE(PickableTarget(enabled, TargetSelectionState::available()).canSelect());
    // Targets that differ only in selection state compare unequal, and two disabled states with
    // different reasons compare unequal too.
    EXPECT_NE(PickableTarget(enabled, TargetSelectionState::unselected()),
              PickableTarget(enabled, TargetSelectionState::selected()));
    EXPECT_NE(TargetSelectionState::disabled("a"), TargetSelectionState::disabled("b"));

    const TargetConflictInfo conflict{QUuid::createUuid(), enabled, QStringLiteral("/p/y"), ConflictDecision::skip};
    // with returns a copy carrying the new decision; the checks below expect id, option and path
    // to carry over, and the copy to differ from the original.
    const TargetConflictInfo replaced = conflict.with(ConflictDecision::replace);
    EXPECT_EQ(replaced.id, conflict.id);
    EXPECT_EQ(replaced.targetOption, conflict.targetOption);
    EXPECT_EQ(replaced.existingPath, conflict.existingPath);
    EXPECT_EQ(replaced.decision, ConflictDecision::replace);
    EXPECT_NE(replaced, conflict);

    // Confirmed results compare by both targets and install name, and cancelled and
    // no-targets-available are distinct outcomes.
    EXPECT_EQ(InstallPickerResult::confirmed({enabled}, "pdf"), InstallPickerResult::confirmed({enabled}, "pdf"));
    EXPECT_NE(InstallPickerResult::confirmed({enabled}, "pdf"), InstallPickerResult::confirmed({enabled}, "pdf2"));
    EXPECT_NE(InstallPickerResult::cancelled(), InstallPickerResult::noTargetsAvailable());
}

TEST(InstallPickerModelsTest, SummaryFromAClassification)
{
    // A medium-confidence skill classification with one warning, so the summary is expected to
    // pass confidence and warnings straight through.
    const ClassificationResult classification{
        ToolCategory::skill,
        QStringLiteral("pdf"),
        ClassificationConfidence::medium,
        {ClassificationWarning::providerSpecificHeuristic(QStringLiteral("single child component"))}};
    const InstallPickerSummary summary =
        InstallPickerSummary::from(classification, QStringLiteral("claude"), QStringLiteral("Claude Code"),
                                   QUrl(QStringLiteral("https://github.com/o/r/tree/main/skills/pdf/")));
    // The category shows as the word Skill, and both pdf values appear: one is the name, the other
    // summarises the address, whose trailing slash does not produce an empty segment.
    EXPECT_EQ(summary, (InstallPickerSummary{"Claude Code", "claude", QStringLiteral("Skill"), "pdf",
                                             ClassificationConfidence::medium, classification.warnings, "pdf"}));
    InstallPickerSummary renamed = summary;
    renamed.installName = QStringLiteral("pdf2");
    EXPECT_NE(renamed, summary);

    // An ambiguous classification gives no category display, and the source summary is the
    // percent-decoded last segment: a%20b.md becomes 'a b.md'.
    const ClassificationResult none = ClassificationResult::ambiguous(QStringLiteral("x"), {});
    EXPECT_EQ(InstallPickerSummary::from(none, "claude", "Claude Code", QUrl("https://example.com/a%20b.md"))
                  .sourceURLSummary,
              "a b.md");
    EXPECT_FALSE(InstallPickerSummary::from(none, "claude", "Claude Code", QUrl("https://example.com/"))
                     .categoryDisplay.has_value());

    const InstallCommand command{"claude", std::nullopt, QUrl("https://github.com/o/r/tree/main/skills/pdf")};
    const InstallReadyData first(summary, {}, command);
    const InstallReadyData second(summary, {}, command);
    // Each InstallReadyData draws its own id on construction, so two built from identical inputs
    // still differ while keeping the same command.
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.command, command);
}

} // namespace
} // namespace mivolk
