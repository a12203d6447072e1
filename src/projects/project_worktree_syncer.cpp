#include "projects/project_worktree_syncer.h"

#include "base/path_utils.h"
#include "base/scheduler.h"
#include "projects/git_worktree_parser.h"
#include "projects/project_paths.h"
#include "projects/project_registry_store.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <map>

namespace mivolk {

ProjectWorktreeSyncer::ProjectWorktreeSyncer(ProjectRegistryStore &store, std::shared_ptr<GitWorktreeRunner> git,
                                             std::stop_token stop)
    : m_store(store), m_git(git ? std::move(git) : std::make_shared<ProcessGitWorktreeRunner>(stop)),
      m_stop(std::move(stop))
{
}

std::expected<void, ProjectRegistryError> ProjectWorktreeSyncer::sync()
{
    if (m_isSyncing.exchange(true)) {
        return {};
    }
    struct Reset {
        std::atomic<bool> &flag;
        ~Reset() { flag = false; }
    } reset{m_isSyncing};

    // Worktree path (links resolved) -> the main project that lists it; a later main project wins. Ordered by path,
    // so new children are appended in a stable order.
    std::map<QString, QUuid> worktreeParents;
    for (const Project &project : m_store.listProjects()) {
        if (project.isWorktree || ProjectRegistryStore::resolveProjectStatus(project) != ProjectStatus::valid) {
            continue;
        }
        for (const QString &listed : m_git->getWorktrees(project.canonicalPath)) {
            const QString path = resolveSymlinks(listed).value_or(standardizedPath(listed));
            if (path != project.canonicalPath) {
                worktreeParents[path] = project.id;
            }
        }
        if (m_stop.stop_requested()) {
            break;
        }
    }
    // A stopped git listed nothing, which would read as worktrees gone: the registry stays as it is.
    if (m_stop.stop_requested()) {
        return {};
    }

    // Git ran without the lock; the change itself is applied to the list as it is now, under the lock, so a user
    // change saved meanwhile is kept.
    return m_store.update([&](QList<Project> &projects) -> std::expected<bool, ProjectRegistryError> {
        const qsizetype before = projects.size();
        projects.removeIf([&](const Project &project) {
            return project.isWorktree && worktreeParents.find(project.canonicalPath) == worktreeParents.end();
        });
        bool changed = projects.size() != before;

        QSet<QString> registered;
        for (Project &project : projects) {
            registered.insert(project.canonicalPath);
            if (!project.isWorktree) {
                continue;
            }
            const QUuid &parent = worktreeParents.at(project.canonicalPath);
            if (project.parentId != parent) {
                project.parentId = parent;
                changed = true;
            }
        }

        const QDateTime now = m_store.clock().now();
        for (const auto &[path, parent] : worktreeParents) {
            if (registered.contains(path) || KnownGlobalProviderRoots::isBlocked(path) || !QFileInfo(path).isDir()) {
                continue;
            }
            Project child = Project::newEntry(path, path, now);
            child.isWorktree = true;
            child.parentId = parent;
            projects.append(child);
            registered.insert(path);
            changed = true;
        }
        return changed;
    });
}

} // namespace mivolk
