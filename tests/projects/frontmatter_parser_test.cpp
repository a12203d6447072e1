#include "projects/frontmatter_parser.h"

#include "support/published_components.h"
#include "support/temp_home.h"

#include <QtCore/QDirIterator>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

std::optional<FrontmatterMetadata> parse(const char *utf8)
{
    return FrontmatterParser::parse(QString::fromUtf8(utf8));
}

std::optional<QString> text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(FrontmatterParser, FindsTheBlockOnlyAtTheHeadAndOnlyWhenClosed)
{
    struct Case {
        const char *input;
        bool hasBlock;
    };
    const Case cases[] = {
        {"# Title\n---\nname: x\n---\n", false},
        {"---\nname: x\n", false},                       // never closes
        {"---\nname: x\n--", false},                     // two dashes do not close
        {"\xEF\xBB\xBF\n\n  \t---\nname: x\n---", true}, // byte-order mark and blank lines before it
        {"---\n---\nbody", true},                        // empty block
        {"------\nname: x", true},                       // the rest begins with dashes: empty block
        {"---\nname: x\n---- trailing", true},           // any line beginning with three dashes closes
        {"", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.input).has_value(), c.hasBlock) << c.input;
    }
    EXPECT_EQ(parse("---\n---\nname: late"), FrontmatterMetadata{});
    EXPECT_EQ(parse("------\nname: x"), FrontmatterMetadata{});
}

TEST(FrontmatterParser, CarriageReturnLineEndsParseLikeLineFeeds)
{
    const char *lf = "---\nname: lint\ndescription: Checks *style*\nicon: star\n---\nbody\n";
    const char *crlf = "---\r\nname: lint\r\ndescription: Checks *style*\r\nicon: star\r\n---\r\nbody\r\n";
    ASSERT_TRUE(parse(lf).has_value());
    EXPECT_EQ(parse(crlf), parse(lf));
    EXPECT_EQ(parse(lf)->name, text("lint"));
    EXPECT_EQ(parse(lf)->description, text("Checks style"));
    EXPECT_EQ(parse(lf)->icon, text("star"));
}

TEST(FrontmatterParser, ReadsEachKeyFromItsFirstLine)
{
    struct Case {
        const char *block;
        std::optional<QString> name;
    };
    const Case cases[] = {
        {"name: \"quoted\"", text("quoted")},
        {"name: 'single'", text("single")},
        {"name: \"open", text("\"open")},
        {"name: \"a'", text("\"a'")},
        {"name: \"", std::nullopt}, // a lone quote empties the value
        {"name: \"\"", std::nullopt},
        {"name:\nname: later", std::nullopt}, // the first line decides, even when empty
        {"names: plural\nname: real", text("real")},
        {"name : spaced", std::nullopt}, // no space allowed before the colon
        {"Name: capital", std::nullopt},
        {"meta:\n  name: nested", text("nested")},
        {"\tname:\t tabbed \t", text("tabbed")},
        {"name: a: b", text("a: b")},
        {"name: **bold**", text("**bold**")}, // a name is returned as written
    };
    for (const Case &c : cases) {
        const auto parsed =
            FrontmatterParser::parse(QStringLiteral("---\n") + QString::fromUtf8(c.block) + QStringLiteral("\n---\n"));
        ASSERT_TRUE(parsed.has_value()) << c.block;
        EXPECT_EQ(parsed->name, c.name) << c.block;
    }
}

TEST(FrontmatterParser, BlockScalarsAndTopLevelKeysReadAsYamlDoes)
{
    struct Case {
        const char *block;
        std::optional<QString> name;
    };
    const Case cases[] = {
        // Literal keeps the line breaks, folded joins lines with spaces; "-" strips, "+" keeps, neither clips to one.
        {"name: |-\n  one\n  two", text("one\ntwo")},
        {"name: |\n  one\n  two", text("one\ntwo\n")},
        {"name: >-\n  one\n  two", text("one two")},
        {"name: >\n  one\n\n  two\n", text("one\ntwo\n")},
        {"name: >+\n  one\n\n\nnext: key", text("one\n\n\n")},
        {"name: >-\n  one\n    indented\n  two", text("one\n  indented\ntwo")},
        {"name: |-\n    deeper\n      still\nnext: key", text("deeper\n  still")},
        // The block ends at the first line that is not deeper than its key.
        {"name: |-\n  first\nicon: star", text("first")},
        {"  name: >-\n    nested block\n  other: x", text("nested block")},
        // An empty block is an empty value; a text that only looks like an indicator is taken as written.
        {"name: |\nicon: star", std::nullopt},
        {"name: >-", std::nullopt},
        {"name: |x\n  body", text("|x")},
        {"name: '|'", text("|")},
        // A top-level key wins over a nested one, before or after it; a nested one serves when there is no other.
        {"metadata:\n  name: nested\nname: top", text("top")},
        {"name: top\nmetadata:\n  name: nested", text("top")},
        {"metadata:\n  name: nested\n  version: 1", text("nested")},
        {"  name: indented first\nname: top", text("top")},
    };
    for (const Case &c : cases) {
        const auto parsed =
            FrontmatterParser::parse(QStringLiteral("---\n") + QString::fromUtf8(c.block) + QStringLiteral("\n---\n"));
        ASSERT_TRUE(parsed.has_value()) << c.block;
        EXPECT_EQ(parsed->name, c.name) << c.block;
    }

    // A description block goes through the same clean-up and limit as a one-line description.
    const auto described =
        parse("---\nname: api\ndescription: |-\n  Reference for the **API**.\n  TRIGGER when asked.\n"
              "  Long tail that goes past the limit of one hundred and twenty characters, so it is cut "
              "short.\nlicense: MIT\n---\n");
    ASSERT_TRUE(described.has_value());
    EXPECT_EQ(described->name, text("api"));
    EXPECT_EQ(described->description,
              text("Reference for the API. TRIGGER when asked. Long tail that goes past the limit of one hundred and "
                   "twenty characters, so i"));
}

