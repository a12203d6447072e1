/*
 * Keeps the project registry as a JSON array of project objects, either in one file or through the
 * load and save actions given at construction, which then take over all reading and writing. Every
 * change goes through update, which holds the in-process mutex and, for a file, a file lock around
 * one read, one edit of the list and, only when the edit asks for it, one atomic save. A read that
 * finds the file unreadable moves it aside so the next save can write a fresh one. A save refuses
 * to replace a file that could neither be read nor moved aside.
 */
#include "projects/project_registry_store.h"

#include "base/app_constants.h"
#include "base/app_logger.h"
#include "base/path_utils.h"
#include "base/scheduler.h"
#include "config/json_file.h"
#include "projects/project_paths.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <optional>

namespace mivolk {

namespace {

const QLoggingCategory &logger()
{
    // The category is looked up once, on the first call, and reused after that.
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("ProjectRegistryStore"));
    return category;
}

// The file's projects, or why they could not be read. No file reads as an empty registry.
std::expected<QList<Project>, QString> readRegistryFile(const QString &path)
{
    const std::expected<QJsonDocument, JsonFileError> document = readJsonFile(path);
    if (!document) {
        if (document.error() == JsonFileError::notFound) {
            return QList<Project>();
        }
        return std::unexpected(jsonFileErrorText(document.error()));
    }
    // One entry that is not an object, or that Project::fromJson rejects, makes the whole file
    // unreadable; the message names its zero-based index, as in "entry 2: <reason>".
    if (!document->isArray()) {
        return std::unexpected(QStringLiteral("the top level is not an array"));
    }
    QList<Project> projects;
    const QJsonArray array = document->array();
    projects.reserve(array.size());
    for (qsizetype index = 0; index < array.size(); ++index) {
        const QJsonValue element = array.at(index);
        if (!element.isObject()) {
            return std::unexpected(QStringLiteral("entry %1 is not an object").arg(index));
        }
        std::expected<Project, QString> project = Project::fromJson(element.toObject());
        if (!project) {
            return std::unexpected(QStringLiteral("entry %1: %2").arg(index).arg(project.error()));
        }
        projects.append(std::move(*project));
    }
    return projects;
}

} // namespace

ProjectRegistryStore::ProjectRegistryStore(QString projectsFilePath, const Clock &clock)
    : m_filePath(std::move(projectsFilePath)), m_clock(clock)
{
}

ProjectRegistryStore::ProjectRegistryStore(LoadAction load, SaveAction save, const Clock &clock)
    : m_load(std::move(load)), m_save(std::move(save)), m_clock(clock)
{
}

QString ProjectRegistryStore::defaultProjectsFilePath()
{
    return AppConstants::appDataDirectory() + QStringLiteral("projects.json");
}

std::expected<QList<Project>, ProjectRegistryError> ProjectRegistryStore::loadProjects() const
{
    // A store built on actions never touches the file or m_fileMutex.
    if (m_load) {
        return m_load();
    }
    // Keeps this read from interleaving with a save or a move aside made by another thread of this
    // store.
    std::lock_guard lock(m_fileMutex);
    std::expected<QList<Project>, QString> projects = readRegistryFile(m_filePath);
    // Unlike listProjects, an unreadable file is only reported here and stays where it is.
    if (!projects) {
        return std::unexpected(ProjectRegistryError::readFailed);
    }
    return std::move(*projects);
}

QList<Project> ProjectRegistryStore::listProjects() const
{
    if (m_load) {
        return m_load();
    }
    std::lock_guard lock(m_fileMutex);
    std::expected<QList<Project>, QString> projects = readRegistryFile(m_filePath);
    if (!projects) {
        // The file is moved aside when possible; either way the caller gets an empty list, and
        // whether the move worked is only logged.
        keepUnreadableFileAside(projects.error());
        return {};
    }
    return std::move(*projects);
}

