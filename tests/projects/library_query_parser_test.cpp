/*
 * Checks GlobalLibraryQueryParser::parse on table-driven inputs. A text whose first word is "lib",
 * in any letter case, yields a query: a category word right after it is lifted into the category,
 * and the remaining words become the search text joined by single spaces. Any other text yields no
 * value.
 */
#include "projects/library_query_parser.h"

#include "component_test_support.h"

#include <gtest/gtest.h>

using namespace mivolk;

TEST(GlobalLibraryQueryParser, SplitsCategoryAndSearchText)
{
    struct Case {
        const char *query;
        const char *searchText;
        std::optional<ToolCategory> category;
    };
    // Singular and plural category words both count ("skills", "command", "WORKFLOWS"), but "rule"
    // and "rules" are not lifted here, so they stay in the search text. Tabs, newlines and
    // repeated spaces all collapse to one space, as in "LIB   Agents  code    review" giving "code
    // review".
    const Case cases[] = {
        {"lib", "", std::nullopt},
        {"  \tlib \n", "", std::nullopt},
        {"lib skills", "", ToolCategory::skill},
        {"LIB   Agents  code    review", "code review", ToolCategory::agent},
        {"Lib command deploy", "deploy", ToolCategory::command},
        {"lib WORKFLOWS", "", ToolCategory::workflow},
        {"lib rule foo", "rule foo", std::nullopt},
        {"lib rules", "rules", std::nullopt},
        {"lib    My   Skill", "My Skill", std::nullopt},
        {"lib\tskill\nlint", "lint", ToolCategory::skill},
        {"lib\u00A0x", "x", std::nullopt}, // no-break space separates words too
    };
    for (const Case &c : cases) {
        const auto parsed = GlobalLibraryQueryParser::parse(QString::fromUtf8(c.query));
        ASSERT_TRUE(parsed.has_value()) << c.query;
        EXPECT_EQ(*parsed, (GlobalLibraryQuery{QString::fromUtf8(c.searchText), c.category})) << c.query;
    }
}

TEST(GlobalLibraryQueryParser, OtherTextsAreNotLibraryQueries)
{
    // None of these has "lib" standing alone as the first word: it is glued to letters or
    // punctuation, pluralised as "libs", missing from empty or blank text, or placed second.
    for (const char *query : {"library", "libfoo", "xlib", "lib:", "libs skills", "", "   \n\t", "skills lib"}) {
        EXPECT_FALSE(GlobalLibraryQueryParser::parse(QString::fromUtf8(query)).has_value()) << query;
    }
}
