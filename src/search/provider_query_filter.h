#pragma once

#include "config/tool_model.h"

#include <QtCore/QString>

#include <optional>

namespace mivolk {

struct ProviderQueryFilterResult {
    std::optional<QString> providerId;
    std::optional<ToolCategory> category;
    QString remainingQuery; // in the user's letter case

    bool operator==(const ProviderQueryFilterResult &) const = default;
};

// Takes a provider word and a category word off the start or end of a launcher query ("claude review",
// "review skills", "skills claude review"). At most one of each; the provider is tried first in every pass. Pure.
struct ProviderQueryFilter {
    static ProviderQueryFilterResult parse(const QString &query);
};

} // namespace mivolk