// Answers whether the registry path is now free for a new file: true when it was moved aside or no
// longer exists, false when something unreadable stays there. Both callers hold m_fileMutex.
bool ProjectRegistryStore::keepUnreadableFileAside(const QString &reason) const
{
    // An empty result means nothing was moved; m_clock supplies the time that names the kept copy.
    const QString aside = keepFileAside(m_filePath, m_clock.now(), /*tell=*/true);
    if (!aside.isEmpty()) {
        qCWarning(logger()).noquote() << "⚠️ Could not read" << m_filePath << "(" + reason + ");"
                                      << "kept it as" << aside << "and starting with an empty project registry";
        return true;
    }
    if (!entryExists(m_filePath)) {
        return true; // another reader moved it aside first
    }
    // A path that exists but could not be moved is either not a regular file or a regular file
    // whose move failed; both answer false, so saveProjects writes nothing over it.
    if (!canKeepFileAside(m_filePath)) {
        qCCritical(logger()).noquote() << "❌" << m_filePath << "is not a regular file (" + reason + ");"
                                       << "it is left as it is and will not be replaced";
        return false;
    }
    qCCritical(logger()).noquote() << "❌ Could not read" << m_filePath << "(" + reason + ") nor move it aside;"
                                   << "it will not be replaced";
    return false;
}

std::expected<void, ProjectRegistryError> ProjectRegistryStore::saveProjects(const QList<Project> &projects) const
{
    if (m_save) {
        return m_save(projects);
    }
    // The lock covers the check and the write together, so no other thread of this store moves the
    // file aside or replaces it between them.
    std::lock_guard lock(m_fileMutex);
    // The file is read only to learn whether it is readable: a readable file is simply replaced,
    // while an unreadable one must be moved aside before anything is written over it.
    if (std::expected<QList<Project>, QString> current = readRegistryFile(m_filePath);
        !current && !keepUnreadableFileAside(current.error())) {
        return std::unexpected(ProjectRegistryError::saveFailed);
    }
    QJsonArray array;
    for (const Project &project : projects) {
        array.append(project.toJson());
    }
    // The whole list is serialised in its given order and written in one piece, replacing the
    // previous file.
    if (const auto written = writeFileAtomically(m_filePath, prettyJson(QJsonDocument(array)), true); !written) {
        qCCritical(logger()).noquote() << "❌ Could not save" << m_filePath << ":" << jsonFileErrorText(written.error());
        return std::unexpected(ProjectRegistryError::saveFailed);
    }
    return {};
}

std::expected<void, ProjectRegistryError> ProjectRegistryStore::update(const Edit &edit)
{
    // m_fileMutex, taken separately inside listProjects and saveProjects, is released between the
    // load and the save; m_mutex is what keeps another update of this store out of that gap.
    std::lock_guard lock(m_mutex);
    // Other processes (a second Mivolk, a script) hold the same lock around their own load-modify-save.
    std::optional<JsonFileLock> fileLock;
    // Only a file-based store takes the file lock; an action-based store relies on m_mutex alone.
    if (!m_filePath.isEmpty()) {
        fileLock.emplace(m_filePath);
    }
    // An unreadable file is edited as an empty list; if it could not be moved aside, the save
    // below then fails with saveFailed.
    QList<Project> projects = listProjects();
    const std::expected<bool, ProjectRegistryError> changed = edit(projects);
    if (!changed) {
        return std::unexpected(changed.error());
    }
    // false from the edit means nothing changed, so nothing is written.
    if (*changed) {
        return saveProjects(projects);
    }
    return {};
}

