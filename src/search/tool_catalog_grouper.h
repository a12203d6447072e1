#pragma once

#include "search/search_result.h"

#include <QtCore/QList>

namespace mivolk {

// Groups the empty-query catalog into at most four sections, "Skills", "Agents", "Commands", "Workflows", in that
// order, each keeping the input's order. The built-in Settings and Quit commands, rules and non-tool results are left
// out; empty sections are never returned. Pure.
struct ToolCatalogGrouper {
    static QList<CatalogSection> group(const QList<SearchResult> &results);
    // The same, moving the results into their sections.
    static QList<CatalogSection> group(QList<SearchResult> &&results);
};

} // namespace mivolk
