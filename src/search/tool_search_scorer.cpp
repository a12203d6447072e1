/*
 * Scores one tool against a query by walking a ladder of checks on the lower-cased name, provider
 * and description. It returns the first tier that decides the result, or the best of several name
 * and provider matches. The three-argument overload lowers the tool's texts and the query itself.
 * The fuller overload takes them already lowered, so a caller scoring many tools against one query
 * lowers the query only once.
 */
#include "search/tool_search_scorer.h"

#include "base/fuzzy_matcher.h"

#include <algorithm>

namespace mivolk {

ToolSearchKey ToolSearchKey::of(const ToolItem &tool)
{
    return {tool.name.toLower(), tool.providerId.toLower(),
            tool.metadata.value(QStringLiteral("description")).toLower()};
}

std::optional<double> ToolSearchScorer::score(const ToolItem &tool, const QString &query, bool allowFuzzy) const
{
    return score(tool, ToolSearchKey::of(tool), query, query.toLower(), allowFuzzy);
}

std::optional<double> ToolSearchScorer::score(const ToolItem &tool, const ToolSearchKey &key, const QString &query,
                                              const QString &q, bool allowFuzzy) const
{
    // An empty lowered query matches nothing, so it gives no score at all, not a full one.
    if (q.isEmpty()) {
        return std::nullopt;
    }
    if (key.nameLower == q) {
        return exactNameScore;
    }
    if (key.nameLower.startsWith(q)) {
        return prefixNameScore;
    }
    double best = 0;
    bool matched = false;
    const auto consider = [&](double value) {
        best = std::max(best, value);
        matched = true;
    };
    if (key.nameLower.contains(q)) {
        consider(substringNameScore);
    }
    // Fuzzy name and provider matches only matter while they can still raise best: a substring match already scores
    // above their cap.
    if (allowFuzzy && best < substringNameScore) {
        // Fuzzy matching runs on the original-case query and name, not the lowered key. A fuzzy
        // score is kept only at or above minimumThreshold and is capped at fuzzyNameScore, so with
        // the defaults 0.9 becomes 0.55 and 0.2 is dropped.
        const double f = FuzzyMatcher::matchUncached(query, tool.name);
        if (f >= minimumThreshold) {
            consider(std::min(f, fuzzyNameScore));
        }
    }
    if (key.providerLower.contains(q)) {
        consider(substringNameScore);
    }
    if (allowFuzzy && best < substringNameScore) {
        const double f = FuzzyMatcher::matchUncached(query, tool.providerId);
        if (f >= minimumThreshold) {
            consider(std::min(f, fuzzyNameScore));
        }
    }
    // The description tiers are reached only when no name or provider substring matched.
    if (best < substringNameScore) {
        if (key.descriptionLower.startsWith(q)) {
            return prefixDescScore;
        }
        if (key.descriptionLower.contains(q)) {
            return substringDescScore;
        }
        // Fuzzy description matching is tried only when nothing at all has matched, not merely
        // when best is low.
        if (allowFuzzy && !matched) {
            const double f = FuzzyMatcher::matchUncached(query, tool.metadata.value(QStringLiteral("description")));
            if (f >= minimumThreshold) {
                return std::min(f, fuzzyDescScore);
            }
        }
    }
    // A best below the threshold, including 0 when nothing matched, means no match.
    if (best < minimumThreshold) {
        return std::nullopt;
    }
    return best;
}

} // namespace mivolk
