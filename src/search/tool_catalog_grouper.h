#pragma once

#include "search/search_result.h"

#include <QtCore/QList>

#include <cstddef>
#include <optional>

namespace mivolk {

// Groups the empty-query catalog into at most four sections, "Skills", "Agents", "Commands", "Workflows", in that
// order, each keeping the input's order. The built-in Settings and Quit commands, rules and non-tool results are left
// out; empty sections are never returned. Pure.
struct ToolCatalogGrouper {
    static QList<CatalogSection> group(const QList<SearchResult> &results);
    // The same, moving the results into their sections.
    static QList<CatalogSection> group(QList<SearchResult> &&results);

    static constexpr std::size_t kSectionCount = 4;
    // The section (0 "Skills" ... 3 "Workflows") a result with these fields goes to, or none when it is left out.
    static std::optional<std::size_t> sectionOf(SearchResultType type, const QString &title,
                                                const std::optional<QString> &commandId);
    static QString sectionTitle(std::size_t section);
};

} // namespace mivolk
