#include "search/tools_manager.h"

#include "search/tools_result_provider.h"

#include <algorithm>

namespace mivolk {

namespace {

// The same components in the same order: everything but the ids, which every scan makes anew.
bool sameComponents(const QList<ToolItem> &found, const QList<ToolItem> &stored)
{
    return std::equal(
        found.begin(), found.end(), stored.begin(), stored.end(), [](const ToolItem &a, const ToolItem &b) {
            return a.name == b.name && a.category == b.category && a.path == b.path && a.providerId == b.providerId &&
                   a.metadata == b.metadata && a.removalPath() == b.removalPath();
        });
}

} // namespace

QList<ToolItem> ToolsManager::tools() const
{
    const std::lock_guard lock(m_mutex);
    return m_allTools;
}

QList<ToolItem> ToolsManager::globalTools() const
{
    const std::lock_guard lock(m_mutex);
    return m_cachedGlobalTools;
}

ToolResultTexts ToolResultTexts::of(const ToolItem &tool)
{
    const auto icon = tool.metadata.constFind(QStringLiteral("icon"));
    const auto project = tool.metadata.constFind(QStringLiteral("projectName"));
    return {ToolsResultProvider::commandId(tool), displayName(tool.category),
            icon != tool.metadata.constEnd() ? *icon : ToolsResultProvider::systemIconName(tool.category),
            InvocationRule::invoke(tool),
            project != tool.metadata.constEnd() ? std::optional<QString>(*project) : std::nullopt};
}

ToolsManager::Snapshot ToolsManager::snapshot() const
{
    const std::lock_guard lock(m_mutex);
    return {m_allTools, m_allKeys, m_allTexts, m_catalog};
}

QList<ToolItem> ToolsManager::projectTools() const
{
    const std::lock_guard lock(m_mutex);
    return m_cachedProjectTools;
}

void ToolsManager::refreshAll(const QList<ToolItem> &globalItems, const QList<ProjectComponent> &projectComponents)
{
    // Built outside the lock: readers wait only for the swap.
    QList<ToolItem> projectItems = ProjectToolItemAdapter::toToolItems(projectComponents);
    // A rescan that finds what is stored keeps it: the search texts, the catalog built from them and the revision
    // stay, and the memory of what the scan found is freed at once instead of replacing records spread over the
    // heap.
    {
        QList<ToolItem> storedGlobal;
        QList<ToolItem> storedProject;
        bool anyStored = false;
        {
            const std::lock_guard lock(m_mutex);
            storedGlobal = m_cachedGlobalTools;
            storedProject = m_cachedProjectTools;
            anyStored = m_revision > 0;
        }
        if (anyStored && sameComponents(globalItems, storedGlobal) && sameComponents(projectItems, storedProject)) {
            return;
        }
    }
    QList<ToolItem> all;
    all.reserve(globalItems.size() + projectItems.size());
    all.append(globalItems);
    all.append(projectItems);
    QList<ToolSearchKey> keys;
    QList<ToolResultTexts> texts;
    keys.reserve(all.size());
    texts.reserve(all.size());
    std::array<QList<qsizetype>, ToolCatalogGrouper::kSectionCount> catalog;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const ToolItem &tool = all.at(i);
        keys.append(ToolSearchKey::of(tool));
        texts.append(ToolResultTexts::of(tool));
        // Where the tool's catalog row goes, as the grouper places it (a component's row titles it by name).
        if (const auto section = ToolCatalogGrouper::sectionOf(
                ToolsResultProvider::mapCategoryToResultType(tool.category), tool.name, texts.back().commandId)) {
            catalog[*section].append(i);
        }
    }
    const std::lock_guard lock(m_mutex);
    m_catalog = std::move(catalog);
    m_allKeys = std::move(keys);
    m_allTexts = std::move(texts);
    m_cachedGlobalTools = globalItems;
    m_cachedProjectTools = std::move(projectItems);
    m_allTools = std::move(all);
    ++m_revision;
}

std::uint64_t ToolsManager::revision() const
{
    const std::lock_guard lock(m_mutex);
    return m_revision;
}

void ToolsScanState::setIsScanning(bool scanning)
{
    if (m_isScanning == scanning) {
        return;
    }
    m_isScanning = scanning;
    Q_EMIT isScanningChanged(scanning);
}

} // namespace mivolk
