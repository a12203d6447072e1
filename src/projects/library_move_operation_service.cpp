/*
 * Moves one global-intake component into a project in three phases, and each outcome is reported
 * as a LibraryMoveResult that names the phase it stopped in. executeMove first rejects a source
 * that is not global intake or a project that is not valid, and resolves the provider's path
 * rules. It then hands the copy to performCopy, which checks the source shape, derives the
 * destination, confines it to the category folder and places the copy. The removal path goes to
 * the injected Trash only after the destination is seen to exist; a failure there gives a partial
 * result with both paths set. toString gives log text and describe gives text for a person.
 */
#include "projects/library_move_operation_service.h"

#include "base/app_logger.h"
#include "base/path_utils.h"
#include "platform/trash.h"
#include "projects/component_operation_service.h"
#include "projects/component_paths.h"
#include "projects/component_placement.h"
#include "projects/project_paths.h"

namespace mivolk {

namespace {

// The category is looked up once, on the first call, and every log line in this file then reuses
// the function-local static.
const QLoggingCategory &logger()
{
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("LibraryMoveOperationService"));
    return category;
}

// Builds an error with an empty reason unless one is given, which is how the kinds that carry no
// reason (sourceNotFound, destinationOutsideProject) are built.
LibraryMoveError moveError(LibraryMoveError::Kind kind, const QString &reason = {})
{
    return LibraryMoveError{kind, reason};
}

// The copy phase: the destination path of a complete copy, or why there is none. An existing destination goes to
// the Trash once the copy is complete.
std::expected<QString, LibraryMoveError> performCopy(const QString &source, const QString &movedAway,
                                                     ToolCategory category, const QString &basename,
                                                     const QString &projectRoot,
                                                     const ProviderTargetPathDeriving &rules, Trash &trash)
{
    using Kind = LibraryMoveError::Kind;
    // What the listed path holds now may no longer be of the category's shape (a link pointed at a file since).
    if (const auto shape = checkSourceShape(rules, source, category); !shape) {
        // A missing source keeps its own kind; every other shape mismatch becomes copyFailed, with
        // the component operation's own wording of the mismatch as its reason.
        return std::unexpected(shape.error().kind == ComponentOperationError::Kind::sourceNotFound
                                   ? moveError(Kind::sourceNotFound)
                                   : moveError(Kind::copyFailed, describe(shape.error())));
    }
    // The shape the category expects, used below to turn the derived path into the actual copy
    // target.
    const ComponentSourceShape expected = rules.sourceShape(category);
    const auto derived = rules.destinationURL(category, basename, projectRoot);
    if (!derived) {
        const QString description = errorDescription(derived.error());
        qCCritical(logger(), "Path derivation failed: %s", qUtf8Printable(description));
        return std::unexpected(moveError(Kind::copyFailed, QStringLiteral("Path derivation failed: ") + description));
    }
    // The containment check, the same-path check and the returned value all use this one
    // standardized form.
    const QString destination = standardizedPath(rules.destinationForCopy(derived->path, expected, category));
    // A destination outside this project's category folder stops the move before the placement is
    // attempted.
    if (!isInsideProjectCategoryFolder(destination, rules, category, projectRoot)) {
        qCCritical(logger(), "Destination escapes category folder: %s", qUtf8Printable(destination));
        return std::unexpected(moveError(Kind::destinationOutsideProject));
    }
    // Replacing a destination that is the source (or a link to it) would put the source in the Trash.
    if (isSameResolvedPath(source, destination)) {
        qCCritical(logger(), "Destination is the source itself: %s", qUtf8Printable(destination));
        return std::unexpected(moveError(Kind::copyFailed, QStringLiteral("Destination is the source itself")));
    }
    // The placement's failure reason becomes the copyFailed reason unchanged, so describe() shows
    // it exactly as the placement wrote it.
    if (const auto placed =
            placeComponentCopy(source, destination, true, trash, stagedCopyPreparation(category), movedAway);
        !placed) {
        qCCritical(logger(), "Copy failed: %s", qUtf8Printable(placed.error().reason));
        return std::unexpected(moveError(Kind::copyFailed, placed.error().reason));
    }
    qCDebug(logger(), "Copied to: %s", qUtf8Printable(destination));
    // The standardized path, which executeMove then verifies and reports as the destination.
    return destination;
}

} // namespace

