/*
 * Tests the search side of tools. It covers how ToolSearchScorer weights a query against a tool,
 * and how ToolsResultProvider turns ToolsManager's stored global tools and project components into
 * scored results and catalog sections. It also checks when ToolsManager treats a rescan as a
 * change, how the provider runs under SearchCoordinator, how ProviderQueryFilter peels provider
 * and category words off a query, and how ToolCatalogGrouper lays out sections. The provider is
 * given a factory returning FakePasteAction, so each result's action records the invoke text and
 * auto-paste flag it was asked for.
 */
#include "search/provider_query_filter.h"
#include "search/search_coordinator.h"
#include "search/tool_catalog_grouper.h"
#include "search/tool_search_scorer.h"
#include "search/tools_manager.h"
#include "search/tools_result_provider.h"

#include "support/event_loop.h"
#include "support/small_pool.h"
#include "test_actions.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Each call gets a fresh UUID and the path /x/<name>, so two tools built alike differ only in id;
// the final field is left empty.
ToolItem tool(const QString &name, ToolCategory category = ToolCategory::skill, const QString &provider = "claude",
              QMap<QString, QString> metadata = {})
{
    return ToolItem{QUuid::createUuid(), name, category, "/x/" + name, provider, std::move(metadata), {}};
}

// Records what the provider asked the factory for.
class FakePasteAction final : public CommandAction {
public:
    FakePasteAction(QString text, bool autoPaste) : invokeCommand(std::move(text)), autoPaste(autoPaste) {}
    QString id() const override { return QStringLiteral("paste-action"); }
    bool showsLoadingState() const override { return false; }
    ActionResult execute() override { return ActionResult::success(); }
    QString invokeCommand;
    bool autoPaste;
};

// dynamic_cast to a reference throws std::bad_cast if the action is of any other type, so results
// must come from a provider made by provider().
const FakePasteAction &pasteOf(const SearchResult &result)
{
    return dynamic_cast<const FakePasteAction &>(*result.commandAction);
}

} // namespace

TEST(ToolSearchScorer, WeightsInTheirOrder)
{
    // Weights shown here: exact name 1.0 ignoring case, name prefix 0.95, name or provider
    // substring 0.8, description prefix 0.45, description substring 0.35, fuzzy name 0.25 to 0.55
    // and fuzzy description 0.25. An empty query scores nothing.
    const ToolSearchScorer scorer;
    const QMap<QString, QString> describedReview{{"description", "Review pull requests"}};
    struct Case {
        ToolItem tool;
        const char *query;
        bool fuzzy;
        std::optional<double> score;
    };
    const Case cases[] = {
        {tool("skill"), "SKILL", true, 1.0},
        {tool("skill"), "ski", true, 0.95},
        {tool("skill"), "ill", true, 0.8},
        {tool("alpha", ToolCategory::skill, "myprovider"), "prov", true, 0.8}, // provider substring
        {tool("lint", ToolCategory::skill, "claude", describedReview), "review", true, 0.45},
        {tool("lint", ToolCategory::skill, "claude", describedReview), "pull", true, 0.35},
        // A fuzzy name match (up to 0.55) gives way to a description prefix (0.45).
        {tool("revew-tool", ToolCategory::skill, "claude", describedReview), "review", true, 0.45},
        {tool("skill"), "", true, std::nullopt},
        {tool("skill"), "", false, std::nullopt},
        {tool("alpha"), "zq", true, std::nullopt}, // under three characters nothing is fuzzy
        {tool("deploy"), "deplyo", false, std::nullopt},
        {tool("nothing"), "zzzzzz", true, std::nullopt},
        {tool("lint"), "lin", true, 0.95}, // no description at all
    };
    for (const Case &c : cases) {
        EXPECT_EQ(scorer.score(c.tool, QString::fromUtf8(c.query), c.fuzzy), c.score)
            << c.tool.name.toStdString() << " / " << c.query;
    }
    // deplyo swaps two letters of deploy, so it matches only when fuzzy is on, and it scores
    // within the fuzzy name band.
    const auto fuzzy = scorer.score(tool("deploy"), "deplyo", true);
    ASSERT_TRUE(fuzzy);
    EXPECT_GE(*fuzzy, 0.25);
    EXPECT_LE(*fuzzy, 0.55);
    // The name zzz and provider qqq can't match, so the 0.25 comes from the fuzzy match of revuew
    // against the description alone.
    const auto fuzzyDescription =
        scorer.score(tool("zzz", ToolCategory::skill, "qqq", describedReview), "revuew", true);
    ASSERT_TRUE(fuzzyDescription);
    EXPECT_DOUBLE_EQ(*fuzzyDescription, 0.25);
}

