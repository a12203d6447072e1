#pragma once

#include "base/toast_manager.h"
#include "projects/component_operation_service.h"
#include "projects/library_move_operation_service.h"
#include "projects/provider_target_paths.h"
#include "projects/shared_project_copy_operation.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <expected>

namespace mivolk {

// One toast of the Projects tab's component operations; every one is shown for 4 seconds.
struct ProjectsTabToast {
    ToastType type = ToastType::info;
    QString message;

    bool operator==(const ProjectsTabToast &) const = default;
};

// How a move or a copy ended for one chosen project. Of a move, the first project that takes the component gets the
// move, the others a copy of it.
struct TargetOutcome {
    enum class Kind { moved, partial, copied, failed };

    QString projectName;
    Kind kind = Kind::failed;
    QString error; // the failure's text, for failed

    bool operator==(const TargetOutcome &) const = default;
};

// What the Projects tab tells the user after a copy, a move or a removal. Items are named by their normalised name,
// projects by their display names; failures carry the operations' own error texts.
struct ProjectsTabToasts {
    // "Copy failed: " follows with this.
    static QString describe(const SharedProjectCopyError &error);

    static ProjectsTabToast noProjectSource();       // "No available project source found"
    static ProjectsTabToast sourceProjectNotFound(); // "Source project not found in registry"
    // How one copy into one project ended; a copy that asks for confirmation is not an outcome (the tab asks instead).
    static TargetOutcome copyOutcome(const QString &targetProject,
                                     const std::expected<SharedProjectCopyResult, SharedProjectCopyError> &result);
    // A copy into one or more projects, worded as a move is: every project that received it named.
    static ProjectsTabToast copied(const QString &name, const QString &sourceProject,
                                   const QList<TargetOutcome> &outcomes);

    static ProjectsTabToast noGlobalSource(); // "No available global source found"
    // How the move into one project ended; a failure carries the error as a sentence, never its case name.
    static TargetOutcome moveOutcome(const QString &targetProject, const LibraryMoveResult &result);
    // A move into one or more projects: a success only when every project took the component, a warning when some
    // did, an error when none did.
    static ProjectsTabToast moved(const QString &name, const QList<TargetOutcome> &outcomes);

    static ProjectsTabToast unsupportedProvider(const QString &providerId); // "Unsupported provider: <id>"
    // The copy the user confirmed is not the one the removal would reach: nothing was removed.
    static ProjectsTabToast removalTargetMismatch(const QString &name, const QString &projectName);
    static ProjectsTabToast removed(const QString &name, const QString &projectName, bool finalCopy,
                                    const std::expected<ComponentOperationResult, ProviderTargetPathsError> &result);
};

} // namespace mivolk