QString toString(LibraryMovePhase phase)
{
    switch (phase) {
    case LibraryMovePhase::copy:
        return QStringLiteral("copy");
    case LibraryMovePhase::verify:
        return QStringLiteral("verify");
    case LibraryMovePhase::delete_:
        return QStringLiteral("delete");
    }
    // Every enumerator returns inside the switch; the empty string is reached only for a value
    // outside the enum.
    return {};
}

QString toString(const LibraryMoveError &error)
{
    using Kind = LibraryMoveError::Kind;
    // Kinds that carry a reason always print parentheses, even around an empty reason: copyFailed
    // with reason "no destination" gives "copyFailed(no destination)". projectNotValid prints them
    // only when a reason is set.
    switch (error.kind) {
    case Kind::copyFailed:
        return QStringLiteral("copyFailed(") + error.reason + QLatin1Char(')');
    case Kind::verifyFailed:
        return QStringLiteral("verifyFailed(") + error.reason + QLatin1Char(')');
    case Kind::deleteFailed:
        return QStringLiteral("deleteFailed(") + error.reason + QLatin1Char(')');
    case Kind::sourceNotFound:
        return QStringLiteral("sourceNotFound");
    case Kind::sourcePathOutsideGlobalIntake:
        return QStringLiteral("sourcePathOutsideGlobalIntake");
    case Kind::destinationOutsideProject:
        return QStringLiteral("destinationOutsideProject");
    case Kind::projectNotValid:
        return error.reason.isEmpty() ? QStringLiteral("projectNotValid")
                                      : QStringLiteral("projectNotValid(") + error.reason + QLatin1Char(')');
    }
    return {};
}

QString describe(const LibraryMoveError &error)
{
    using Kind = LibraryMoveError::Kind;
    using Shared = ComponentOperationError::Kind;
    // copyFailed's reason is shown as it is; the kinds shared with component operations are
    // converted to that error type, so both features word them the same way.
    switch (error.kind) {
    case Kind::copyFailed:
        return error.reason;
    case Kind::verifyFailed:
        return QStringLiteral("The copy could not be verified: ") + error.reason;
    case Kind::deleteFailed:
        return QStringLiteral("The global copy could not be moved to the Trash: ") + error.reason;
    case Kind::sourceNotFound:
        return describe(ComponentOperationError::of(Shared::sourceNotFound));
    case Kind::sourcePathOutsideGlobalIntake:
        return QStringLiteral("The source is not in the global intake");
    case Kind::destinationOutsideProject:
        return describe(ComponentOperationError::of(Shared::destinationOutsideCategoryFolder));
    case Kind::projectNotValid:
        // Without a reason the folder is there now, but the registry still holds it as missing.
        return error.reason.isEmpty() ? QStringLiteral("The project's folder is marked missing") : error.reason;
    }
    return error.reason;
}

// Success: both paths set, no failed phase and no error.
LibraryMoveResult LibraryMoveResult::makeSuccess(const QString &sourcePath, const QString &destinationPath)
{
    return {true, false, std::nullopt, sourcePath, destinationPath, std::nullopt};
}

LibraryMoveResult LibraryMoveResult::makeFailure(const QString &sourcePath, LibraryMovePhase phase,
                                                 const LibraryMoveError &error)
{
    // No destination path is set, even for a verify failure, where the copy phase has already
    // returned one.
    return {false, false, phase, sourcePath, std::nullopt, error};
}

LibraryMoveResult LibraryMoveResult::makePartial(const QString &sourcePath, const QString &destinationPath,
                                                 LibraryMovePhase phase, const LibraryMoveError &error)
{
    // partial is true and success false: the copy stands at destinationPath, and the error names
    // the phase that did not finish.
    return {false, true, phase, sourcePath, destinationPath, error};
}

// The Trash is held by reference and must outlive the service; the path rules are taken by value.
LibraryMoveOperationService::LibraryMoveOperationService(Trash &trashMover, ProviderTargetPaths paths)
    : m_trashMover(trashMover), m_paths(std::move(paths))
{
}

