/*
 * Tests GlobalLibraryResultProvider, which answers queries starting with the word "lib" with rows
 * for components found in global provider folders. SetUp writes component files under the temp
 * home, scans each provider's folders with the default ToolScanner and loads the items into a
 * ToolsManager. Each query builds a fresh provider over that manager. The tests cover ordering and
 * scores, filtering by category word and search text, the fields of a row and its move action, and
 * dropping items whose files have gone.
 */
#include "providers/global_library_result_provider.h"
#include "search/tool_scanner.h"
#include "search/tools_manager.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace mivolk {
namespace {

using test::writeFile;

// Front matter gives the component's name, which the results use rather than the file or folder
// name ("code review", not "code-review").
QByteArray component(const char *name)
{
    return QByteArray("---\nname: ") + name + "\ndescription: test\n---\n# Body\n";
}

// Real provider folders in the temp home, scanned by the tool scanner into the tools manager.
class GlobalLibraryResultProviderTest : public test::TempHomeTest {
protected:
    // Gemini components are scanned under both "gemini" and "GEMINI" ids so the tests can show
    // that neither letter case is listed. Category folders are the root plus the category string
    // plus "s", for example ".claude/skills".
    void SetUp() override
    {
        write(".claude/skills/code-review/SKILL.md", component("code review"));
        write(".claude/skills/deploy/SKILL.md", component("Deploy"));
        write(".claude/agents/reviewer.md", component("reviewer"));
        write(".claude/commands/review-pr.md", component("review-pr"));
        write(".claude/rules/rules-x.md", component("rules x"));
        write(".hermes/skills/notes/SKILL.md", component("notes"));
        write(".gemini/skills/gem/SKILL.md", component("gem"));
        write(".Gemini-upper/skills/gem2/SKILL.md", component("gem2"));

        QList<ToolItem> tools;
        const auto scanner = ToolScanner::makeDefault();
        for (const auto &[id, root] : {std::pair{"claude", ".claude"},
                                       {"hermes", ".hermes"},
                                       {"gemini", ".gemini"},
                                       {"GEMINI", ".Gemini-upper"}}) {
            ProviderConfig config{QString::fromLatin1(id), QString::fromLatin1(id), true, {}};
            for (const ToolCategory category : kAllToolCategories) {
                config.categoryPaths.insert(
                    category, {m_home.path(QString::fromLatin1(root) + u'/' + toString(category) + u's')});
            }
            tools.append(scanner->scan(config).items);
        }
        m_tools.refreshAll(tools, {});
    }

    void write(const char *relative, const QByteArray &contents)
    {
        ASSERT_TRUE(writeFile(m_home.path(QString::fromLatin1(relative)), contents)) << relative;
    }

    // The provider receives the lower-cased text, while SearchContext gets the text as typed.
    QList<ScoredResult> results(const QString &typed)
    {
        GlobalLibraryResultProvider provider(m_tools);
        return provider.getResults(typed.toLower(), SearchContext(typed, nullptr, {}, nullptr));
    }
    // Dereferences commandId without a check, so every result is expected to carry one.
    QStringList commandIds(const QString &typed)
    {
        QStringList ids;
        for (const auto &[result, score] : results(typed)) {
            ids.append(*result.commandId);
        }
        return ids;
    }

