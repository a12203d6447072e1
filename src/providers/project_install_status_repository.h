#pragma once

#include "projects/project_component_scanner.h"
#include "projects/project_install_status_index.h"

#include <memory>
#include <mutex>

namespace mivolk {

class ProjectRegistryStore;

// The process's install-status index of all registered projects, built on first use and rebuilt by refresh() after
// anything changes what is installed in projects. A build scans every valid project afresh with the lock held, so a
// reader waits for a running build and always gets a complete index. Any thread.
class ProjectInstallStatusRepository {
public:
    ProjectInstallStatusRepository(const ProjectRegistryStore &registry, MultiProviderProjectScanner scanner);

    // The cached index, built first when there is none; the same object until the next refresh().
    std::shared_ptr<const ProjectInstallStatusIndex> getIndex();
    // Builds a new index and puts it in place of the cached one.
    void refresh();
    // Builds since creation.
    int buildCount() const;

private:
    std::shared_ptr<const ProjectInstallStatusIndex> buildIndex();

    const ProjectRegistryStore &m_registry;
    MultiProviderProjectScanner m_scanner;
    mutable std::mutex m_lock;
    std::shared_ptr<const ProjectInstallStatusIndex> m_cachedIndex;
    int m_buildCount = 0;
};

} // namespace mivolk