class ToolsResultProviderTest : public ::testing::Test {
protected:
    // Builds a fresh provider over the shared m_tools on each call. The factory records what it is
    // asked to paste, and the last callable supplies the auto-paste setting.
    ToolsResultProvider provider(bool autoPaste = true)
    {
        return ToolsResultProvider(
            m_tools, [](const QString &text, bool paste) { return std::make_shared<FakePasteAction>(text, paste); },
            [autoPaste] { return autoPaste; });
    }

    ToolsManager m_tools;
};

TEST_F(ToolsResultProviderTest, EmptyQueryListsEverythingInStoredOrder)
{
    ProjectComponent shopReview{
        QUuid::createUuid(),      "review", ToolCategory::command, "/shop/.claude/commands/review.md", "claude",
        {{"projectName", "Shop"}}};
    m_tools.refreshAll({tool("review", ToolCategory::command), tool("planner", ToolCategory::agent),
                        tool("flow", ToolCategory::workflow, "claude", {{"icon", "star"}})},
                       {shopReview});
    // With an empty query every stored item scores 1.0 and keeps the order given to refreshAll,
    // with the project component after the global tools here.
    const auto pairs = provider().getResults(QString());
    ASSERT_EQ(pairs.size(), 4);
    QStringList ids;
    for (const auto &[result, score] : pairs) {
        EXPECT_EQ(score, 1.0);
        ids.append(*result.commandId);
    }
    // Command ids take the form tool.<provider>.<category>.<name>, and a project component adds
    // .<projectName>.
    EXPECT_EQ(ids, (QStringList{"tool.claude.command.review", "tool.claude.agent.planner", "tool.claude.workflow.flow",
                                "tool.claude.command.review.Shop"}));

    const SearchResult &global = pairs[0].first;
    EXPECT_EQ(global.title, QStringLiteral("review"));
    EXPECT_EQ(global.subtitle, QStringLiteral("Command"));
    EXPECT_EQ(global.icon, SearchIcon::system("terminal"));
    EXPECT_EQ(global.type, SearchResultType::command);
    EXPECT_EQ(global.provider, QStringLiteral("claude"));
    EXPECT_FALSE(global.accessory);
    EXPECT_FALSE(global.isLoading || global.category || global.shortcut || global.lastUsed);
    EXPECT_TRUE(global.allActions().isEmpty());
    // A command pastes as /name and an agent as @name, as the invoke texts checked here show.
    EXPECT_EQ(pasteOf(global).invokeCommand, QStringLiteral("/review"));
    EXPECT_TRUE(pasteOf(global).autoPaste);

    EXPECT_EQ(pasteOf(pairs[1].first).invokeCommand, QStringLiteral("@planner"));
    EXPECT_EQ(pairs[1].first.icon, SearchIcon::system("person.2"));
    // The workflow's icon comes from its icon metadata.
    EXPECT_EQ(pairs[2].first.icon, SearchIcon::system("star"));
    // Only the project component carries a badge, naming its project.
    EXPECT_EQ(pairs[3].first.accessory, SearchResultAccessory::badge("Shop"));
    // Each call builds new results with new ids, so ids can't be used to match results across
    // calls.
    EXPECT_NE(pairs[0].first.id, provider().getResults(QString())[0].first.id);
}

