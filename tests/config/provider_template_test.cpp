/*
 * Checks how a provider template and a display name become per-category tool folders, how
 * makeProviderConfig builds a provider from a template, and that template labels parse only in
 * their exact form. Each folder is the home path plus a dot, the name lowercased with plain spaces
 * dropped, and a category subfolder. The empty template gives no folders.
 */
#include "config/provider_template.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace mivolk;

TEST(ProviderTemplate, FoldersFollowTheNameAndCategoriesTheTemplate)
{
    const QString home = QStringLiteral("/home/u");
    // Worked example: "My Agent" lowercases and loses its space, so each path becomes
    // /home/u/.myagent/ plus the category's folder; this template gives five categories.
    const auto cursor = templateCategoryPaths(ProviderTemplate::cursor, QStringLiteral("My Agent"), home);
    EXPECT_EQ(cursor.size(), 5);
    EXPECT_EQ(cursor.value(ToolCategory::skill), QStringList{QStringLiteral("/home/u/.myagent/skills")});
    EXPECT_EQ(cursor.value(ToolCategory::rule), QStringList{QStringLiteral("/home/u/.myagent/rules")});

    const auto claude = templateCategoryPaths(ProviderTemplate::claudeCode, QStringLiteral("Team-Tools"), home);
    // The list is compared in order, so exactly these four categories must come back in this
    // sequence, with no rule category.
    EXPECT_EQ(claude.keys(), QList<ToolCategory>({ToolCategory::skill, ToolCategory::agent, ToolCategory::command,
                                                  ToolCategory::workflow}));
    EXPECT_EQ(claude.value(ToolCategory::workflow), QStringList{QStringLiteral("/home/u/.team-tools/workflows")});
    // Only plain spaces go; other characters stay.
    EXPECT_EQ(
        templateCategoryPaths(ProviderTemplate::codex, QStringLiteral("Ünï\tCode"), home).value(ToolCategory::agent),
        QStringList{QStringLiteral("/home/u/.ünï\tcode/agents")});

    // The empty template gives no folders, whatever the name.
    EXPECT_TRUE(templateCategoryPaths(ProviderTemplate::empty, QStringLiteral("Any"), home).isEmpty());
}

TEST(ProviderTemplate, NewProvidersAreDisabledWithFreshUpperCaseIds)
{
    const ProviderConfig a =
        makeProviderConfig(ProviderTemplate::openCode, QStringLiteral("Mine"), QStringLiteral("/h"));
    const ProviderConfig b =
        makeProviderConfig(ProviderTemplate::openCode, QStringLiteral("Mine"), QStringLiteral("/h"));
    // Matches only uppercase hex in the 8-4-4-4-12 layout, so a lowercase id fails.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(uuid.match(a.id).hasMatch()) << qPrintable(a.id);
    // Two calls with the same inputs differ only in their ids; the folder maps are equal, so the
    // id is the only part that changes between calls.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.categoryPaths, b.categoryPaths);
    EXPECT_EQ(a.name, QStringLiteral("Mine"));
    EXPECT_FALSE(a.isEnabled);
    EXPECT_TRUE(
        makeProviderConfig(ProviderTemplate::empty, QStringLiteral("E"), QStringLiteral("/h")).categoryPaths.isEmpty());
}

TEST(ProviderTemplate, LabelsParseExactly)
{
    EXPECT_EQ(providerTemplateFromString(QStringLiteral("Claude Code")), ProviderTemplate::claudeCode);
    EXPECT_EQ(providerTemplateFromString(QStringLiteral("Empty")), ProviderTemplate::empty);
    // The label must match exactly: neither the lowercase spelling nor the camel-case enum name is
    // accepted.
    EXPECT_FALSE(providerTemplateFromString(QStringLiteral("claude code")).has_value());
    EXPECT_FALSE(providerTemplateFromString(QStringLiteral("claudeCode")).has_value());
}
