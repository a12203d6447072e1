/*
 * Tests library name folding and code-point ordering, then how LibraryManagementIndex groups
 * global tools and project components into items keyed by provider, category and normalized name.
 * The index test feeds mixed-case names, accented names, two spellings of a provider and paths
 * that exist or don't. It then checks the order of items, the order of sources within an item,
 * each source's shape, basename and availability, and the computed state. Lookups take an exact
 * key, so a name that hasn't been normalized finds nothing.
 */
#include "projects/library_management_index.h"

#include "projects/library_text.h"

#include "component_test_support.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// The builders give each tool or component a fresh id. component() pairs its component with the
// project's display name, and path() resolves under the temp home.
class LibraryManagementIndexTest : public test::TempHomeTest {
protected:
    ToolItem tool(const char *provider, ToolCategory category, const QString &name, const QString &path)
    {
        return ToolItem{QUuid::createUuid(), name, category, path, QString::fromUtf8(provider), {}, {}};
    }
    std::pair<ProjectComponent, QString> component(const char *provider, ToolCategory category, const QString &name,
                                                   const QString &path, const char *project)
    {
        return {ProjectComponent{QUuid::createUuid(), name, category, path, QString::fromUtf8(provider), {}},
                QString::fromUtf8(project)};
    }
    QString path(const char *relative) const { return m_home.path(QString::fromUtf8(relative)); }
};

// Renders an item's key as provider/category/name, so the whole order can be compared as one
// string list. The provider is kept as stored, in its own case.
QString describe(const LibraryManagementItem &item)
{
    return item.matchKey.providerID + QLatin1Char('/') + toString(item.matchKey.category) + QLatin1Char('/') +
           item.matchKey.normalizedName;
}

} // namespace

TEST(LibraryText, FoldsCaseAndDiacriticsAndOrdersByCodePoint)
{
    // Accents are dropped whether they are precomposed or written as a combining mark, and case is
    // folded. For example, "Ångström" becomes "angstrom", while Hangul passes through unchanged.
    EXPECT_EQ(normalizeLibraryName(QString::fromUtf8("R\u00E9vi\u00E8w")), QStringLiteral("review"));
    EXPECT_EQ(normalizeLibraryName(QStringLiteral("Re\u0301view")), QStringLiteral("review"));
    EXPECT_EQ(normalizeLibraryName(QStringLiteral("\u00C5NGSTR\u00D6M")), QStringLiteral("angstrom"));
    EXPECT_EQ(normalizeLibraryName(QStringLiteral("\uD55C\uAE00")), QStringLiteral("\uD55C\uAE00")); // Hangul kept

    // Ordering is by raw code point with no case folding: 'C' (U+0043) sorts before 'c' (U+0063).
    EXPECT_LT(compareCodePoints(u"Claude", u"claude"), 0);
    EXPECT_LT(compareCodePoints(u"rule", u"skill"), 0);
    // A string sorts before any longer string that begins with it.
    EXPECT_LT(compareCodePoints(u"a", u"ab"), 0);
    // U+FF21 (one UTF-16 unit) comes before U+1F600 (a surrogate pair) by code point, not by UTF-16 unit.
    EXPECT_LT(compareCodePoints(u"\uFF21", u"\U0001F600"), 0);
    // libraryOrderKey brings "e" plus a combining acute and the precomposed "é" to the same key.
    EXPECT_EQ(compareCodePoints(libraryOrderKey(QStringLiteral("e\u0301")), libraryOrderKey(QStringLiteral("\u00E9"))),
              0);
}

