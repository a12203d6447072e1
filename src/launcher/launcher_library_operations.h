#pragma once

#include "base/toast_manager.h"
#include "library/library_source_action.h"
#include "projects/component_operation_service.h"
#include "projects/library_management_model.h"
#include "projects/project.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace mivolk {

class ProjectInstallStatusIndex;
class Trash;

// What a library operation tells the user, and whether the install status and the tool scan need refreshing.
struct LibraryOperationReport {
    ToastType type = ToastType::success;
    QString message;
    bool refresh = false;
    double seconds = 4.0;

    bool operator==(const LibraryOperationReport &) const = default;
};

// The launcher's library operations on the files. Synchronous; the move and the copies between projects never
// overwrite a component in a project.
class LauncherLibraryOperations {
public:
    LauncherLibraryOperations(Trash &trash, ProviderTargetPaths paths = ProviderTargetPaths());

    // Copies the entry's global-intake source into every valid target, then moves the source to the Trash once a
    // copy exists elsewhere.
    LibraryOperationReport moveToProjects(const LibraryManagementItem &item, const QList<Project> &targets) const;
    // Copies the entry's first project source into every valid target.
    LibraryOperationReport copyToProjects(const LibraryManagementItem &item, const QList<Project> &targets) const;
    // One chosen source: a move takes it out of the global intake, a copy copies it from its project.
    LibraryOperationReport moveOrCopyWithSource(const LibraryManagementSource &source, LibrarySourceAction action,
                                                const QList<Project> &targets) const;

    // Copies a library record into each project (missing ones are tried too), one result per project in the given
    // order; a throw-like failure becomes a failed result for that project.
    QList<ComponentOperationResult> copyGlobalItem(const GlobalLibraryItem &item, const QList<Project> &projects,
                                                   bool overwrite) const;
    // The toast of a copy into exactly one project.
    static LibraryOperationReport singleCopyReport(const GlobalLibraryItem &item,
                                                   const ComponentOperationResult &result);

    // Moves the record's copy in the project to the Trash.
    LibraryOperationReport removeFromProject(const GlobalLibraryItem &item, const Project &project) const;

    // The combined-library entry of one key, built from the given global tools and from the valid projects that the
    // install-status index lists for the key (only those are scanned).
    std::optional<LibraryManagementItem> resolveLibraryItem(const LibraryManagementMatchKey &key,
                                                            const QList<ToolItem> &globalTools,
                                                            const QList<Project> &projects,
                                                            const ProjectInstallStatusIndex &statusIndex) const;

    const ProviderTargetPaths &paths() const { return m_paths; }

private:
    Trash &m_trash;
    ProviderTargetPaths m_paths;
};

} // namespace mivolk
