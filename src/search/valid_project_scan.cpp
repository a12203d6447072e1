#include "search/valid_project_scan.h"

#include "base/path_utils.h"
#include "projects/project_registry_store.h"

#include <QtCore/QFileInfo>

namespace mivolk {

QList<ProjectComponent> scanAllValidProjects(const ProjectRegistryStore &registry,
                                             const MultiProviderProjectScanner &scanner)
{
    QList<ProjectComponent> all;
    for (const Project &project : registry.validateAllProjectStatuses()) {
        if (project.status != ProjectStatus::valid) {
            continue;
        }
        const QString folder = expandTilde(project.canonicalPath);
        if (!QFileInfo(folder).isDir()) {
            continue; // gone since the status check
        }
        for (ProjectComponent component :
             MultiProviderProjectScanner::deduplicateComponents(scanner.scanAllProviders(folder))) {
            component.metadata.insert(QStringLiteral("projectName"), project.displayName);
            all.append(std::move(component));
        }
    }
    return all;
}

} // namespace mivolk
