#pragma once

#include "base/toast_manager.h"
#include "projects/library_management_model.h"
#include "projects/project.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace mivolk {

class Trash;

// What a library operation tells the user, and whether the install status and the tool scan need refreshing.
struct LibraryOperationReport {
    ToastType type = ToastType::success;
    QString message;
    bool refresh = false;

    bool operator==(const LibraryOperationReport &) const = default;
};

// The launcher's library operations on the files. Synchronous; never overwrites a component in a project.
class LauncherLibraryOperations {
public:
    LauncherLibraryOperations(Trash &trash, ProviderTargetPaths paths = ProviderTargetPaths());

    // Copies the entry's global-intake source into every valid target, then moves the source to the Trash once a
    // copy exists elsewhere.
    LibraryOperationReport moveToProjects(const LibraryManagementItem &item, const QList<Project> &targets) const;

private:
    Trash &m_trash;
    ProviderTargetPaths m_paths;
};

} // namespace mivolk