// The catalog built straight into its sections is the grouper's answer over the plain empty-query list.
TEST_F(ToolsResultProviderTest, CatalogSectionsAreTheGroupedEmptyQueryList)
{
    ProjectComponent shopSkill{QUuid::createUuid(),         "lint",   ToolCategory::skill,
                               "/shop/.claude/skills/lint", "claude", {{"projectName", "Shop"}}};
    m_tools.refreshAll({tool("flow", ToolCategory::workflow), tool("review", ToolCategory::command),
                        tool("style", ToolCategory::rule), tool("Quit Mivolk", ToolCategory::command),
                        tool("planner", ToolCategory::agent), tool("write", ToolCategory::skill, "codex")},
                       {shopSkill});
    QList<SearchResult> rows;
    for (auto &[result, score] : provider().getResults(QString())) {
        rows.append(std::move(result));
    }
    const auto describe = [](const QList<CatalogSection> &sections) {
        QStringList lines;
        for (const CatalogSection &section : sections) {
            for (const SearchResult &result : section.results) {
                // A missing accessory is shown as count(0)'s text so the line can still be built;
                // both sides get the same placeholder.
                lines.append(
                    section.category + ": " + *result.commandId + " " + result.title + " " + *result.subtitle + " " +
                    result.accessory.value_or(SearchResultAccessory::count(0)).displayText().value_or(QString()) + " " +
                    pasteOf(result).invokeCommand);
            }
        }
        return lines;
    };
    const QList<CatalogSection> direct = provider().getCatalogSections();
    EXPECT_EQ(describe(direct), describe(ToolCatalogGrouper::group(std::move(rows))));
    // Five rows remain: flow, review, planner, write and the project skill lint. style is a rule,
    // and the other command has a built-in title.
    EXPECT_EQ(describe(direct).size(), 5); // the rule and the excluded title are left out
    EXPECT_NE(direct.front().results.front().id, provider().getCatalogSections().front().results.front().id);

    m_tools.refreshAll({tool("style", ToolCategory::rule)}, {});
    // With only a rule stored there is nothing to group, so there are no sections at all.
    EXPECT_TRUE(provider().getCatalogSections().isEmpty());
}

TEST(ToolsManagerTest, ARescanFindingTheSameComponentsKeepsWhatIsStored)
{
    ToolsManager tools;
    const auto project = [] {
        return ProjectComponent{QUuid::createUuid(),         "lint",   ToolCategory::skill,
                                "/shop/.claude/skills/lint", "claude", {{"projectName", "Shop"}}};
    };
    tools.refreshAll({tool("review"), tool("deploy", ToolCategory::command)}, {project()});
    // revision is the change counter checked below; stored keeps the first ids to compare against.
    const std::uint64_t revision = tools.revision();
    const QList<ToolItem> stored = tools.tools();

    // Found again with new ids: nothing changes.
    tools.refreshAll({tool("review"), tool("deploy", ToolCategory::command)}, {project()});
    // Fresh UUIDs alone don't count as a change, so neither the revision nor the stored ids move.
    EXPECT_EQ(tools.revision(), revision);
    ASSERT_EQ(tools.tools().size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(tools.tools().at(i).id, stored.at(i).id);
    }

    // Any difference replaces them: a description, the order, a project component less.
    const QList<std::pair<QList<ToolItem>, QList<ProjectComponent>>> changes{
        {{tool("review", ToolCategory::skill, "claude", {{"description", "Reviews"}}),
          tool("deploy", ToolCategory::command)},
         {project()}},
        {{tool("deploy", ToolCategory::command),
          tool("review", ToolCategory::skill, "claude", {{"description", "Reviews"}})},
         {project()}},
        {{tool("deploy", ToolCategory::command),
          tool("review", ToolCategory::skill, "claude", {{"description", "Reviews"}})},
         {}},
    };
    std::uint64_t last = revision;
    for (const auto &[global, projects] : changes) {
        tools.refreshAll(global, projects);
        EXPECT_GT(tools.revision(), last);
        last = tools.revision();
        EXPECT_EQ(tools.tools().size(), global.size() + projects.size());
        EXPECT_EQ(tools.globalTools().first().name, global.first().name);
    }
}

