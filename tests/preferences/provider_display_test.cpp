/*
 * Covers the preferences display helpers, the add-provider sheet model and the path validation
 * cache. The helper tests cover provider sorting and hiding, home-folder abbreviation, the
 * category split and suggestion chips. provider(...) and TempHome come from the shared fixture.
 * TempHome gives a temporary home folder, so the sheet's preview paths and the cache's disk checks
 * run against real folders. The ids helper reduces provider lists to their ids so that order can
 * be compared directly.
 */
#include "preferences/add_provider_sheet_model.h"
#include "preferences/path_validation_cache.h"
#include "preferences/provider_display.h"
#include "support/providers_tab_fixture.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

namespace mivolk::test {
namespace {

// Compares by id because the sort and filter tests only care about order and membership.
QStringList ids(const QList<ProviderConfig> &providers)
{
    QStringList out;
    for (const ProviderConfig &provider : providers) {
        out.append(provider.id);
    }
    return out;
}

TEST(ProviderDisplay, EnabledFirstKeepsEachGroupInListOrderAndHidesGeminiOnly)
{
    struct Case {
        QList<ProviderConfig> input;
        QStringList sorted;
    };
    // Enabled providers move ahead of disabled ones and each group keeps its input order: B off,
    // A, D off, C sorts to A, C, B, D. Equal names do not reorder anything.
    const Case cases[] = {
        {{}, {}},
        {{provider("a"), provider("b")}, {"a", "b"}},
        {{provider("a", {}, false), provider("b", {}, false)}, {"a", "b"}},
        {{provider("B", {}, false), provider("A"), provider("D", {}, false), provider("C")}, {"A", "C", "B", "D"}},
        // Same names stay, in their order.
        {{provider("x", {}, true, "Same"), provider("y", {}, false), provider("z", {}, true, "Same")}, {"x", "z", "y"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ids(sortProvidersEnabledFirst(c.input)), c.sorted);
    }

    // "Gemini" and "gemini" are hidden by id without regard to case, while "g2" named GEMINI
    // stays. The result is also enabled-first: claude and Hermes2 come before the disabled hermes.
    const QList<ProviderConfig> listed{provider("Gemini", {}, false), provider("claude"),
                                       provider("g2", {}, true, "GEMINI"), provider("hermes", {}, false),
                                       provider("Hermes2", {}, true, "hermes")};
    EXPECT_EQ(ids(displayableProviders(listed)), QStringList({"claude", "Hermes2", "hermes"}));
    EXPECT_TRUE(displayableProviders({provider("gemini")}).isEmpty());
    // Coming soon goes by the id alone.
    EXPECT_TRUE(isComingSoon(provider("HeRmEs")));
    // The name "hermes" does not count; only an id that matches "hermes" in any case marks a
    // provider coming soon.
    EXPECT_FALSE(isComingSoon(provider("other", {}, true, "hermes")));
}

TEST(ProviderDisplay, AbbreviatePathReplacesOnlyAWholeLeadingHomeFolder)
{
    const QString home = QStringLiteral("/home/ada");
    const struct {
        const char *path;
        const char *shown;
    } rows[] = {
        {"", ""},
        {"/home/ada", "~"},
        {"/home/ada/", "~/"},
        {"/home/ada/.claude/skills", "~/.claude/skills"},
        {"/srv/skills", "/srv/skills"},
        {"/home/adam/skills", "/home/adam/skills"},
        {"/x/home/ada/skills", "/x/home/ada/skills"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(abbreviatePath(QString::fromUtf8(row.path), home), QString::fromUtf8(row.shown)) << row.path;
    }
}

TEST(ProviderDisplay, CategoriesWithAndWithoutFoldersAndTheMissingCount)
{
    // rule has one folder, agent an empty list and skill three. populatedCategories lists skill
    // before rule, and emptyCategories also lists command and workflow, which are absent from the
    // map.
    const ProviderConfig mixed = provider(
        "p", {{ToolCategory::rule, {"/r"}}, {ToolCategory::agent, {}}, {ToolCategory::skill, {"/s", "/gone", "/r"}}});
    EXPECT_EQ(populatedCategories(mixed), QList<ToolCategory>({ToolCategory::skill, ToolCategory::rule}));
    EXPECT_EQ(emptyCategories(mixed),
              QList<ToolCategory>({ToolCategory::agent, ToolCategory::command, ToolCategory::workflow}));
    // The browse target is the first empty category, agent; for a provider with no paths at all it
    // is skill.
    EXPECT_EQ(browseTargetCategory(mixed), ToolCategory::agent);
    EXPECT_FALSE(hasNoPaths(mixed));
    EXPECT_TRUE(hasNoPaths(provider("p")));
    EXPECT_TRUE(hasNoPaths(provider("p", {{ToolCategory::skill, {}}})));
    EXPECT_EQ(browseTargetCategory(provider("p")), ToolCategory::skill);

    // A missing folder listed under two categories counts once.
    EXPECT_EQ(invalidPathCount(mixed, {QStringLiteral("/r"), QStringLiteral("/gone"), QStringLiteral("/other")}), 2);
    // The label keeps the plural "Paths" even for a count of 1.
    EXPECT_EQ(invalidPathsText(1), QStringLiteral("1 Invalid Paths"));
    EXPECT_EQ(folderPanelMessage(displayName(ToolCategory::rule)), QStringLiteral("Select folder for Rule"));
}

TEST(ProviderDisplay, SuggestionChipsRunByRawValueAndLeaveOneAtATime)
{
    const QString home = QStringLiteral("/home/ada");
    // The input order is skill, rule, workflow, agent, command, but the chips come out ordered by
    // category name, as the expected labels show.
    ProviderSuggestions suggestions({{ToolCategory::skill, home + "/.claude/skills"},
                                     {ToolCategory::rule, "/opt/home/ada/rules"},
                                     {ToolCategory::workflow, home + "/.claude/workflows"},
                                     {ToolCategory::agent, home + "/.claude/agents"},
                                     {ToolCategory::command, home + "/.claude/commands"}},
                                    home);
    QStringList labels;
    for (const ProviderSuggestions::Chip &chip : suggestions.chips()) {
        labels.append(chip.label);
    }
    // Every occurrence of the home folder reads "~", not only a leading one.
    EXPECT_EQ(labels, QStringList({"Agent: ~/.claude/agents", "Command: ~/.claude/commands", "Rule: /opt~/rules",
                                   "Skill: ~/.claude/skills", "Workflow: ~/.claude/workflows"}));

    // take removes the chip and returns its raw path, so a second take of the same category finds
    // nothing and four chips remain.
    const auto taken = suggestions.take(ToolCategory::rule);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->path, QStringLiteral("/opt/home/ada/rules")); // the path, not the label
    EXPECT_FALSE(suggestions.take(ToolCategory::rule).has_value());
    EXPECT_EQ(suggestions.chips().size(), 4);
}

TEST(AddProviderSheet, PreviewAndAddFollowTheNameAndTemplate)
{
    TempHome home;
    AddProviderSheetModel sheet(home.home());
    const auto preview = [&] {
        QStringList lines;
        for (const AddProviderSheetModel::PreviewItem &item : sheet.previewItems()) {
            lines.append(abbreviatePath(item.path, home.home()));
        }
        return lines;
    };
    // As the sheet opens.
    EXPECT_TRUE(preview().isEmpty());
    EXPECT_TRUE(sheet.showsEmptyProviderNote());
    EXPECT_FALSE(sheet.canAdd());

    // With an empty name the template already previews, under "~/./", and canAdd stays false until
    // a name is set.
    sheet.selectedTemplate = ProviderTemplate::claudeCode;
    EXPECT_EQ(preview(), QStringList({"~/./agents", "~/./commands", "~/./skills", "~/./workflows"}));
    EXPECT_FALSE(sheet.canAdd());

    // "My Tool" becomes the folder ".mytool": the space is dropped and the letters are lowercased.
    sheet.providerName = QStringLiteral("My Tool");
    EXPECT_EQ(preview(),
              QStringList({"~/.mytool/agents", "~/.mytool/commands", "~/.mytool/skills", "~/.mytool/workflows"}));
    sheet.selectedTemplate = ProviderTemplate::cursor;
    EXPECT_EQ(preview().at(2), QStringLiteral("~/.mytool/rules"));
    EXPECT_FALSE(sheet.showsEmptyProviderNote());

    // Only a name that is one folder name can be added: its folders must stay in the home folder.
    const struct {
        const char *name;
        bool canAdd;
    } names[] = {{"  \t\n", false},   {"a/b", false}, {".", false}, {" .. ", false},
                 {" My Tool ", true}, {"...", true},  {"x", true}};
    for (const auto &row : names) {
        sheet.providerName = QString::fromUtf8(row.name);
        EXPECT_EQ(sheet.canAdd(), row.canAdd) << row.name;
        EXPECT_EQ(sheet.makeProvider().has_value(), row.canAdd) << row.name;
    }

    sheet.providerName = QStringLiteral("  My Tool \n");
    sheet.selectedTemplate = ProviderTemplate::codex;
    // The stored name is trimmed and the new provider starts disabled. Its id is 36 characters
    // long, and each makeProvider call gets a fresh id.
    const ProviderConfig made = sheet.makeProvider().value();
    EXPECT_EQ(made.name, QStringLiteral("My Tool"));
    EXPECT_FALSE(made.isEnabled);
    EXPECT_EQ(made.id.size(), 36);
    EXPECT_EQ(made.paths(ToolCategory::skill), QStringList({home.path(QStringLiteral(".mytool/skills"))}));
    EXPECT_NE(sheet.makeProvider()->id, made.id);
}

TEST(PathValidationCache, ChecksTheDiskWithTildeExpandedAndRelativePathsMissing)
{
    TempHome home;
    ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral("here"))));
    // "~/here" is expanded and exists, the bare "here" counts as missing because it is relative,
    // and "~" alone is the home folder itself.
    const QStringList paths{QStringLiteral("~/here"), home.path(QStringLiteral("here")),
                            QStringLiteral("here"),   home.path(QStringLiteral("gone")),
                            QStringLiteral("~/gone"), QStringLiteral("~")};
    const QSet<QString> missing{QStringLiteral("here"), home.path(QStringLiteral("gone")), QStringLiteral("~/gone")};

    PathValidationCache cache(paths);
    EXPECT_EQ(cache.invalidPaths(), missing);

    // refresh checks the disk again, so once "gone" exists both its absolute form and its "~" form
    // become valid.
    ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral("gone"))));
    cache.refresh();
    EXPECT_EQ(cache.invalidPaths(), QSet<QString>{QStringLiteral("here")});
    // updatePaths replaces the whole list and checks it at once, so only the new "/nowhere" is
    // reported.
    cache.updatePaths({QStringLiteral("/nowhere")});
    EXPECT_EQ(cache.invalidPaths(), QSet<QString>{QStringLiteral("/nowhere")});
}

} // namespace
} // namespace mivolk::test
