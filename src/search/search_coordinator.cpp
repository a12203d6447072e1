#include "search/search_coordinator.h"

#include "base/pool_wait.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <vector>

namespace mivolk {

SearchCoordinator::SearchCoordinator(QList<std::shared_ptr<ResultProvider>> providers, QThreadPool *pool)
    : m_providers(std::move(providers)), m_pool(pool ? pool : QThreadPool::globalInstance())
{
}

QList<SearchResult> SearchCoordinator::search(const SearchContext &callerContext) const
{
    SearchContext context = callerContext;
    context.resultLimit = kMaxResults;
    // One slot per provider, so that the merge follows the provider list whichever thread finishes first.
    std::vector<QList<ScoredResult>> answers(static_cast<std::size_t>(m_providers.size()));
    QList<QFuture<void>> running;
    running.reserve(m_providers.size());
    for (qsizetype i = 0; i < m_providers.size(); ++i) {
        running.append(QtConcurrent::run(m_pool, [&answers, &context, i, provider = m_providers[i]] {
            answers[static_cast<std::size_t>(i)] = provider->getResults(context.queryLower, context);
        }));
    }
    // A waiting pool thread runs a provider that has not started yet itself, so nested use cannot starve the pool;
    // while one that did start takes its time (a model list from the network), the next keystroke's search still
    // finds a thread.
    {
        const PoolWait waiting;
        for (QFuture<void> &future : running) {
            future.waitForFinished();
        }
    }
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
