#include "search/tool_catalog_grouper.h"

#include <array>

namespace mivolk {

namespace {

bool isExcludedCommand(const SearchResult &result)
{
    static const QStringList excludedCommandIds = {QStringLiteral("com.ostrane.mivolk.command.settings"),
                                                   QStringLiteral("com.ostrane.mivolk.command.quit")};
    static const QStringList excludedTitles = {QStringLiteral("Mivolk Settings"), QStringLiteral("Quit Mivolk")};
    return (result.commandId && excludedCommandIds.contains(*result.commandId)) ||
           excludedTitles.contains(result.title);
}

struct Section {
    SearchResultType type;
    const char *title;
};

constexpr std::array<Section, 4> kSections = {{{SearchResultType::skill, "Skills"},
                                               {SearchResultType::agent, "Agents"},
                                               {SearchResultType::command, "Commands"},
                                               {SearchResultType::workflow, "Workflows"}}};

} // namespace

QList<CatalogSection> ToolCatalogGrouper::group(const QList<SearchResult> &results)
{
    return group(QList<SearchResult>(results));
}

QList<CatalogSection> ToolCatalogGrouper::group(QList<SearchResult> &&results)
{
    std::array<QList<SearchResult>, kSections.size()> lists;
    for (SearchResult &result : results) {
        if (!isToolCategory(result.type) || isExcludedCommand(result)) {
            continue;
        }
        for (std::size_t i = 0; i < kSections.size(); ++i) {
            if (kSections[i].type == result.type) {
                lists[i].append(std::move(result));
                break;
            }
        }
    }
    QList<CatalogSection> sections;
    for (std::size_t i = 0; i < kSections.size(); ++i) {
        if (!lists[i].isEmpty()) {
            sections.append(CatalogSection{QString::fromLatin1(kSections[i].title), std::move(lists[i])});
        }
    }
    return sections;
}

} // namespace mivolk
