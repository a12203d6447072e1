#pragma once

#include "config/tool_model.h"
#include "projects/component_placement.h"
#include "projects/library_management_model.h"
#include "projects/project.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QString>

#include <expected>
#include <optional>

namespace mivolk {

class Trash;

// Why a shared project copy failed. No text of its own: callers word it (pathError has errorDescription()).
struct SharedProjectCopyError {
    enum class Kind {
        explicitSourceRequired,    // no source chosen and not exactly one project source
        sourceProjectUnavailable,  // nothing at the chosen source's path
        targetProjectUnavailable,  // nothing at the target project's root
        pathRules,                 // pathError: the provider's rules give no destination
        destinationOutsideProject, // a linked folder would lead the copy outside the target project
        copyFailed,                // reason
        trashFailed,               // reason: the replaced destination could not go to the Trash; it is untouched
    };

    Kind kind = Kind::copyFailed;
    std::optional<ProviderTargetPathsError> pathError;
    QString reason;

    bool operator==(const SharedProjectCopyError &) const = default;
};

struct SharedProjectCopyResult {
    bool successful = false;
    bool needsConfirmation = false; // the destination exists and overwriting was not allowed; nothing was copied
    std::optional<QString> sourcePath;
    std::optional<QString> destinationPath;
    QString sourceProjectName;
    QString targetProjectName;
    ToolCategory category = ToolCategory::skill;

    static SharedProjectCopyResult success(const QString &sourcePath, const QString &destinationPath,
                                           const QString &sourceProjectName, const QString &targetProjectName,
                                           ToolCategory category);
    static SharedProjectCopyResult confirmationRequired(const QString &sourcePath, const QString &destinationPath,
                                                        const QString &sourceProjectName,
                                                        const QString &targetProjectName, ToolCategory category);

    bool operator==(const SharedProjectCopyResult &) const = default;
};

// A shared project copy on its way in a ComponentCopyRun: decided before it was added, or added and waiting for the
// run to place it (copied then gives its result).
struct PendingSharedProjectCopy {
    std::optional<std::expected<SharedProjectCopyResult, SharedProjectCopyError>> decided;
    int copy = -1; // its number in the run
    SharedProjectCopyResult copied;
};

// Copies a library entry that lives in one project into another project. An existing destination is replaced only
// with overwrite (it goes to the Trash once the new copy is complete); otherwise the answer asks for confirmation.
class SharedProjectCopyOperation {
public:
    explicit SharedProjectCopyOperation(Trash &trash, ProviderTargetPaths paths = ProviderTargetPaths());

    // selectedSource wins when given (of any kind); otherwise the entry's only project source. sourceProject takes
    // no part in the choice. A destination that is the source itself (or a link to it) is left alone and reported
    // as copied.
    std::expected<SharedProjectCopyResult, SharedProjectCopyError>
    executeCopy(const LibraryManagementItem &item, const std::optional<Project> &sourceProject,
                const Project &targetProject, const std::optional<LibraryManagementSource> &selectedSource,
                bool overwrite) const;

    // executeCopy in two steps, so that the copies of one operation (one entry into several projects) are judged
    // together: every check, then the copy added to run; once every copy is added, placeCopy makes each one and gives
    // its result.
    std::expected<PendingSharedProjectCopy, SharedProjectCopyError>
    addCopy(ComponentCopyRun &run, const LibraryManagementItem &item, const Project &targetProject,
            const std::optional<LibraryManagementSource> &selectedSource, bool overwrite) const;
    static std::expected<SharedProjectCopyResult, SharedProjectCopyError>
    placeCopy(ComponentCopyRun &run, const PendingSharedProjectCopy &pending);

private:
    Trash &m_trash;
    ProviderTargetPaths m_paths;
};

} // namespace mivolk
