#include "search/tools_manager.h"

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

ToolsManager::Snapshot ToolsManager::snapshot() const
{
    const std::lock_guard lock(m_mutex);
    return {m_allTools, m_allKeys};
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
    keys.reserve(all.size());
    for (const ToolItem &tool : all) {
        keys.append(ToolSearchKey::of(tool));
    }
    const std::lock_guard lock(m_mutex);
    m_allKeys = std::move(keys);
    m_cachedGlobalTools = globalItems;
    m_cachedProjectTools = std::move(projectItems);
    m_allTools = std::move(all);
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
