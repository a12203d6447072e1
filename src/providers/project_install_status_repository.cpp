/*
 * Keeps one shared install-status index of all registered projects behind a mutex. getIndex builds
 * it on first use and refresh replaces it; both call buildIndex with the lock held, so no reader
 * sees a half-built index. An index handed out earlier stays alive for its holders after a
 * refresh, because it is shared through a shared_ptr.
 */
#include "providers/project_install_status_repository.h"

#include "projects/project_registry_store.h"

namespace mivolk {

ProjectInstallStatusRepository::ProjectInstallStatusRepository(const ProjectRegistryStore &registry,
                                                               MultiProviderProjectScanner scanner)
    : m_registry(registry), m_scanner(std::move(scanner))
{
}

std::shared_ptr<const ProjectInstallStatusIndex> ProjectInstallStatusRepository::getIndex()
{
    const std::lock_guard lock(m_lock);
    if (!m_cachedIndex) {
        m_cachedIndex = buildIndex();
    }
    return m_cachedIndex;
}

void ProjectInstallStatusRepository::refresh()
{
    const std::lock_guard lock(m_lock);
    m_cachedIndex = buildIndex();
}

int ProjectInstallStatusRepository::buildCount() const
{
    const std::lock_guard lock(m_lock);
    return m_buildCount;
}

std::shared_ptr<const ProjectInstallStatusIndex> ProjectInstallStatusRepository::buildIndex()
{
    // Counted under the lock, because buildIndex is only called from getIndex and refresh, both of
    // which hold m_lock.
    ++m_buildCount;
    auto index = std::make_shared<ProjectInstallStatusIndex>();
    for (const Project &project : m_registry.validateAllProjectStatuses()) {
        // A missing project is recorded as missing, and its path is not scanned.
        if (project.status == ProjectStatus::missing) {
            index->indexMissingProject(project.id);
        } else {
            index->indexComponents(project.id, m_scanner.scanProject(project.canonicalPath));
        }
    }
    return index;
}

} // namespace mivolk
