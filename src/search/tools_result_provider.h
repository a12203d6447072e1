#pragma once

#include "search/command_action.h"
#include "search/result_provider.h"
#include "search/tool_search_scorer.h"

class QThreadPool;

#include <functional>
#include <memory>

namespace mivolk {

class ToolsManager;
struct ToolResultTexts;

// Makes the action that copies (and, when allowed, pastes) a component's invocation text. The application hands in
// the desktop's paste action; tests hand in a fake.
using PasteActionFactory = std::function<std::shared_ptr<CommandAction>(const QString &invokeCommand, bool autoPaste)>;

// The components found by the background scan as launcher results. An empty query gives every component with score
// 1.0 in stored order (the catalog); any other query the scored matches, best first, ties in stored order. Usage plays
// no part. Keeps nothing between calls.
class ToolsResultProvider final : public ResultProvider {
public:
    // autoPasteEnabled is read once per call, so results carry the setting as it was when they were built.
    // pool: where large lists are scored in parallel; none is the global pool.
    ToolsResultProvider(const ToolsManager &toolsManager, PasteActionFactory pasteActionFactory,
                        std::function<bool()> autoPasteEnabled, QThreadPool *pool = nullptr);

    QList<ScoredResult> getResults(const QString &query, const SearchContext &context) override;
    // The same without a search context (the catalog loader). limit > 0 keeps only the best limit pairs.
    QList<ScoredResult> getResults(const QString &query, qsizetype limit = 0);
    // The empty-query catalog, grouped: the same sections as ToolCatalogGrouper::group over getResults(QString()),
    // with each row built once, straight into its section, from the grouping the last scan worked out.
    QList<CatalogSection> getCatalogSections();

    static QString systemIconName(ToolCategory category);
    static SearchResultType mapCategoryToResultType(ToolCategory category);
    // "tool." + provider + "." + category + "." + name, then "." + project name for a project component.
    static QString commandId(const ToolItem &tool);

private:
    SearchResult createSearchResult(const ToolItem &tool, const ToolResultTexts &texts, bool autoPaste) const;

    const ToolsManager &m_toolsManager;
    ToolSearchScorer m_scorer;
    PasteActionFactory m_pasteActionFactory;
    std::function<bool()> m_autoPasteEnabled;
    QThreadPool *m_pool;
};

} // namespace mivolk
