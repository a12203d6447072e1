/*
 * Tests SearchCoordinator, which hands the lower-cased query to every provider and merges their
 * scored answers. The merged list keeps at most the 50 best scores and keeps duplicates. Equal
 * scores follow the provider list and then the title within a provider. searchAsync runs the
 * providers on a thread pool and finishes only when the slowest one has answered. The same file
 * also checks SearchContext's snapshot of usage scores and the scoring helpers.
 */
#include "search/search_coordinator.h"
#include "search/usage_tracker.h"

#include "support/manual_scheduler.h"
#include "support/temp_home.h"
#include "test_actions.h"

#include <QtCore/QThread>
#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>

using namespace mivolk;

namespace {

// Each result gets its own plain action and uses the title for two of its fields.
SearchResult result(const QString &title)
{
    return SearchResult(title, std::nullopt, SearchIcon::system(QStringLiteral("star")), SearchResultType::command,
                        std::nullopt, std::nullopt, std::nullopt, title, std::nullopt,
                        std::make_shared<mivolk::test::FakePlainAction>());
}

// Answers fixed titles and scores, optionally only once its gate opens; records the query it was handed.
class ScriptedProvider final : public ResultProvider {
public:
    explicit ScriptedProvider(QList<std::pair<QString, double>> answer, bool gated = false)
        : m_answer(std::move(answer)), m_gated(gated)
    {
    }
    // Records both query forms. It sets started before it may block and answered after it builds
    // its list, so tests can tell a waiting provider from one that is done.
    QList<ScoredResult> getResults(const QString &query, const SearchContext &context) override
    {
        seenQuery = query;
        seenTypedQuery = context.query;
        started = true;
        if (m_gated) {
            m_gate.acquire();
        }
        QList<ScoredResult> pairs;
        for (const auto &[title, score] : m_answer) {
            pairs.append({result(title), score});
        }
        answered = true;
        return pairs;
    }
    void release() { m_gate.release(); }

    // Plain strings, written on the pool thread and read only after the search has returned.
    QString seenQuery;
    QString seenTypedQuery;
    std::atomic<bool> started = false;
    std::atomic<bool> answered = false;

private:
    QList<std::pair<QString, double>> m_answer;
    bool m_gated;
    std::binary_semaphore m_gate{0};
};

QStringList titles(const QList<SearchResult> &results)
{
    QStringList out;
    for (const SearchResult &r : results) {
        out.append(r.title);
    }
    return out;
}

SearchContext context(const QString &query)
{
    return SearchContext(query, nullptr, {}, std::make_shared<ResultEventPublisher>());
}

// Polls up to 5000 times, 1 ms apart, so it gives up after about five seconds; it returns the
// flag's final value.
bool waitFor(const std::atomic<bool> &flag)
{
    for (int i = 0; i < 5000 && !flag; ++i) {
        QThread::msleep(1);
    }
    return flag;
}

} // namespace

TEST(SearchCoordinator, NoProvidersOrEmptyAnswersGiveNothing)
{
    EXPECT_TRUE(SearchCoordinator({}).search(context(QStringLiteral("x"))).isEmpty());
    auto empty = std::make_shared<ScriptedProvider>(QList<std::pair<QString, double>>{});
    EXPECT_TRUE(SearchCoordinator({empty, empty}).search(context(QStringLiteral("x"))).isEmpty());
}

// Provider a scores 0.00 to 0.59 and provider b scores 0.005 to 0.595, so the merged list
// alternates b59, a59, b58 and so on. Twenty-five pairs make the 50 kept, ending at a35.
TEST(SearchCoordinator, KeepsTheFiftyBestOfManyAndListsDuplicates)
{
    QList<std::pair<QString, double>> many;
    for (int i = 0; i < 60; ++i) {
        many.append({QStringLiteral("a%1").arg(i), i / 100.0});
    }
    QList<std::pair<QString, double>> more;
    for (int i = 0; i < 60; ++i) {
        more.append({QStringLiteral("b%1").arg(i), 0.005 + i / 100.0});
    }
    const auto results =
        SearchCoordinator({std::make_shared<ScriptedProvider>(many), std::make_shared<ScriptedProvider>(more)})
            .search(context(QStringLiteral("x")));
    ASSERT_EQ(results.size(), 50);
    EXPECT_EQ(results.front().title, QStringLiteral("b59"));
    EXPECT_EQ(results[1].title, QStringLiteral("a59"));
    EXPECT_EQ(results.back().title, QStringLiteral("a35")); // 0.35 beats b34's 0.345

    // The same provider listed twice yields its result twice: there is no merging by title.
    auto same = std::make_shared<ScriptedProvider>(QList<std::pair<QString, double>>{{"dup", 1.0}});
    EXPECT_EQ(titles(SearchCoordinator({same, same}).search(context(QStringLiteral("x")))),
              (QStringList{"dup", "dup"}));
}