    ToolsManager m_tools;
};

// Scores fall by 0.001 per position in list order: 1.0, 0.999, 0.998 and so on.
TEST_F(GlobalLibraryResultProviderTest, LibListsEveryGlobalComponentInIndexOrder)
{
    const QList<ScoredResult> all = results(QStringLiteral("lib"));
    QStringList ids;
    for (qsizetype i = 0; i < all.size(); ++i) {
        ids.append(*all[i].first.commandId);
        EXPECT_DOUBLE_EQ(all[i].second, 1.0 - 0.001 * double(i));
    }
    // By provider, then category raw value, then name; no gemini provider in any letter case.
    EXPECT_EQ(ids, (QStringList{"global-library.claude.agent.reviewer", "global-library.claude.command.review-pr",
                                "global-library.claude.rule.rules x", "global-library.claude.skill.code review",
                                "global-library.claude.skill.deploy", "global-library.hermes.skill.notes"}));
}

// The category word matches in any letter case and in plural ("Skills"), and the words after it
// filter by name.
TEST_F(GlobalLibraryResultProviderTest, CategoryWordAndSearchText)
{
    EXPECT_EQ(commandIds(QStringLiteral("LIB Skills")),
              (QStringList{"global-library.claude.skill.code review", "global-library.claude.skill.deploy",
                           "global-library.hermes.skill.notes"}));
    EXPECT_EQ(commandIds(QStringLiteral("lib skill REVIEW")), QStringList{"global-library.claude.skill.code review"});
    EXPECT_EQ(commandIds(QStringLiteral("lib review")),
              (QStringList{"global-library.claude.agent.reviewer", "global-library.claude.command.review-pr",
                           "global-library.claude.skill.code review"}));
    // "rules" is no category word here: it is searched for.
    EXPECT_EQ(commandIds(QStringLiteral("lib rules x")), QStringList{"global-library.claude.rule.rules x"});
    // Nothing is returned unless "lib" is the first word on its own; "library", "libs" and a later
    // "lib" all yield no rows.
    for (const char *text : {"library", "libs deploy", "find lib", "deploy"}) {
        EXPECT_TRUE(results(QString::fromLatin1(text)).isEmpty()) << text;
    }
}

// The title capitalises each word of the name. The subtitle names claude as "Claude Code" but
// shows hermes by its raw id. The move action is checked by its type, and its message gives the
// skill's folder rather than its SKILL.md.
TEST_F(GlobalLibraryResultProviderTest, ARowAndItsMoveAction)
{
    const QList<ScoredResult> found = results(QStringLiteral("lib skill code"));
    ASSERT_EQ(found.size(), 1);
    const SearchResult &row = found[0].first;
    EXPECT_EQ(row.title, u"Code Review");
    EXPECT_EQ(row.subtitle, u"Claude Code \u00B7 Skill \u00B7 Global only");
    EXPECT_EQ(row.icon, SearchIcon::system(QStringLiteral("sparkles")));
    EXPECT_EQ(row.type, SearchResultType::skill);
    EXPECT_EQ(row.accessory, SearchResultAccessory::badge(QStringLiteral("Global")));
    EXPECT_EQ(row.provider, u"claude");
    const auto move = std::dynamic_pointer_cast<LibraryMoveToProjectAction>(row.commandAction);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->id(), u"global-library.move.claude.skill.code review");
    EXPECT_EQ(move->displayName(), u"Move to Project");
    EXPECT_TRUE(move->showsLoadingState());
    const ActionResult outcome = move->execute();
    ASSERT_TRUE(outcome.message.has_value());
    EXPECT_TRUE(outcome.message->startsWith(u"Would move to project: " +
                                            m_home.path(QStringLiteral(".claude/skills/code-review"))))
        << outcome.message->toStdString();

    const SearchResult hermes = results(QStringLiteral("lib notes")).first().first;
    EXPECT_EQ(hermes.subtitle, u"hermes \u00B7 Skill \u00B7 Global only");

    // Each category maps to its own system icon and result type.
    const struct {
        const char *query;
        const char *icon;
        SearchResultType type;
    } kinds[] = {{"lib agent", "person.2", SearchResultType::agent},
                 {"lib command", "terminal", SearchResultType::command},
                 {"lib rules x", "list.bullet.rectangle", SearchResultType::rule}};
    for (const auto &kind : kinds) {
        const SearchResult first = results(QString::fromLatin1(kind.query)).first().first;
        EXPECT_EQ(first.icon, SearchIcon::system(QString::fromLatin1(kind.icon))) << kind.query;
        EXPECT_EQ(first.type, kind.type) << kind.query;
    }
}

// The tools manager is not refreshed after the folder is removed, so the provider must check the
// disk itself when it builds results.
TEST_F(GlobalLibraryResultProviderTest, AComponentGoneFromDiskIsNotListed)
{
    ASSERT_TRUE(QDir(m_home.path(QStringLiteral(".claude/skills/deploy"))).removeRecursively());
    EXPECT_FALSE(commandIds(QStringLiteral("lib")).contains(QStringLiteral("global-library.claude.skill.deploy")));
}

} // namespace
} // namespace mivolk
