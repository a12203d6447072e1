#pragma once

#include "search/result_event_publisher.h"
#include "search/search_result.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace mivolk {

class UsageTracker;

using ScoredResult = std::pair<SearchResult, double>;

// The input every provider of one search shares. The usage table is read once, when the context is made.
// Providers receive their services through their constructors, so the context carries no service container.
struct SearchContext {
    SearchContext(QString query, const UsageTracker *usageTracker, QSet<QString> runningApps,
                  std::shared_ptr<ResultEventPublisher> eventPublisher);

    QString query;      // as typed
    QString queryLower; // query lower-cased
    QHash<QString, double> usageScores;
    QSet<QString> runningApps; // bundle identifiers
    std::shared_ptr<ResultEventPublisher> eventPublisher;
    // How many results the caller keeps at most (0: all). A provider may stop at its own best this many, in its own
    // order: nothing after them could be kept. The coordinator sets it to its cap.
    qsizetype resultLimit = 0;
};

// One source of launcher results. getResults is a plain blocking call that the coordinator runs on the thread pool,
// concurrently with the other providers, so it must not touch the GUI thread's objects. It cannot fail: a provider
// that meets an error answers nothing or an error row of its own.
class ResultProvider {
public:
    virtual ~ResultProvider() = default;
    virtual QList<ScoredResult> getResults(const QString &query, const SearchContext &context) = 0;
};

// None when matchScore does not exceed threshold; else 0.8 × match + 0.2 × normalised usage.
std::optional<double> calculateUnifiedScore(double matchScore, double usageScore, double threshold);
// 0 for u ≤ 0, 1 for u ≥ 50, else log10(u + 1) / log10(51).
double normalizeUsageScore(double usageScore);
// The best fuzzy score of the query over the terms.
double matchesSearchTerms(const QString &query, const QStringList &terms);

} // namespace mivolk

Q_DECLARE_TYPEINFO(mivolk::ScoredResult, Q_RELOCATABLE_TYPE); // a relocatable result and a double
