#include "search/tools_manager.h"

#include "search/providers/tools_result_provider.h"

namespace mivolk {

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