std::expected<Project, ProjectRegistryError> ProjectRegistryStore::addProject(const QString &folderPath)
{
    // Both the expanded text and its canonical form go into the entry; only the canonical one is
    // used for the blocked check, the folder check and the duplicate test.
    const QString expanded = expandTilde(folderPath);
    const QString canonical = canonicalProjectPath(expanded);
    if (KnownGlobalProviderRoots::isBlocked(canonical)) {
        return std::unexpected(ProjectRegistryError::globalProviderRootBlocked);
    }
    if (!QFileInfo(canonical).isDir()) {
        return std::unexpected(ProjectRegistryError::folderNotExists);
    }
    // The entry and its timestamp are built before the lock is taken and returned exactly as
    // built.
    const Project project = Project::newEntry(expanded, canonical, m_clock.now());
    const auto saved = update([&](QList<Project> &projects) -> std::expected<bool, ProjectRegistryError> {
        // Duplicates are tested against the list read under the lock, so two adds of the same
        // folder running at once cannot both succeed.
        for (const Project &existing : projects) {
            if (existing.canonicalPath == canonical) {
                return std::unexpected(ProjectRegistryError::duplicateCanonicalPath);
            }
        }
        projects.append(project);
        return true;
    });
    if (!saved) {
        return std::unexpected(saved.error());
    }
    return project;
}

std::expected<Project, ProjectRegistryError>
ProjectRegistryStore::changeProject(const QUuid &id, const std::function<void(Project &)> &change)
{
    // Stays default-constructed unless the edit finds the id, and is only returned when the save
    // succeeded.
    Project changed;
    const auto saved = update([&](QList<Project> &projects) -> std::expected<bool, ProjectRegistryError> {
        for (Project &project : projects) {
            // Only the first entry with the id is changed. updatedAt is set on every change, so
            // togglePin and setExpanded also move it forward.
            if (project.id == id) {
                change(project);
                project.updatedAt = m_clock.now();
                changed = project;
                return true;
            }
        }
        return std::unexpected(ProjectRegistryError::projectNotFound);
    });
    if (!saved) {
        return std::unexpected(saved.error());
    }
    return changed;
}

std::expected<Project, ProjectRegistryError> ProjectRegistryStore::renameProject(const QUuid &id,
                                                                                 const QString &newDisplayName)
{
    // A name of only whitespace is refused, but an accepted name is stored untrimmed, as given.
    if (newDisplayName.trimmed().isEmpty()) {
        return std::unexpected(ProjectRegistryError::invalidDisplayName);
    }
    return changeProject(id, [&](Project &project) { project.displayName = newDisplayName; });
}

std::expected<QList<Project>, ProjectRegistryError> ProjectRegistryStore::removeProject(const QUuid &id)
{
    QList<Project> remaining;
    const auto saved = update([&](QList<Project> &projects) -> std::expected<bool, ProjectRegistryError> {
        for (qsizetype index = 0; index < projects.size(); ++index) {
            if (projects[index].id == id) {
                projects.removeAt(index);
                // The copy is taken after removal, so it is exactly the list that gets saved.
                remaining = projects;
                return true;
            }
        }
        return std::unexpected(ProjectRegistryError::projectNotFound);
    });
    if (!saved) {
        return std::unexpected(saved.error());
    }
    return remaining;
}

std::expected<Project, ProjectRegistryError> ProjectRegistryStore::togglePin(const QUuid &id)
{
    return changeProject(id, [](Project &project) { project.setPinned(!project.pinned()); });
}

std::expected<Project, ProjectRegistryError> ProjectRegistryStore::setExpanded(const QUuid &id, bool isExpanded)
{
    return changeProject(id, [isExpanded](Project &project) { project.setExpanded(isExpanded); });
}

QList<Project> ProjectRegistryStore::validateAllProjectStatuses() const
{
    // Goes through listProjects, so an unreadable file is moved aside here too; the computed
    // statuses live only in the returned copies.
    QList<Project> projects = listProjects();
    for (Project &project : projects) {
        project.status = resolveProjectStatus(project);
    }
    return projects;
}

ProjectStatus ProjectRegistryStore::resolveProjectStatus(const Project &project)
{
    return QFileInfo(project.canonicalPath).isDir() ? ProjectStatus::valid : ProjectStatus::missing;
}

} // namespace mivolk
