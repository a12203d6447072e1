/*
 * Turns the tools held by ToolsManager into launcher results. Each call takes one snapshot holding
 * the tools, their lowered keys, their precomputed result texts and the catalog grouping, so an
 * index means the same tool in every list for the whole call. getResults scores every tool with
 * ToolSearchScorer, in chunks through forEachChunk on the pool, then builds SearchResult objects
 * only for the matches it keeps. getCatalogSections builds its rows straight from the stored
 * grouping. The static helpers supply the icon names, result types and command ids that
 * ToolResultTexts is built from.
 */
#include "search/tools_result_provider.h"

#include "search/tool_catalog_grouper.h"
#include "search/tools_manager.h"

#include "base/parallel_chunks.h"

#include <QtCore/QThreadPool>

#include <cmath>

#include <algorithm>

namespace mivolk {

namespace {

// The metadata key whose value, when present, is appended to the command id.
const QString kProjectName = QStringLiteral("projectName");
// Lists at least this long are scored in parallel, in chunks of this size.
constexpr qsizetype kParallelChunk = 1024;

} // namespace

// A null pool falls back to Qt's global thread pool, so m_pool is never null after construction.
ToolsResultProvider::ToolsResultProvider(const ToolsManager &toolsManager, PasteActionFactory pasteActionFactory,
                                         std::function<bool()> autoPasteEnabled, QThreadPool *pool)
    : m_toolsManager(toolsManager), m_pasteActionFactory(std::move(pasteActionFactory)),
      m_autoPasteEnabled(std::move(autoPasteEnabled)), m_pool(pool ? pool : QThreadPool::globalInstance())
{
}

QString ToolsResultProvider::systemIconName(ToolCategory category)
{
    switch (category) {
    case ToolCategory::skill:
        return QStringLiteral("sparkles");
    case ToolCategory::agent:
        return QStringLiteral("person.2");
    case ToolCategory::command:
        return QStringLiteral("terminal");
    case ToolCategory::workflow:
        return QStringLiteral("arrow.triangle.branch");
    case ToolCategory::rule:
        return QStringLiteral("list.bullet.rectangle");
    }
    // Reached only for a value outside the five enumerators, and then gives an empty icon name.
    return {};
}

SearchResultType ToolsResultProvider::mapCategoryToResultType(ToolCategory category)
{
    switch (category) {
    case ToolCategory::skill:
        return SearchResultType::skill;
    case ToolCategory::agent:
        return SearchResultType::agent;
    case ToolCategory::command:
        return SearchResultType::command;
    case ToolCategory::workflow:
        return SearchResultType::workflow;
    case ToolCategory::rule:
        return SearchResultType::rule;
    }
    // Reached only for a value outside the five enumerators.
    return SearchResultType::command;
}

QString ToolsResultProvider::commandId(const ToolItem &tool)
{
    // Built from provider, category text and name, joined by dots. Two tools whose parts and
    // project name are equal get equal ids.
    QString id = QStringLiteral("tool.") + tool.providerId + QLatin1Char('.') + toString(tool.category) +
                 QLatin1Char('.') + tool.name;
    const auto project = tool.metadata.constFind(kProjectName);
    if (project != tool.metadata.constEnd()) {
        id += QLatin1Char('.') + *project;
    }
    return id;
}

SearchResult ToolsResultProvider::createSearchResult(const ToolItem &tool, const ToolResultTexts &texts,
                                                     bool autoPaste) const
{
    std::optional<SearchResultAccessory> accessory;
    // Only tools carrying a project name get a badge, and the badge shows that name.
    if (texts.projectName) {
        accessory = SearchResultAccessory::badge(*texts.projectName);
    }
    // Without a paste factory the result carries no action (nullptr).
    return SearchResult(
        tool.name, texts.subtitle, SearchIcon::system(texts.iconName), mapCategoryToResultType(tool.category),
        std::nullopt, std::nullopt, std::nullopt, texts.commandId, std::move(accessory),
        m_pasteActionFactory ? m_pasteActionFactory(texts.invokeCommand, autoPaste) : nullptr, tool.providerId);
}

QList<ScoredResult> ToolsResultProvider::getResults(const QString &query, const SearchContext &context)
{
    return getResults(query, context.resultLimit);
}

QList<CatalogSection> ToolsResultProvider::getCatalogSections()
{
    const ToolsManager::Snapshot snapshot = m_toolsManager.snapshot();
    // The auto-paste setting is read once, so every row built in this call carries the same value.
    // A missing callback counts as off.
    const bool autoPaste = m_autoPasteEnabled && m_autoPasteEnabled();
    QList<CatalogSection> sections;
    for (std::size_t section = 0; section < snapshot.catalog.size(); ++section) {
        const QList<qsizetype> &members = snapshot.catalog[section];
        // Empty sections are skipped, so the list may hold fewer than kSectionCount sections.
        if (members.isEmpty()) {
            continue;
        }
        QList<SearchResult> results;
        results.reserve(members.size());
        for (const qsizetype i : members) {
            results.append(createSearchResult(snapshot.tools[i], snapshot.texts[i], autoPaste));
        }
        sections.append(CatalogSection{ToolCatalogGrouper::sectionTitle(section), std::move(results)});
    }
    return sections;
}

QList<ScoredResult> ToolsResultProvider::getResults(const QString &query, qsizetype limit)
{
    const ToolsManager::Snapshot snapshot = m_toolsManager.snapshot();
    const bool autoPaste = m_autoPasteEnabled && m_autoPasteEnabled();
    const qsizetype total = snapshot.tools.size();
    QList<ScoredResult> pairs;
    // An empty query skips scoring. It returns the first limit tools in stored order, each scored
    // 1.0, or all of them when limit is 0 or negative.
    if (query.isEmpty()) {
        const qsizetype count = limit > 0 ? std::min(limit, total) : total;
        pairs.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            pairs.emplaceBack(createSearchResult(snapshot.tools[i], snapshot.texts[i], autoPaste), 1.0);
        }
        return pairs;
    }
    // Score everything first (in parallel for long lists); results are built only for the pairs that are kept.
    const QString queryLower = query.toLower();
    // NaN marks a tool that got no score. Each chunk writes only the indexes in its own range.
    std::vector<double> scores(static_cast<std::size_t>(total), std::nan(""));
    forEachChunk(
        total, kParallelChunk,
        [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i) {
                if (const auto score = m_scorer.score(snapshot.tools[i], snapshot.keys[i], query, queryLower, true)) {
                    scores[static_cast<std::size_t>(i)] = *score;
                }
            }
        },
        m_pool);
    // Matches are collected in index order, which is what lets the index act as the tie-breaker
    // below.
    std::vector<std::pair<qsizetype, double>> matches;
    for (qsizetype i = 0; i < total; ++i) {
        const double score = scores[static_cast<std::size_t>(i)];
        if (!std::isnan(score)) {
            matches.emplace_back(i, score);
        }
    }
    // Best first; equal scores keep the stored order (the index breaks the tie, which makes the partial sort stable).
    const auto better = [](const auto &a, const auto &b) {
        // With this order, (3, 0.8) ranks before (7, 0.8) and after (9, 0.95).
        return a.second > b.second || (a.second == b.second && a.first < b.first);
    };
    const std::size_t keep =
        limit > 0 ? std::min<std::size_t>(static_cast<std::size_t>(limit), matches.size()) : matches.size();
    // Only the first keep entries end up ordered. With 10 matches and limit 3, three are sorted
    // and the other seven are left in no order.
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(keep), matches.end(), better);
    pairs.reserve(static_cast<qsizetype>(keep));
    for (std::size_t k = 0; k < keep; ++k) {
        pairs.emplaceBack(
            createSearchResult(snapshot.tools[matches[k].first], snapshot.texts[matches[k].first], autoPaste),
            matches[k].second);
    }
    return pairs;
}

} // namespace mivolk
