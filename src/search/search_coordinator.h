#pragma once

#include "search/result_provider.h"

#include <QtCore/QFuture>
#include <QtCore/QList>

#include <memory>

class QThreadPool;

namespace mivolk {

// Runs every provider of one search at the same time on the thread pool, sorts all their results by score (highest
// first; equal scores in the order of the provider list, then by title) and keeps the first 50. Nothing is
// de-duplicated.
// It never cancels: a caller whose query has moved on drops the answer itself.
class SearchCoordinator {
public:
    static constexpr qsizetype kMaxResults = 50;

    // pool: where the providers run; none is the global pool.
    explicit SearchCoordinator(QList<std::shared_ptr<ResultProvider>> providers, QThreadPool *pool = nullptr);

    const QList<std::shared_ptr<ResultProvider>> &providers() const { return m_providers; }

    // Blocks until every provider has answered; do not call it on the GUI thread.
    QList<SearchResult> search(const SearchContext &context) const;
    // The same on the pool; the answer arrives through the future.
    QFuture<QList<SearchResult>> searchAsync(SearchContext context) const;

private:
    QList<std::shared_ptr<ResultProvider>> m_providers;
    QThreadPool *m_pool;
};

} // namespace mivolk
