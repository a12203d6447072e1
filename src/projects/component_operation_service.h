#pragma once

#include "config/tool_model.h"
#include "projects/component_placement.h"
#include "projects/project.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QString>

#include <expected>
#include <optional>

namespace mivolk {

class Trash;

// Why a component operation failed. Carries no text: each caller words it for the user.
struct ComponentOperationError {
    enum class Kind {
        invalidSourceShape, // expected, actual
        copyFailed,         // reason
        removeFailed,       // reason; reserved
        trashFailed,        // reason
        sourceNotFound,
        destinationExists,
        sourceInsideCategoryFolder,
        destinationOutsideCategoryFolder, // also when a linked folder would lead outside the project
    };

    Kind kind = Kind::copyFailed;
    ComponentSourceShape expected = ComponentSourceShape::folder;
    ComponentSourceShape actual = ComponentSourceShape::folder;
    QString reason;

    static ComponentOperationError invalidSourceShape(ComponentSourceShape expected, ComponentSourceShape actual);
    static ComponentOperationError copyFailed(const QString &reason);
    static ComponentOperationError trashFailed(const QString &reason);
    static ComponentOperationError of(Kind kind); // for the cases without values

    bool operator==(const ComponentOperationError &) const = default;
};

// A component operation's failure in one short sentence.
QString describe(const ComponentOperationError &error);

// The shape of what is at source (links followed), when the rules take it for the category: a folder they accept
// where a folder may go, a file where a file may go. Otherwise sourceNotFound or invalidSourceShape.
std::expected<ComponentSourceShape, ComponentOperationError>
checkSourceShape(const ProviderTargetPathDeriving &rules, const QString &source, ToolCategory category);

struct ComponentOperationResult {
    bool success = false; // also true when skipped
    bool skipped = false;
    QString sourcePath;
    std::optional<QString> destinationPath;
    std::optional<ComponentOperationError> error;
    ToolCategory category = ToolCategory::skill;
    QString projectName;

    static ComponentOperationResult makeSuccess(const QString &sourcePath, const std::optional<QString> &destination,
                                                ToolCategory category, const QString &projectName);
    // The destination is the source path.
    static ComponentOperationResult makeSkipped(const QString &sourcePath, ToolCategory category,
                                                const QString &projectName);
    static ComponentOperationResult makeFailure(const QString &sourcePath, const std::optional<QString> &destination,
                                                const ComponentOperationError &error, ToolCategory category,
                                                const QString &projectName);

    bool operator==(const ComponentOperationResult &) const = default;
};

// A copy on its way in a ComponentCopyRun: decided before it was added (a failure or a skip), or added and waiting
// for the run to place it.
struct PendingComponentCopy {
    std::optional<ComponentOperationResult> decided;
    int copy = -1; // its number in the run
    QString source;
    QString destination;
    ToolCategory category = ToolCategory::skill;
    QString projectName;
};

// Copies one component into a project's folder for its category, and removes one from there to the Trash, for one
// provider. Every path it writes or removes is derived by the provider's rules and stays inside the category folder
// and, links resolved, inside the project. Synchronous, no shared state.
class ComponentOperationService {
public:
    ComponentOperationService(Trash &trashMover, ProviderTargetPathDeriver pathDeriver);

    // A result for every expected outcome; the error only when the rules derive no destination for the category.
    // With overwrite, an existing destination goes to the Trash once the new copy is complete. A destination that
    // resolves to the source itself is skipped. A project whose root is not an existing folder fails the copy: no
    // copy makes a vanished project's folder again. For a move, movedAway is the path the move sends to the Trash
    // once its copies are made: a copy that would read only through it is refused (see ComponentCopyRun).
    std::expected<ComponentOperationResult, ProviderTargetPathsError>
    copyComponent(const QString &from, ToolCategory category, const Project &project, bool overwrite,
                  const QString &movedAway = {}) const;

    // copyComponent in two steps, so that the copies of one operation are judged together: every check, then the
    // copy added to run; once every copy of the operation is added, placeCopy makes each one and gives its result.
    std::expected<PendingComponentCopy, ProviderTargetPathsError> addCopy(ComponentCopyRun &run, const QString &from,
                                                                          ToolCategory category, const Project &project,
                                                                          bool overwrite) const;
    static ComponentOperationResult placeCopy(ComponentCopyRun &run, const PendingComponentCopy &pending);

    // Moves the project's component of that category and name to the Trash (a linked component as the link), through
    // trashMover when given, else the service's own.
    std::expected<ComponentOperationResult, ProviderTargetPathsError>
    removeComponent(ToolCategory category, const QString &sourceName, const Project &project,
                    Trash *trashMover = nullptr) const;

private:
    Trash &m_trashMover;
    ProviderTargetPathDeriver m_pathDeriver;
};

} // namespace mivolk
