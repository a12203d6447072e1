#pragma once

#include "config/tool_model.h"

#include <QtCore/QString>

#include <optional>

namespace mivolk {

// The lower-cased texts a component is matched on. Worth keeping beside a component that is scored again and again.
struct ToolSearchKey {
    QString nameLower;
    QString providerLower;
    QString descriptionLower; // empty when the component has no "description"

    static ToolSearchKey of(const ToolItem &tool);
};

// How well one component matches a query, in 0...1, or no match: exact name, name prefix, name or provider
// substring, fuzzy name or provider (capped), description prefix, description substring, fuzzy description (capped),
// tried in that order. Immutable; any thread.
struct ToolSearchScorer {
    double minimumThreshold = 0.25;
    double exactNameScore = 1.0;
    double prefixNameScore = 0.95;
    double substringNameScore = 0.8;
    double fuzzyNameScore = 0.55;
    double prefixDescScore = 0.45;
    double substringDescScore = 0.35;
    double fuzzyDescScore = 0.25;

    std::optional<double> score(const ToolItem &tool, const QString &query, bool allowFuzzy) const;
    // The same with the component's lower-cased texts and the lower-cased query already at hand.
    std::optional<double> score(const ToolItem &tool, const ToolSearchKey &key, const QString &query,
                                const QString &queryLower, bool allowFuzzy) const;
};

} // namespace mivolk
