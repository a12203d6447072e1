#include "search/search_coordinator.h"

#include "base/parallel_chunks.h"
#include "base/pool_wait.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

namespace mivolk {

namespace {

// How long a search waits for providers running on other threads before it counts as a long wait.
constexpr std::chrono::milliseconds kQuickProviderWait{20};

// One search's providers and their answers, shared with the tasks put on the pool for them. Each provider runs
// once, on whichever thread claims it first: a pool thread, or the search itself, which runs those no thread has
// taken yet, so nested use cannot starve the pool. A task that comes too late, even after the search has gone on,
// finds its provider claimed and ends at once.
class ProviderRun {
public:
    ProviderRun(const QList<std::shared_ptr<ResultProvider>> &providers, const SearchContext &context)
        : m_providers(providers), m_context(context), m_answers(static_cast<std::size_t>(providers.size())),
          m_claimed(static_cast<std::size_t>(providers.size())), m_answered(providers.size())
    {
    }

    void runIfUnclaimed(qsizetype i)
    {
        const auto slot = static_cast<std::size_t>(i);
        if (m_claimed[slot].exchange(true)) {
            return;
        }
        m_answers[slot] = m_providers[i]->getResults(m_context.queryLower, m_context);
        m_answered.countDown();
    }

    // True once every provider has answered; false when `bound` passed first. None waits for good.
    bool waitFor(std::optional<std::chrono::milliseconds> bound) { return m_answered.waitFor(bound); }

    // One slot per provider, so that the merge follows the provider list whichever thread finished first. Read once
    // every provider has answered.
    std::vector<QList<ScoredResult>> &answers() { return m_answers; }

private:
    const QList<std::shared_ptr<ResultProvider>> m_providers;
    const SearchContext m_context;
    std::vector<QList<ScoredResult>> m_answers;
    std::vector<std::atomic_bool> m_claimed;
    Countdown m_answered;
};

} // namespace

SearchCoordinator::SearchCoordinator(QList<std::shared_ptr<ResultProvider>> providers, QThreadPool *pool)
    : m_providers(std::move(providers)), m_pool(pool ? pool : QThreadPool::globalInstance())
{
}

QList<SearchResult> SearchCoordinator::search(const SearchContext &callerContext) const
{
    SearchContext context = callerContext;
    context.resultLimit = kMaxResults;
    const auto run = std::make_shared<ProviderRun>(m_providers, context);
    for (qsizetype i = 0; i < m_providers.size(); ++i) {
        m_pool->start([run, i] { run->runIfUnclaimed(i); });
    }
    for (qsizetype i = 0; i < m_providers.size(); ++i) {
        run->runIfUnclaimed(i);
    }
    // What is left runs elsewhere. Should it take its time (a model list from the network), the wait widens the pool,
    // so that the next keystroke's search still finds a thread; a search that ends at once does not pay for that.
    if (!run->waitFor(kQuickProviderWait)) {
        const PoolWait waiting;
        run->waitFor(std::nullopt);
    }
    std::vector<QList<ScoredResult>> &answers = run->answers();
    struct Ranked {
        ScoredResult scored;
        std::size_t provider;
    };
    std::vector<Ranked> merged;
    for (std::size_t provider = 0; provider < answers.size(); ++provider) {
        for (ScoredResult &scored : answers[provider]) {
            merged.push_back({std::move(scored), provider});
        }
    }
    // Highest score first; equal scores in the provider list's order, then by title, so that one query always
    // lists its rows alike.
    std::stable_sort(merged.begin(), merged.end(), [](const Ranked &a, const Ranked &b) {
        if (a.scored.second != b.scored.second) {
            return a.scored.second > b.scored.second;
        }
        if (a.provider != b.provider) {
            return a.provider < b.provider;
        }
        return a.scored.first.title.compare(b.scored.first.title, Qt::CaseInsensitive) < 0;
    });
    QList<SearchResult> results;
    const qsizetype count = std::min(static_cast<qsizetype>(merged.size()), kMaxResults);
    results.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        results.append(std::move(merged[static_cast<std::size_t>(i)].scored.first));
    }
    return results;
}

QFuture<QList<SearchResult>> SearchCoordinator::searchAsync(SearchContext context) const
{
    // The providers are shared objects: the copy of this coordinator keeps them alive for the search.
    return QtConcurrent::run(
        m_pool, [coordinator = *this, context = std::move(context)] { return coordinator.search(context); });
}

} // namespace mivolk