TEST_F(ToolsResultProviderTest, QueriesRankMatchesAndKeepStoredOrderOnTies)
{
    ProjectComponent projectDeploy{QUuid::createUuid(), "deploy", ToolCategory::command,
                                   "/p/deploy.md",      "claude", {{"projectName", "Shop"}}};
    m_tools.refreshAll({tool("deploy-prod", ToolCategory::command), tool("deploy", ToolCategory::command),
                        tool("rules-of-style", ToolCategory::rule)},
                       {projectDeploy});
    // provider(false) turns auto-paste off, which is checked on every result below.
    const auto pairs = provider(false).getResults(QStringLiteral("deploy"));
    QStringList ids;
    for (const auto &[result, score] : pairs) {
        ids.append(*result.commandId + "=" + QString::number(score));
        EXPECT_FALSE(pasteOf(result).autoPaste);
    }
    // Both exact matches score 1 and keep stored order, global before project. deploy-prod, stored
    // first, falls behind as a prefix match at 0.95.
    EXPECT_EQ(ids, (QStringList{"tool.claude.command.deploy=1", "tool.claude.command.deploy.Shop=1",
                                "tool.claude.command.deploy-prod=0.95"}));
    EXPECT_TRUE(provider().getResults(QStringLiteral("qqqqqq")).isEmpty());
    // A rule is still searchable, even though the catalog leaves rules out, and it has its own
    // icon.
    EXPECT_EQ(provider().getResults(QStringLiteral("style")).front().first.icon,
              SearchIcon::system("list.bullet.rectangle"));
}

TEST_F(ToolsResultProviderTest, RunsUnderTheCoordinatorWithTheLowerCasedQuery)
{
    m_tools.refreshAll({tool("Review")}, {});
    auto shared = std::make_shared<ToolsResultProvider>(provider());
    // The coordinator passes the query lowercased; the match still succeeds, and the title keeps
    // its original case.
    const auto results =
        SearchCoordinator({shared}).search(SearchContext(QStringLiteral("REVIEW"), nullptr, {}, nullptr));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.front().title, QStringLiteral("Review"));
}

