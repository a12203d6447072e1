/*
 * Turns "lib" queries into launcher rows that list global components. getResults parses the query
 * and builds a LibraryManagementIndex from the tools manager's global tools, using the
 * application's path rules when they are given. filteredItems narrows the index by text, state,
 * provider and category. createResult then makes one row per item, each carrying a
 * LibraryMoveToProjectAction, and rows keep index order through slightly falling scores.
 */
#include "providers/global_library_result_provider.h"

#include "projects/library_management_index.h"
#include "projects/library_query_parser.h"
#include "search/tools_manager.h"
#include "search/tools_result_provider.h"

namespace mivolk {

namespace {

// First letter of every blank-separated word upper-case, the rest lower-case: "code review" -> "Code Review".
QString capitalizedWords(const QString &text)
{
    // The text is lower-cased first, so "CODE review" gives "Code Review"; any whitespace
    // character starts a new word.
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

QString matchKeyTail(const LibraryManagementMatchKey &key)
{
    // Joins the provider ID, category text and normalised name with dots. Row IDs and action IDs
    // share it, so both name the same item.
    return key.providerID + u'.' + toString(key.category) + u'.' + key.normalizedName;
}

QList<LibraryManagementItem> filteredItems(const LibraryManagementIndex &index, const GlobalLibraryQuery &query)
{
    // With no search text, every item is taken; otherwise only those whose name contains the text.
    QList<LibraryManagementItem> items =
        query.searchText.isEmpty() ? index.allItems() : searchLibraryIndex(index, query.searchText);
    // Drops empty items, items whose provider ID is "gemini" in any letter case, and, when the
    // query names a category, items of any other category.
    items.removeIf([&](const LibraryManagementItem &item) {
        return item.computedState() == LibraryManagementItemState::empty ||
               item.matchKey.providerID.toLower() == u"gemini" ||
               (query.category && item.matchKey.category != *query.category);
    });
    return items;
}

SearchResult createResult(const LibraryManagementItem &item)
{
    const LibraryManagementMatchKey &key = item.matchKey;
    const QString subtitle = providerDisplayName(key.providerID) + QStringLiteral(" \u00B7 ") +
                             displayName(key.category) + QStringLiteral(" \u00B7 Global only");
    return SearchResult(capitalizedWords(key.normalizedName), subtitle,
                        SearchIcon::system(ToolsResultProvider::systemIconName(key.category)),
                        ToolsResultProvider::mapCategoryToResultType(key.category), std::nullopt, std::nullopt,
                        std::nullopt, QStringLiteral("global-library.") + matchKeyTail(key),
                        SearchResultAccessory::badge(QStringLiteral("Global")),
                        std::make_shared<LibraryMoveToProjectAction>(item), key.providerID);
}

} // namespace

QList<LibraryManagementItem> searchLibraryIndex(const LibraryManagementIndex &index, const QString &query)
{
    // Both sides are lower-cased, so "Rev" matches "code review"; an empty query keeps every item.
    const QString lowered = query.toLower();
    QList<LibraryManagementItem> items = index.allItems();
    items.removeIf(
        [&](const LibraryManagementItem &item) { return !item.matchKey.normalizedName.toLower().contains(lowered); });
    return items;
}

QString LibraryMoveToProjectAction::id() const
{
    return QStringLiteral("global-library.move.") + matchKeyTail(m_item.matchKey);
}

ActionResult LibraryMoveToProjectAction::execute()
{
    // Takes the first source path, or "unknown" when there is none; it only reports a message and
    // moves nothing.
    const QString source = m_item.sources.isEmpty() ? QStringLiteral("unknown") : m_item.sources.first().sourcePath;
    return ActionResult::success(QStringLiteral("Would move to project: ") + source);
}

GlobalLibraryResultProvider::GlobalLibraryResultProvider(const ToolsManager &toolsManager,
                                                         const ProviderTargetPaths *paths)
    : m_toolsManager(toolsManager), m_paths(paths)
{
}

QList<ScoredResult> GlobalLibraryResultProvider::getResults(const QString &, const SearchContext &context)
{
    const std::optional<GlobalLibraryQuery> query = GlobalLibraryQueryParser::parse(context.query);
    if (!query) {
        // A query that does not parse as a library query gives no rows.
        return {};
    }
    const QList<ToolItem> globalTools = m_toolsManager.globalTools();
    // Without path rules, the two-argument constructor is used.
    const LibraryManagementIndex index =
        m_paths ? LibraryManagementIndex(globalTools, {}, *m_paths) : LibraryManagementIndex(globalTools, {});
    QList<ScoredResult> results;
    qsizetype position = 0;
    for (const LibraryManagementItem &item : filteredItems(index, *query)) {
        // Scores fall by 0.001 per position, so the first row gets 1.0 and the third 0.998,
        // keeping index order in the ranking.
        results.append({createResult(item), 1.0 - 0.001 * position++});
    }
    return results;
}

} // namespace mivolk
