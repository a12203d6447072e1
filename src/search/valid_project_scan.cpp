#include "search/valid_project_scan.h"

#include "base/parallel_chunks.h"
#include "base/path_utils.h"
#include "projects/project_registry_store.h"

#include <QtCore/QFileInfo>

#include <vector>

namespace mivolk {

QList<ProjectComponent> scanAllValidProjects(const ProjectRegistryStore &registry,
                                             const MultiProviderProjectScanner &scanner)
{
    QList<Project> projects;
    for (const Project &project : registry.validateAllProjectStatuses()) {
        if (project.status == ProjectStatus::valid) {
            projects.append(project);
        }
    }
    // Projects are scanned at once on the pool (their files mostly wait on the disk when it is cold), each into its
    // own slot, and joined in registry order.
    std::vector<QList<ProjectComponent>> found(static_cast<std::size_t>(projects.size()));
    forEachChunk(projects.size(), 1, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const Project &project = projects.at(i);
            const QString folder = expandTilde(project.canonicalPath);
            if (!QFileInfo(folder).isDir()) {
                continue; // gone since the status check
            }
            QList<ProjectComponent> &components = found[static_cast<std::size_t>(i)];
            components = MultiProviderProjectScanner::deduplicateComponents(scanner.scanAllProviders(folder));
            for (ProjectComponent &component : components) {
                component.metadata.insert(QStringLiteral("projectName"), project.displayName);
            }
        }
    });
    QList<ProjectComponent> all;
    for (QList<ProjectComponent> &components : found) {
        all.append(std::move(components));
    }
    return all;
}

} // namespace mivolk
