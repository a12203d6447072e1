/*
 * Checks three parts of the tool model. Category names must parse exactly, and each category shows
 * a capitalised display name. An item's invocation is its category's prefix joined to its name. A
 * provider's configuration must survive a JSON round trip, and parsing must reject malformed
 * category paths and a missing or mistyped enabled flag.
 */
#include "config/tool_model.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

using namespace mivolk;

TEST(ToolModel, CategoriesParseExactlyAndShowCapitalised)
{
    EXPECT_EQ(toolCategoryFromString(QStringLiteral("workflow")), ToolCategory::workflow);
    // Parsing is exact: a capitalised name, a plural and the empty string all give no value rather
    // than a near match.
    for (const char *bad : {"Skill", "skills", ""}) {
        EXPECT_FALSE(toolCategoryFromString(QString::fromUtf8(bad)).has_value()) << bad;
    }
    EXPECT_EQ(displayName(ToolCategory::rule), QStringLiteral("Rule"));
}

TEST(ToolModel, InvocationPassesTheNameThroughUnchanged)
{
    // Each item gets a fresh id and empty remaining fields, so only the category and the name vary
    // between the checks below.
    const auto invoke = [](ToolCategory category, const char *name) {
        return InvocationRule::invoke(ToolItem{QUuid::createUuid(), QString::fromUtf8(name), category, {}, {}, {}, {}});
    };
    // An agent takes "@" and the other categories "/". The name is neither trimmed nor escaped, so
    // "/x" becomes "//x" and a space stays inside.
    EXPECT_EQ(invoke(ToolCategory::agent, "review"), QStringLiteral("@review"));
    EXPECT_EQ(invoke(ToolCategory::rule, "review"), QStringLiteral("/review"));
    EXPECT_EQ(invoke(ToolCategory::command, "/x"), QStringLiteral("//x"));
    EXPECT_EQ(invoke(ToolCategory::skill, "two words"), QStringLiteral("/two words"));
}

TEST(ToolModel, ProviderConfigJsonRoundTripsAndRejectsMalformedPaths)
{
    ProviderConfig config{QStringLiteral("claude"),
                          QStringLiteral("Claude"),
                          true,
                          {{ToolCategory::skill, {QStringLiteral("/h/.claude/skills"), QStringLiteral("/x")}}}};
    EXPECT_EQ(ProviderConfig::fromJson(config.toJson()), config);

    // The order of the paths within a category counts toward equality, not only which paths are
    // present.
    ProviderConfig swapped = config;
    swapped.categoryPaths[ToolCategory::skill] = {QStringLiteral("/x"), QStringLiteral("/h/.claude/skills")};
    EXPECT_NE(swapped, config);

    const ProviderConfig empty{QStringLiteral("e"), QStringLiteral("E"), false, {}};
    EXPECT_EQ(ProviderConfig::fromJson(empty.toJson()), empty);
    // An empty path map still writes "categoryPaths" as an empty array.
    EXPECT_TRUE(empty.toJson().value(QStringLiteral("categoryPaths")).toArray().isEmpty());

    // In turn: a category left without its paths at the end of the list, the unknown category
    // "skills", an enabled flag given as a string, and no enabled flag at all.
    const char *bad[] = {
        R"({"id":"a","name":"A","isEnabled":true,"categoryPaths":["skill",["/p"],"agent"]})",
        R"({"id":"a","name":"A","isEnabled":true,"categoryPaths":["skills",["/p"]]})",
        R"({"id":"a","name":"A","isEnabled":"yes","categoryPaths":[]})",
        R"({"id":"a","name":"A","categoryPaths":[]})",
    };
    for (const char *json : bad) {
        EXPECT_FALSE(ProviderConfig::fromJson(QJsonDocument::fromJson(json).object()).has_value()) << json;
    }
    // An unknown key such as "extra" is tolerated. A repeated category keeps its last paths, so
    // "rule" given "/1" then "/2" ends with only "/2".
    const auto twice = ProviderConfig::fromJson(
        QJsonDocument::fromJson(
            R"({"id":"a","name":"A","isEnabled":true,"extra":1,"categoryPaths":["rule",["/1"],"rule",["/2"]]})")
            .object());
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->paths(ToolCategory::rule), QStringList{QStringLiteral("/2")});
}