// A list long enough to be scored in chunks over the pool, searched by overlapping searches (keystrokes in quick
// succession) on a two-core machine's pool, where each search holds a thread while its chunks are scored: every one
// answers.
TEST_F(ToolsResultProviderTest, OverlappingSearchesOfALongListAllAnswerOnATwoThreadPool)
{
    QList<ToolItem> many;
    for (int i = 0; i < 5000; ++i) {
        many.append(tool(QStringLiteral("review-%1").arg(i)));
    }
    m_tools.refreshAll(many, {});
    const test::SmallGlobalPool twoCores(2);
    const SearchCoordinator coordinator({std::make_shared<ToolsResultProvider>(provider())});
    QList<QFuture<QList<SearchResult>>> searches;
    for (const char *query : {"review-1", "review-2", "review-3"}) {
        searches.append(coordinator.searchAsync(SearchContext(QString::fromLatin1(query), nullptr, {}, nullptr)));
    }
    // Events are processed until all three futures finish or the limit of 20'000 passes, so
    // stalled searches fail the test instead of hanging it on result().
    const bool answered = test::runEventsUntil(
        [&] { return std::ranges::all_of(searches, [](const auto &search) { return search.isFinished(); }); }, 20'000);
    if (!answered) {
        // Raising the global pool's limit frees threads so stuck searches can finish and the
        // result() calls below return.
        QThreadPool::globalInstance()->setMaxThreadCount(8); // lets the stuck searches end
    }
    EXPECT_TRUE(answered) << "overlapping searches wait for each other's threads";
    for (const auto &search : searches) {
        // review-1 is a prefix of 1,111 of the 5000 names (review-1, review-10 to 19, review-100
        // to 199, review-1000 to 1999), so each answer is expected to reach the cap.
        EXPECT_EQ(search.result().size(), SearchCoordinator::kMaxResults);
    }
}

TEST(ProviderQueryFilter, WordsAtEitherEnd)
{
    struct Case {
        const char *query;
        std::optional<QString> provider;
        std::optional<ToolCategory> category;
        const char *remaining;
    };
    // A provider or category word is taken only at the start or end of the query, ignoring case,
    // and only when separated by spaces. A tab, a newline or trailing punctuation stops the match,
    // and a word in the middle stays in the query. A repeated word is taken once, and outer spaces
    // are trimmed while inner runs are kept.
    const Case cases[] = {
        {"", std::nullopt, std::nullopt, ""},
        {"   ", std::nullopt, std::nullopt, ""},
        {"claude", "claude", std::nullopt, ""},
        {"skills", std::nullopt, ToolCategory::skill, ""},
        {"cmd", std::nullopt, ToolCategory::command, ""},
        {"Claude Code Review", "claude", std::nullopt, "Review"},
        {"review skills", std::nullopt, ToolCategory::skill, "review"},
        {"skills claude review", "claude", ToolCategory::skill, "review"},
        {"hermes agent", "hermes", std::nullopt, ""},
        {"agent hermes", "hermes", ToolCategory::agent, ""},
        {"codex codex", "codex", std::nullopt, "codex"},
        {"my claude notes", std::nullopt, std::nullopt, "my claude notes"},
        {"claude   skills", "claude", ToolCategory::skill, ""},
        {"claude\treview", std::nullopt, std::nullopt, "claude\treview"},
        {"claudecode", std::nullopt, std::nullopt, "claudecode"},
        {"skills:", std::nullopt, std::nullopt, "skills:"},
        {"  Review  My Stuff CURSOR  ", "cursor", std::nullopt, "Review  My Stuff"},
        {"rules\nclaude", std::nullopt, std::nullopt, "rules\nclaude"}, // a line break is no separator
        {"review claude\n", std::nullopt, std::nullopt, "review claude\n"},
    };
    for (const Case &c : cases) {
        const auto result = ProviderQueryFilter::parse(QString::fromUtf8(c.query));
        EXPECT_EQ(result, (ProviderQueryFilterResult{c.provider, c.category, QString::fromUtf8(c.remaining)}))
            << c.query;
    }
}

TEST(ToolCatalogGrouper, SectionsInFixedOrderWithoutBuiltInsOrRules)
{
    // Builds a bare result with the given title, type and optional command id, backed by a plain
    // action.
    const auto make = [](const QString &title, SearchResultType type, std::optional<QString> commandId = {}) {
        return SearchResult(title, std::nullopt, SearchIcon::system("x"), type, std::nullopt, std::nullopt,
                            std::nullopt, std::move(commandId), std::nullopt,
                            std::make_shared<mivolk::test::FakePlainAction>());
    };
    EXPECT_TRUE(ToolCatalogGrouper::group({}).isEmpty());
    // Built-ins are dropped by command id or by title alone, since each of the three commands
    // matches one or the other. Rules and applications are left out too.
    EXPECT_TRUE(ToolCatalogGrouper::group(
                    {make("Mivolk Settings", SearchResultType::command, "com.ostrane.mivolk.command.settings"),
                     make("Quit Mivolk", SearchResultType::command),
                     make("Settings", SearchResultType::command, "com.ostrane.mivolk.command.quit"),
                     make("style", SearchResultType::rule), make("Files", SearchResultType::application)})
                    .isEmpty());

    const auto sections =
        ToolCatalogGrouper::group({make("flow", SearchResultType::workflow), make("c2", SearchResultType::command),
                                   make("s1", SearchResultType::skill), make("c1", SearchResultType::command),
                                   make("a1", SearchResultType::agent), make("r1", SearchResultType::rule)});
    QStringList layout;
    for (const CatalogSection &section : sections) {
        QStringList titles;
        for (const SearchResult &r : section.results) {
            titles.append(r.title);
        }
        layout.append(section.category + ": " + titles.join(","));
    }
    // Sections follow a fixed order, Skills, Agents, Commands, Workflows, whatever the input
    // order. Results inside a section keep their input order (c2 before c1), and the rule is left
    // out.
    EXPECT_EQ(layout, (QStringList{"Skills: s1", "Agents: a1", "Commands: c2,c1", "Workflows: flow"}));
    // Categories with no results get no empty section, so two types give two sections.
    EXPECT_EQ(
        ToolCatalogGrouper::group({make("s", SearchResultType::skill), make("w", SearchResultType::workflow)}).size(),
        2);
}
