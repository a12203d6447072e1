/*
 * Builds the per-search context and combines fuzzy match and usage into one ranking score.
 */
#include "search/result_provider.h"

#include "base/fuzzy_matcher.h"
#include "search/usage_tracker.h"

#include <algorithm>
#include <cmath>

namespace mivolk {

SearchContext::SearchContext(QString query_, const UsageTracker *usageTracker, QSet<QString> runningApps_,
                             std::shared_ptr<ResultEventPublisher> eventPublisher_)
    : query(std::move(query_)), queryLower(query.toLower()),
      usageScores(usageTracker ? usageTracker->getAllUsageScores() : QHash<QString, double>{}),
      runningApps(std::move(runningApps_)), eventPublisher(std::move(eventPublisher_))
{
}

std::optional<double> calculateUnifiedScore(double matchScore, double usageScore, double threshold)
{
    // Written as a negation so that a NaN match score is rejected too.
    if (!(matchScore > threshold)) {
        return std::nullopt;
    }
    // E.g. match 0.9, usage 9: 0.8·0.9 + 0.2·(log10 10 / log10 51 ≈ 0.586) ≈ 0.837.
    return 0.8 * matchScore + 0.2 * normalizeUsageScore(usageScore);
}

double normalizeUsageScore(double usageScore)
{
    if (usageScore <= 0) {
        return 0;
    }
    // At 50 the formula also gives log10 51 / log10 51 = 1, so the cap keeps the curve continuous.
    if (usageScore >= 50) {
        return 1;
    }
    return std::min(1.0, std::log10(usageScore + 1) / std::log10(51.0));
}

double matchesSearchTerms(const QString &query, const QStringList &terms)
{
    return FuzzyMatcher::matchBest(query, terms);
}

} // namespace mivolk