TEST(SearchCoordinator, ProvidersGetTheLowerCasedQueryAndTiesInOneProviderGoByTitle)
{
    // The two 0.5 ties come out by title, after the 0.9 result.
    auto provider = std::make_shared<ScriptedProvider>(
        QList<std::pair<QString, double>>{{"second", 0.5}, {"First", 0.5}, {"best", 0.9}});
    const auto results = SearchCoordinator({provider}).search(context(QStringLiteral("Foo")));
    EXPECT_EQ(titles(results), (QStringList{"best", "First", "second"}));
    EXPECT_EQ(provider->seenQuery, QStringLiteral("foo"));
    EXPECT_EQ(provider->seenTypedQuery, QStringLiteral("Foo"));
}

TEST(SearchCoordinator, EqualScoresFollowTheProviderListWhicheverFinishesFirstAndWaitForTheSlowOne)
{
    QThreadPool pool;
    // Four threads let all three providers run at once, so they can finish out of list order.
    pool.setMaxThreadCount(4);
    auto slow = std::make_shared<ScriptedProvider>(QList<std::pair<QString, double>>{{"slow", 0.5}}, true);
    auto second = std::make_shared<ScriptedProvider>(QList<std::pair<QString, double>>{{"second", 0.5}}, true);
    auto quick = std::make_shared<ScriptedProvider>(QList<std::pair<QString, double>>{{"quick", 0.5}});

    const SearchCoordinator coordinator({slow, second, quick}, &pool);
    QFuture<QList<SearchResult>> future = coordinator.searchAsync(context(QStringLiteral("q")));
    ASSERT_TRUE(waitFor(quick->answered));
    ASSERT_TRUE(waitFor(slow->started));
    // The quick provider has answered, the second is released next, and the slow one is still
    // held.
    second->release();
    ASSERT_TRUE(waitFor(second->answered));
    EXPECT_FALSE(future.isFinished()); // the slow provider still holds the search
    slow->release();
    // The scores are equal, so the order is the provider list, not the order in which providers
    // finished.
    EXPECT_EQ(titles(future.result()), (QStringList{"slow", "second", "quick"}));
}

// SearchContext reads the tracker's usage scores once, when it is built. A usage recorded
// afterwards does not show up in them, so the size stays 1.
TEST(SearchCoordinator, ContextReadsTheUsageScoresOnce)
{
    mivolk::test::TempHome home;
    mivolk::test::ManualScheduler time;
    UsageTracker tracker(home.path(QStringLiteral("data")), time, time);
    tracker.recordUsage(QStringLiteral("com.ostrane.mivolk.command.quit"), UsageType::command);
    const SearchContext ctx(QStringLiteral("Quit"), &tracker, {QStringLiteral("org.gnome.Nautilus")}, nullptr);
    EXPECT_EQ(ctx.queryLower, QStringLiteral("quit"));
    EXPECT_GT(ctx.usageScores.value(QStringLiteral("com.ostrane.mivolk.command.quit")), 0.0);
    tracker.recordUsage(QStringLiteral("other"), UsageType::command);
    EXPECT_EQ(ctx.usageScores.size(), 1);
}

TEST(SearchScoring, UnifiedScoreAndUsageNormalisation)
{
    struct Case {
        double match;
        double usage;
        double threshold;
        std::optional<double> score;
    };
    // The expected values follow 0.8 * match + 0.2 * log10(usage + 1) / log10(51), capped at usage
    // 50. For example, 1.0 and 10 give 0.8 + 0.2 * 0.610 = 0.922. A match at or below the
    // threshold gives no score: 0.3 gives none, while 0.31 gives 0.248.
    const Case cases[] = {
        {0.9, 0, 0.3, 0.72},   {0.9, 5, 0.3, 0.8 * 0.9 + 0.2 * std::log10(6.0) / std::log10(51.0)},
        {0.9, 50, 0.3, 0.92},  {0.9, 1000, 0.3, 0.92},
        {1.0, 10, 0.3, 0.922}, {0.3, 10, 0.3, std::nullopt},
        {0.31, 0, 0.3, 0.248}, {0.2, 0, 0.3, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto score = calculateUnifiedScore(c.match, c.usage, c.threshold);
        ASSERT_EQ(score.has_value(), c.score.has_value()) << c.match;
        if (score) {
            EXPECT_NEAR(*score, *c.score, 5e-4) << c.match << " " << c.usage;
        }
    }
    EXPECT_NEAR(*calculateUnifiedScore(0.9, 5, 0.3), 0.8111, 1e-4);
    EXPECT_NEAR(normalizeUsageScore(5), 0.4557, 1e-4);
    // A negative count clamps to 0, and 50 or more reaches the cap of 1.0; 49 gives log10(50) /
    // log10(51) = 0.9950, just below it.
    EXPECT_EQ(normalizeUsageScore(-3), 0.0);
    EXPECT_NEAR(normalizeUsageScore(49), 0.9950, 1e-4);
    EXPECT_LT(normalizeUsageScore(49), 1.0);
    EXPECT_EQ(normalizeUsageScore(50), 1.0);
    EXPECT_EQ(normalizeUsageScore(1000), 1.0);
    // "settings" begins with "set", and the result is 0.95.
    EXPECT_EQ(matchesSearchTerms(QStringLiteral("set"), {QStringLiteral("quit"), QStringLiteral("settings")}), 0.95);
}
