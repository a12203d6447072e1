#include "search/search_coordinator.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <mutex>

namespace mivolk {

SearchCoordinator::SearchCoordinator(QList<std::shared_ptr<ResultProvider>> providers, QThreadPool *pool)
    : m_providers(std::move(providers)), m_pool(pool ? pool : QThreadPool::globalInstance())
{
}

QList<SearchResult> SearchCoordinator::search(const SearchContext &callerContext) const
{
    SearchContext context = callerContext;
    context.resultLimit = kMaxResults;
    std::mutex mutex;
    QList<ScoredResult> merged;
    QList<QFuture<void>> running;
    running.reserve(m_providers.size());
    for (const auto &provider : m_providers) {
        running.append(QtConcurrent::run(m_pool, [&mutex, &merged, &context, provider] {
            QList<ScoredResult> answer = provider->getResults(context.queryLower, context);
            const std::lock_guard lock(mutex);
            merged.append(std::move(answer));
        }));
    }
    // A waiting pool thread runs a provider that has not started yet itself, so nested use cannot starve the pool.
    for (QFuture<void> &future : running) {
        future.waitForFinished();
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const ScoredResult &a, const ScoredResult &b) { return a.second > b.second; });
    QList<SearchResult> results;
    const qsizetype count = std::min(merged.size(), kMaxResults);
    results.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        results.append(std::move(merged[i].first));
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
