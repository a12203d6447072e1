#pragma once

#include "projects/project_component_scanner.h"

#include <QtCore/QList>

namespace mivolk {

class ProjectRegistryStore;

// The components of every registered project whose folder is there now, in registry order, each with the project's
// display name under "projectName". Synchronous and blocking: for the scan's worker thread. Never fails: an
// unreadable registry gives no projects, a vanished folder no components.
QList<ProjectComponent> scanAllValidProjects(const ProjectRegistryStore &registry,
                                             const MultiProviderProjectScanner &scanner);

} // namespace mivolk