TEST(FrontmatterParser, DescriptionsLoseMarkdownAndKeepOneLine)
{
    struct Case {
        const char *description;
        const char *expected;
    };
    const Case cases[] = {
        {"Run `make test` with **care** and *style*, see [docs](http://x/y) or _this_",
         "Run make test with care and style, see docs or this"},
        {"## Heading first", "Heading first"},
        {"keep snake_case_names and 2*3*4", "keep snake_case_names and 2*3*4"},
        {"tabs\tand   spaces", "tabs and spaces"},
        {"**", "**"},
        {"``", "``"},
        {"#", ""}, // cleans down to empty: present, empty
        {"\"  quoted  \"", "quoted"},
        {"**a\u2028b** *c\u0085d*", "**a b** *c d*"}, // markers do not pair across a line separator
    };
    for (const Case &c : cases) {
        const auto parsed = FrontmatterParser::parse(QStringLiteral("---\ndescription: ") +
                                                     QString::fromUtf8(c.description) + QStringLiteral("\n---"));
        ASSERT_TRUE(parsed.has_value()) << c.description;
        EXPECT_EQ(parsed->description, text(c.expected)) << c.description;
    }
}

TEST(FrontmatterParser, DescriptionsAreCutAt120UserPerceivedCharacters)
{
    const auto describe = [](const QString &description) {
        return FrontmatterParser::parse(QStringLiteral("---\ndescription: ") + description + QStringLiteral("\n---"))
            ->description.value_or(QStringLiteral("<absent>"));
    };
    const QString exact(120, QLatin1Char('a'));
    EXPECT_EQ(describe(exact), exact);
    EXPECT_EQ(describe(exact + QStringLiteral("bcd")), exact);

    // "e" + combining acute is one character; an emoji is two UTF-16 units.
    QString accented;
    for (int i = 0; i < 130; ++i) {
        accented += QStringLiteral("e\u0301");
    }
    EXPECT_EQ(describe(accented), accented.left(240));
    QString emoji;
    for (int i = 0; i < 121; ++i) {
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    }
    EXPECT_EQ(describe(emoji), emoji.left(240));
}

TEST(FrontmatterParser, ReadsTheRealPublishedComponents)
{
    MIVOLK_REQUIRE_PUBLISHED_COMPONENTS(root);
    struct Expect {
        const char *file;
        const char *name; // nullptr: no block
        const char *descriptionStart;
    };
    const Expect expects[] = {
        {"agents/backend-architect.md", "api-scaffolding-backend-architect", "Expert backend architect"},
        {"agents/team-reviewer.md", "team-reviewer", "Multi-dimensional code reviewer"},
        {"commands/team-status.md", nullptr, "Display team members, task status"},
        {"commands/accessibility-audit.md", nullptr, nullptr},
        {"skills/mcp-builder/SKILL.md", "mcp-builder", "Guide for creating high-quality MCP"},
        {"skills/claude-api/SKILL.md", "claude-api", "Reference for the Claude API"},
    };
    for (const Expect &e : expects) {
        const QString content = QString::fromUtf8(test::readFile(root + QLatin1Char('/') + QString::fromUtf8(e.file)));
        ASSERT_FALSE(content.isEmpty()) << e.file;
        const auto parsed = FrontmatterParser::parse(content);
        if (!e.descriptionStart) {
            EXPECT_FALSE(parsed.has_value()) << e.file;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << e.file;
        EXPECT_EQ(parsed->name, e.name ? text(e.name) : std::nullopt) << e.file;
        ASSERT_TRUE(parsed->description.has_value()) << e.file;
        EXPECT_TRUE(parsed->description->startsWith(QString::fromUtf8(e.descriptionStart))) << e.file;
        EXPECT_LE(parsed->description->size(), 120) << e.file;
        EXPECT_FALSE(parsed->description->contains(QLatin1Char('"'))) << e.file;
    }
}
