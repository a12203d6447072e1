/*
 * Turns the tool catalog held by ToolsManager into launcher results. getResults takes one snapshot
 * per call, so every result of a call comes from the same tool list. It also reads the auto-paste
 * setting once per call, so all rows of that call agree on it. An empty query lists every tool at
 * score 1.0 in stored order; otherwise each tool is scored against the query and results are built
 * only for the matches. createSearchResult maps a tool's category to its icon, result type and
 * subtitle, and lets metadata replace the icon and add a project badge.
 */
#include "search/providers/tools_result_provider.h"

#include "search/tools_manager.h"

#include <algorithm>

namespace mivolk {

namespace {

// Metadata key whose value, when present, becomes a badge and extends the command id, so the same
// tool in two projects gets two distinct ids.
const QString kProjectName = QStringLiteral("projectName");
const QString kIcon = QStringLiteral("icon");

} // namespace

ToolsResultProvider::ToolsResultProvider(const ToolsManager &toolsManager, PasteActionFactory pasteActionFactory,
                                         std::function<bool()> autoPasteEnabled)
    : m_toolsManager(toolsManager), m_pasteActionFactory(std::move(pasteActionFactory)),
      m_autoPasteEnabled(std::move(autoPasteEnabled))
{
}

// A category value outside the listed cases falls through to an empty icon name.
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
    return {};
}

// A category value outside the listed cases falls back to command.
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
    return SearchResultType::command;
}

// Built as "tool.<providerId>.<category>.<name>", plus ".<project>" when metadata holds
// projectName; e.g. provider "p", tool "fmt", project "web" gives "tool.p.<category>.fmt.web".
QString ToolsResultProvider::commandId(const ToolItem &tool)
{
    QString id = QStringLiteral("tool.") + tool.providerId + QLatin1Char('.') + toString(tool.category) +
                 QLatin1Char('.') + tool.name;
    const auto project = tool.metadata.constFind(kProjectName);
    if (project != tool.metadata.constEnd()) {
        id += QLatin1Char('.') + *project;
    }
    return id;
}

// A metadata icon replaces the category symbol. Without a paste action factory, the result carries
// no action.
SearchResult ToolsResultProvider::createSearchResult(const ToolItem &tool, bool autoPaste) const
{
    const auto icon = tool.metadata.constFind(kIcon);
    const auto project = tool.metadata.constFind(kProjectName);
    std::optional<SearchResultAccessory> accessory;
    if (project != tool.metadata.constEnd()) {
        accessory = SearchResultAccessory::badge(*project);
    }
    return SearchResult(tool.name, displayName(tool.category),
                        SearchIcon::system(icon != tool.metadata.constEnd() ? *icon : systemIconName(tool.category)),
                        mapCategoryToResultType(tool.category), std::nullopt, std::nullopt, std::nullopt,
                        commandId(tool), std::move(accessory),
                        m_pasteActionFactory ? m_pasteActionFactory(InvocationRule::invoke(tool), autoPaste) : nullptr,
                        tool.providerId);
}

// The context is ignored, so its resultLimit and usage scores neither cut nor reorder this
// provider's list.
QList<ScoredResult> ToolsResultProvider::getResults(const QString &query, const SearchContext &)
{
    return getResults(query);
}

QList<ScoredResult> ToolsResultProvider::getResults(const QString &query)
{
    const ToolsManager::Snapshot snapshot = m_toolsManager.snapshot();
    // An unset callback counts as off.
    const bool autoPaste = m_autoPasteEnabled && m_autoPasteEnabled();
    QList<ScoredResult> pairs;
    if (query.isEmpty()) {
        pairs.reserve(snapshot.tools.size());
        for (const ToolItem &tool : snapshot.tools) {
            pairs.append({createSearchResult(tool, autoPaste), 1.0});
        }
        return pairs;
    }
    // Score first and build results only for the matches, best first; equal scores keep the stored order.
    const QString queryLower = query.toLower();
    std::vector<std::pair<qsizetype, double>> matches;
    for (qsizetype i = 0; i < snapshot.tools.size(); ++i) {
        // keys is read at the same index as tools, so the snapshot must hold one key per tool. A
        // tool the scorer gives no score is skipped.
        if (const auto score = m_scorer.score(snapshot.tools[i], snapshot.keys[i], query, queryLower, true)) {
            matches.emplace_back(i, *score);
        }
    }
    // E.g. scores 0.7, 0.9 and 0.7 at indices 0, 1 and 2 come out in the order 1, 0, 2.
    std::stable_sort(matches.begin(), matches.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    pairs.reserve(static_cast<qsizetype>(matches.size()));
    for (const auto &[index, score] : matches) {
        pairs.append({createSearchResult(snapshot.tools[index], autoPaste), score});
    }
    return pairs;
}

} // namespace mivolk