TEST_F(LibraryManagementIndexTest, GroupsByKeyAndOrdersItemsAndSources)
{
    ASSERT_TRUE(test::writeFile(path("g/review.md"), "x"));
    ASSERT_TRUE(test::writeFile(path("g/lint/SKILL.md"), "x"));
    // "Review" and "review" both normalize to one skill key, so they become one item with two
    // sources. The two "review" agents differ in the provider's case, "claude" and "Claude", so
    // they stay apart. The "style" rule path ends in "/".
    const QList<ToolItem> global = {
        tool("claude", ToolCategory::skill, QStringLiteral("Review"), path("g/review-skill")),
        tool("claude", ToolCategory::skill, QStringLiteral("review"), path("g/review-skill-2")),
        tool("claude", ToolCategory::agent, QString::fromUtf8("R\u00E9vi\u00E8w"), path("g/review.md")),
        tool("Claude", ToolCategory::agent, QStringLiteral("review"), path("g/other.md")),
        tool("claude", ToolCategory::skill, QStringLiteral("lint"), path("g/lint/SKILL.md")),
        tool("hermes", ToolCategory::command, QStringLiteral("go"), path("h/commands/go.md")),
        tool("hermes", ToolCategory::rule, QStringLiteral("style"), path("h/rules/style/")),
    };
    // Only Beta's lint file is written, so Alpha's sources point at paths that don't exist.
    ASSERT_TRUE(test::writeFile(path("beta/.claude/skills/lint/SKILL.md"), "x"));
    // "LINT" normalizes to "lint" and joins the global claude/skill/lint item. The Alpha rule
    // named lint has another category, so it forms its own item.
    const QList<std::pair<ProjectComponent, QString>> projects = {
        component("claude", ToolCategory::skill, QStringLiteral("LINT"), path("beta/.claude/skills/lint/SKILL.md"),
                  "Beta"),
        component("claude", ToolCategory::skill, QStringLiteral("lint"), path("alpha/.claude/skills/lint/SKILL.md"),
                  "Alpha"),
        component("claude", ToolCategory::rule, QStringLiteral("lint"), path("alpha/.claude/rules/lint"), "Alpha"),
        component("claude", ToolCategory::skill, QStringLiteral("lint"), path("alpha/a-first/SKILL.md"), "Alpha"),
    };
    // Built once from both lists, so each key yields exactly one item, whichever list its sources
    // came from.
    const LibraryManagementIndex index(global, projects);
    const auto items = index.allItems();

    QStringList order;
    for (const auto &item : items) {
        order.append(describe(item));
    }
    // The order puts "Claude" before "claude" by code point. Within a provider it runs by category
    // name and then by name: agent, rule, skill, and command before rule.
    EXPECT_EQ(order, (QStringList{"Claude/agent/review", "claude/agent/review", "claude/rule/lint", "claude/skill/lint",
                                  "claude/skill/review", "hermes/command/go", "hermes/rule/style"}));

    const auto lint = index.item({QStringLiteral("claude"), ToolCategory::skill, QStringLiteral("lint")});
    ASSERT_TRUE(lint.has_value());
    // The expected list puts the global source first (it has an empty project name), then projects
    // by name, Alpha before Beta. section(u'/', -3) keeps the last three path segments for the
    // comparison.
    QStringList sources;
    for (const auto &source : lint->sources) {
        sources.append(source.projectDisplayName + QLatin1Char(':') + source.sourcePath.section(u'/', -3));
    }
    // Within a project by path: "alpha/.claude/..." before "alpha/a-first/..." ('.' < 'a').
    EXPECT_EQ(sources, (QStringList{":g/lint/SKILL.md", "Alpha:skills/lint/SKILL.md", "Alpha:alpha/a-first/SKILL.md",
                                    "Beta:skills/lint/SKILL.md"}));
    // The global lint source is a skill's SKILL.md, so its shape is folder and its basename is the
    // folder's name, not the file's.
    EXPECT_EQ(lint->sources.at(0).sourceBasename, QStringLiteral("lint"));
    EXPECT_EQ(lint->sources.at(0).sourceShape, ComponentSourceShape::folder);
    // Alpha's a-first path was never written, so it is missing. Beta's was written, so it is
    // available.
    EXPECT_EQ(lint->sources.at(2).availability, LibraryManagementSourceAvailability::missing);
    EXPECT_EQ(lint->sources.at(3).availability, LibraryManagementSourceAvailability::available);
    // The state is combined because an available global source and an available project source
    // (Beta) share the item.
    EXPECT_EQ(lint->computedState(), LibraryManagementItemState::combined);

    const auto review = index.item({QStringLiteral("claude"), ToolCategory::skill, QStringLiteral("review")});
    ASSERT_TRUE(review.has_value());
    ASSERT_EQ(review->sources.size(), 2);
    EXPECT_EQ(review->sources.at(0).sourcePath, path("g/review-skill")); // global sources keep their given order
    // Neither review-skill path exists on disk, so no source is available and the item counts as
    // empty.
    EXPECT_EQ(review->computedState(), LibraryManagementItemState::empty);

    const auto hermes = index.item({QStringLiteral("hermes"), ToolCategory::command, QStringLiteral("go")});
    ASSERT_TRUE(hermes.has_value());
    // A command file is shaped as a file, and its basename keeps the ".md" extension.
    EXPECT_EQ(hermes->sources.at(0).sourceShape, ComponentSourceShape::file);
    EXPECT_EQ(hermes->sources.at(0).sourceBasename, QStringLiteral("go.md"));
    const auto style = index.item({QStringLiteral("hermes"), ToolCategory::rule, QStringLiteral("style")});
    ASSERT_TRUE(style.has_value());
    // A rule path may be either a file or a folder, so its shape is left as fileOrFolder.
    EXPECT_EQ(style->sources.at(0).sourceShape, ComponentSourceShape::fileOrFolder);
    EXPECT_EQ(style->sources.at(0).sourceBasename, QStringLiteral("style")); // a trailing "/" is no name

    // The key's name must already be normalized: "Lint" finds nothing, though "lint" exists.
    EXPECT_FALSE(index.item({QStringLiteral("claude"), ToolCategory::skill, QStringLiteral("Lint")}).has_value());
    // Empty inputs give an index with no items at all.
    EXPECT_TRUE(LibraryManagementIndex({}, {}).allItems().isEmpty());
}
