/*
 * Sorts catalog results into four fixed sections, by result type, and leaves out results that
 * sectionOf rejects. The section index of each type is its position in the kSections table, and
 * that order is also the output order. The rvalue group works in three passes: it finds and counts
 * each result's section, reserves each list, then moves the results in. The const overload copies
 * its input and hands the copy to the rvalue overload.
 */
#include "search/tool_catalog_grouper.h"

#include <array>
#include <cstdint>
#include <vector>

namespace mivolk {

namespace {

// A match on either the command id or the title is enough, so a result with no command id is still
// dropped when its title matches.
bool isExcludedCommand(const QString &title, const std::optional<QString> &commandId)
{
    static const QStringList excludedCommandIds = {QStringLiteral("com.ostrane.mivolk.command.settings"),
                                                   QStringLiteral("com.ostrane.mivolk.command.quit")};
    static const QStringList excludedTitles = {QStringLiteral("Mivolk Settings"), QStringLiteral("Quit Mivolk")};
    return (commandId && excludedCommandIds.contains(*commandId)) || excludedTitles.contains(title);
}

struct Section {
    SearchResultType type;
    const char *title;
};

// A section's index is its position here, so sectionOf(SearchResultType::command, ...) gives 2 and
// sectionTitle(2) gives "Commands".
constexpr std::array<Section, ToolCatalogGrouper::kSectionCount> kSections = {
    {{SearchResultType::skill, "Skills"},
     {SearchResultType::agent, "Agents"},
     {SearchResultType::command, "Commands"},
     {SearchResultType::workflow, "Workflows"}}};

} // namespace

QList<CatalogSection> ToolCatalogGrouper::group(const QList<SearchResult> &results)
{
    // The copy is what gets moved from, so the caller's list keeps its results.
    return group(QList<SearchResult>(results));
}

std::optional<std::size_t> ToolCatalogGrouper::sectionOf(SearchResultType type, const QString &title,
                                                         const std::optional<QString> &commandId)
{
    if (!isToolCategory(type) || isExcludedCommand(title, commandId)) {
        return std::nullopt;
    }
    // A tool type with no row in the table also ends up with no section.
    for (std::size_t i = 0; i < kSections.size(); ++i) {
        if (kSections[i].type == type) {
            return i;
        }
    }
    return std::nullopt;
}

QString ToolCatalogGrouper::sectionTitle(std::size_t section)
{
    // An index past the table, such as 4, gives an empty title rather than reading out of bounds.
    return section < kSections.size() ? QString::fromLatin1(kSections[section].title) : QString();
}

QList<CatalogSection> ToolCatalogGrouper::group(QList<SearchResult> &&results)
{
    // Each result's section, found once; the sections are then sized before the results move in.
    constexpr std::uint8_t kNone = kSectionCount;
    // kNone is 4, one past the last index, so it fits the uint8_t slots and can never be mistaken
    // for a real section.
    std::vector<std::uint8_t> sectionOfResult(static_cast<std::size_t>(results.size()), kNone);
    std::array<qsizetype, kSectionCount> counts{};
    for (qsizetype r = 0; r < results.size(); ++r) {
        const SearchResult &result = results.at(r);
        if (const auto section = sectionOf(result.type, result.title, result.commandId)) {
            sectionOfResult[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(*section);
            ++counts[*section];
        }
    }
    std::array<QList<SearchResult>, kSectionCount> lists;
    for (std::size_t i = 0; i < kSectionCount; ++i) {
        lists[i].reserve(counts[i]);
    }
    // Results that were placed are left moved-from in the input list.
    for (qsizetype r = 0; r < results.size(); ++r) {
        const std::uint8_t section = sectionOfResult[static_cast<std::size_t>(r)];
        if (section != kNone) {
            lists[section].append(std::move(results[r]));
        }
    }
    QList<CatalogSection> sections;
    for (std::size_t i = 0; i < kSectionCount; ++i) {
        // With only agents and workflows in the input, the result is two sections, "Agents" then
        // "Workflows".
        if (!lists[i].isEmpty()) {
            sections.append(CatalogSection{sectionTitle(i), std::move(lists[i])});
        }
    }
    return sections;
}

} // namespace mivolk
