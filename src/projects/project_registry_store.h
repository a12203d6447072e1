#pragma once

#include "projects/project.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <expected>
#include <functional>
#include <mutex>

namespace mivolk {

class Clock;

// The only reader and writer of the project registry. Every change is one load-modify-save under the store's lock,
// which the worktree synchroniser shares, so no change can overwrite another that was saved in between.
class ProjectRegistryStore {
public:
    using LoadAction = std::function<QList<Project>()>;
    using SaveAction = std::function<std::expected<void, ProjectRegistryError>(const QList<Project> &)>;
    // Gets the current list; answers whether to save it, or an error (nothing is saved then).
    using Edit = std::function<std::expected<bool, ProjectRegistryError>(QList<Project> &)>;

    // Keeps the registry in projectsFilePath (usually defaultProjectsFilePath()).
    ProjectRegistryStore(QString projectsFilePath, const Clock &clock);
    // Keeps it wherever the two actions read and write it.
    ProjectRegistryStore(LoadAction load, SaveAction save, const Clock &clock);

    ProjectRegistryStore(const ProjectRegistryStore &) = delete;
    ProjectRegistryStore &operator=(const ProjectRegistryStore &) = delete;

    // <application data folder>/projects.json
    static QString defaultProjectsFilePath();
    // Empty for a store built on actions.
    const QString &projectsFileURL() const { return m_filePath; }
    const Clock &clock() const { return m_clock; }

    // The list in registry order. No file gives an empty list; an unreadable one gives readFailed.
    std::expected<QList<Project>, ProjectRegistryError> loadProjects() const;
    // Never fails: an unreadable file is moved aside as "projects.json.corrupt-<UTC time>", logged, and reads as an
    // empty list.
    QList<Project> listProjects() const;
    // Replaces the whole registry atomically. An existing file that cannot be read is moved aside first, and when
    // that fails nothing is written.
    std::expected<void, ProjectRegistryError> saveProjects(const QList<Project> &projects) const;

    std::expected<Project, ProjectRegistryError> addProject(const QString &folderPath);
    std::expected<Project, ProjectRegistryError> renameProject(const QUuid &id, const QString &newDisplayName);
    // Answers the remaining list. Worktree children stay until the next synchronisation drops them.
    std::expected<QList<Project>, ProjectRegistryError> removeProject(const QUuid &id);
    std::expected<Project, ProjectRegistryError> togglePin(const QUuid &id);
    std::expected<Project, ProjectRegistryError> setExpanded(const QUuid &id, bool isExpanded);

    // Every entry with its status computed now; nothing is saved.
    QList<Project> validateAllProjectStatuses() const;
    // valid when a directory exists at canonicalPath.
    static ProjectStatus resolveProjectStatus(const Project &project);

    // One serialised load-modify-save.
    std::expected<void, ProjectRegistryError> update(const Edit &edit);

private:
    std::expected<Project, ProjectRegistryError> changeProject(const QUuid &id,
                                                               const std::function<void(Project &)> &change);
    bool keepUnreadableFileAside(const QString &reason) const;

    QString m_filePath;
    LoadAction m_load;
    SaveAction m_save;
    const Clock &m_clock;
    std::mutex m_mutex;             // one load-modify-save at a time
    mutable std::mutex m_fileMutex; // a file is moved aside only while no one writes a good one in its place
};

} // namespace mivolk