// The checks run in a fixed order, so a request that fails several of them reports only the first:
// source kind, project, provider, then the copy, verify and delete phases.
LibraryMoveResult LibraryMoveOperationService::executeMove(const LibraryMoveRequest &request) const
{
    using Kind = LibraryMoveError::Kind;
    const LibraryManagementSource &globalSource = request.globalSource;
    const Project &project = request.destinationProject;
    const ToolCategory category = globalSource.matchKey.category;

    // Failures before the copy report the listed sourcePath; later ones report the source path
    // resolved through the provider paths.
    if (globalSource.kind != LibraryManagementSourceKind::globalIntake) {
        qCCritical(logger(), "Source is not global intake: %s", qUtf8Printable(globalSource.sourcePath));
        return LibraryMoveResult::makeFailure(globalSource.sourcePath, LibraryMovePhase::copy,
                                              moveError(Kind::sourcePathOutsideGlobalIntake));
    }
    // The status may be older than the folder's removal: the folder is asked again now.
    if (const auto present = checkProjectFolder(project.rootPath); project.status != ProjectStatus::valid || !present) {
        qCCritical(logger(), "Project is not valid: %s", qUtf8Printable(project.displayName));
        return LibraryMoveResult::makeFailure(globalSource.sourcePath, LibraryMovePhase::copy,
                                              moveError(Kind::projectNotValid, present ? QString() : present.error()));
    }
    const QString &providerId = globalSource.matchKey.providerID;
    // An unknown provider is reported as a copy-phase failure, because no destination can be
    // derived without its rules.
    const auto resolved = m_paths.resolver(providerId);
    if (!resolved) {
        qCCritical(logger(), "Failed to resolve provider path deriver for %s: %s", qUtf8Printable(providerId),
                   qUtf8Printable(errorDescription(resolved.error())));
        return LibraryMoveResult::makeFailure(
            globalSource.sourcePath, LibraryMovePhase::copy,
            moveError(Kind::copyFailed, QStringLiteral("Unsupported provider: ") + providerId));
    }
    const ProviderTargetPathDeriving &rules = **resolved;
    // What the listed path holds now, and what goes to the Trash after: the same place.
    const QString source = globalSource.moveSourceURL(m_paths);
    const QString removal = globalSource.removalURL(m_paths);

    // The basename handed to path derivation is the last component of the resolved source, e.g.
    // "review" for a source ending in "/skills/review".
    const auto copied =
        performCopy(source, removal, category, lastPathComponent(source), project.rootPath, rules, m_trashMover);
    if (!copied) {
        qCCritical(logger(), "Copy phase failed: %s", qUtf8Printable(toString(copied.error())));
        return LibraryMoveResult::makeFailure(source, LibraryMovePhase::copy, copied.error());
    }
    const QString &destination = *copied;

    // Verify phase.
    if (!entryExists(destination)) {
        qCCritical(logger(), "Verify failed - destination does not exist: %s", qUtf8Printable(destination));
        // A copy that was reported as placed but is absent now fails here, before the source is
        // touched.
        return LibraryMoveResult::makeFailure(source, LibraryMovePhase::verify,
                                              moveError(Kind::verifyFailed, QStringLiteral("destination not found")));
    }
    qCDebug(logger(), "Verify passed: %s", qUtf8Printable(destination));

    // Delete phase: the global source goes to the Trash, a linked one as the link in its provider folder (the copy
    // read the folder it leads to).
    if (const auto trashed = m_trashMover.moveToTrash(removal); !trashed) {
        qCCritical(logger(), "Delete failed after successful copy: %s", qUtf8Printable(trashed.error()));
        // The copy stays in the project and the source stays in place, so the result carries both
        // paths along with the delete-phase error.
        return LibraryMoveResult::makePartial(source, destination, LibraryMovePhase::delete_,
                                              moveError(Kind::deleteFailed, trashed.error()));
    }
    qCDebug(logger(), "Deleted global source: %s", qUtf8Printable(source));
    return LibraryMoveResult::makeSuccess(source, destination);
}

} // namespace mivolk
