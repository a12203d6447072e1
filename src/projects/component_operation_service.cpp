/*
 * Copies a component into a project's category folder and moves one from there to the Trash,
 * taking every path from the provider's rules. A copy takes two steps: addCopy runs its checks in
 * order (project folder, source shape, destination, same path, containment, existing entry) and
 * either decides the result at once or adds the copy to a ComponentCopyRun; placeCopy then makes
 * it and turns the run's outcome into a result. copyComponent does both for one copy with a run of
 * its own. Only a rules error that derives no destination comes back as an error; every other
 * outcome is a result.
 */
#include "projects/component_operation_service.h"

#include "base/app_logger.h"
#include "base/path_utils.h"
#include "platform/trash.h"
#include "projects/component_paths.h"
#include "projects/component_placement.h"
#include "projects/project_paths.h"

#include <QtCore/QFileInfo>

namespace mivolk {

namespace {

const QLoggingCategory &logger()
{
    // A function-local static is initialized once, so the category is looked up only on the first
    // call.
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("ComponentOperationService"));
    return category;
}

QString shapeWord(ComponentSourceShape shape)
{
    // Any shape other than file is worded as "folder".
    return shape == ComponentSourceShape::file ? QStringLiteral("file") : QStringLiteral("folder");
}

} // namespace

QString describe(const ComponentOperationError &error)
{
    using Kind = ComponentOperationError::Kind;
    switch (error.kind) {
    case Kind::invalidSourceShape:
        // For example expected folder and actual file gives "Expected a folder but found a file".
        return QStringLiteral("Expected a %1 but found a %2").arg(shapeWord(error.expected), shapeWord(error.actual));
    case Kind::copyFailed:
    case Kind::removeFailed:
    case Kind::trashFailed:
        return error.reason;
    case Kind::sourceNotFound:
        return QStringLiteral("The source was not found");
    case Kind::destinationExists:
        return QStringLiteral("The destination already exists");
    case Kind::sourceInsideCategoryFolder:
        return QStringLiteral("The source already lies in the project's folder");
    case Kind::destinationOutsideCategoryFolder:
        return QStringLiteral("The destination lies outside the project's folder");
    }
    // Reached only for a kind value outside the listed enumerators.
    return error.reason;
}

ComponentOperationError ComponentOperationError::invalidSourceShape(ComponentSourceShape expected,
                                                                    ComponentSourceShape actual)
{
    // The reason stays empty: describe words this kind from the two shapes alone.
    return {Kind::invalidSourceShape, expected, actual, {}};
}

ComponentOperationError ComponentOperationError::copyFailed(const QString &reason)
{
    // Both shapes are fixed, so the defaulted operator== compares two such errors by kind and
    // reason alone.
    return {Kind::copyFailed, ComponentSourceShape::folder, ComponentSourceShape::folder, reason};
}

ComponentOperationError ComponentOperationError::trashFailed(const QString &reason)
{
    return {Kind::trashFailed, ComponentSourceShape::folder, ComponentSourceShape::folder, reason};
}

ComponentOperationError ComponentOperationError::of(Kind kind)
{
    return {kind, ComponentSourceShape::folder, ComponentSourceShape::folder, {}};
}

ComponentOperationResult ComponentOperationResult::makeSuccess(const QString &sourcePath,
                                                               const std::optional<QString> &destination,
                                                               ToolCategory category, const QString &projectName)
{
    // A success carries no error and is not marked skipped.
    return {true, false, sourcePath, destination, std::nullopt, category, projectName};
}

ComponentOperationResult ComponentOperationResult::makeSkipped(const QString &sourcePath, ToolCategory category,
                                                               const QString &projectName)
{
    // A skip counts as success, and its destination is the source path itself.
    return {true, true, sourcePath, sourcePath, std::nullopt, category, projectName};
}

ComponentOperationResult ComponentOperationResult::makeFailure(const QString &sourcePath,
                                                               const std::optional<QString> &destination,
                                                               const ComponentOperationError &error,
                                                               ToolCategory category, const QString &projectName)
{
    return {false, false, sourcePath, destination, error, category, projectName};
}

ComponentOperationService::ComponentOperationService(Trash &trashMover, ProviderTargetPathDeriver pathDeriver)
    : m_trashMover(trashMover), m_pathDeriver(std::move(pathDeriver))
{
}

std::expected<ComponentSourceShape, ComponentOperationError>
checkSourceShape(const ProviderTargetPathDeriving &rules, const QString &source, ToolCategory category)
{
    const ComponentSourceShape expected = rules.sourceShape(category);
    const QFileInfo sourceInfo(source); // links followed: a linked folder is a folder
    // QFileInfo follows links, so a link whose target has gone counts as not found too.
    if (!sourceInfo.exists()) {
        return std::unexpected(ComponentOperationError::of(ComponentOperationError::Kind::sourceNotFound));
    }
    if (sourceInfo.isDir()) {
        // A folder is refused when the rules reject it or the category takes a file; either way
        // the actual shape reported is folder.
        if (!rules.validateSource(source, category) || expected == ComponentSourceShape::file) {
            return std::unexpected(ComponentOperationError::invalidSourceShape(expected, ComponentSourceShape::folder));
        }
        return ComponentSourceShape::folder;
    }
    if (expected == ComponentSourceShape::folder) {
        // A loose file where a folder belongs (an entry file was already turned into its folder by the rules):
        // copying the file, or the folder around it, would not give a component.
        return std::unexpected(ComponentOperationError::invalidSourceShape(expected, ComponentSourceShape::file));
    }
    // Reached with something that is not a folder where the category does not expect a folder.
    return ComponentSourceShape::file;
}

std::expected<ComponentOperationResult, ProviderTargetPathsError>
ComponentOperationService::copyComponent(const QString &from, ToolCategory category, const Project &project,
                                         bool overwrite, const QString &movedAway) const
{
    // The run guards only movedAway; this single copy is added and placed at once, so nothing else
    // is judged with it.
    ComponentCopyRun run(m_trashMover, {movedAway});
    const auto pending = addCopy(run, from, category, project, overwrite);
    // Only a rules error with no destination comes back here; a failure or skip decided by addCopy
    // still goes through placeCopy, which returns it as is.
    if (!pending) {
        return std::unexpected(pending.error());
    }
    return placeCopy(run, *pending);
}

std::expected<PendingComponentCopy, ProviderTargetPathsError>
ComponentOperationService::addCopy(ComponentCopyRun &run, const QString &from, ToolCategory category,
                                   const Project &project, bool overwrite) const
{
    using Kind = ComponentOperationError::Kind;
    const ProviderTargetPathDeriving &rules = *m_pathDeriver;
    const QString &projectName = project.displayName;
    const auto decided = [&](const ComponentOperationResult &result) {
        // A decided copy has number -1 and no destination, so placeCopy returns its result without
        // touching the run.
        return PendingComponentCopy{result, -1, result.sourcePath, {}, category, projectName};
    };
    const auto fail = [&](const QString &source, const ComponentOperationError &error) {
        return decided(ComponentOperationResult::makeFailure(source, std::nullopt, error, category, projectName));
    };

    // Checked before anything else, so no later step makes a vanished project's folder again; the
    // check's error text becomes the copy failure's reason.
    if (const auto present = checkProjectFolder(project.rootPath); !present) {
        return fail(from, ComponentOperationError::copyFailed(present.error()));
    }

    // The rules may give another path than from; failures before this line report from, and later
    // ones report this effective source.
    const QString source = rules.effectiveSourceURL(from, category);
    const auto shape = checkSourceShape(rules, source, category);
    if (!shape) {
        return fail(from, shape.error());
    }

    // The destination is named after the effective source's last path component, under the project
    // root; this is the only step whose error leaves addCopy as unexpected.
    const auto derived = rules.destinationURL(category, lastPathComponent(source), project.rootPath);
    if (!derived) {
        return std::unexpected(derived.error());
    }
    // Standardized so that the same-path and containment checks below all compare one spelling of
    // the destination.
    const QString destination = standardizedPath(rules.destinationForCopy(derived->path, *shape, category));

    // Compared after resolving links, so copying a project's own component onto itself, even
    // through a link, is skipped instead of copied.
    if (isSameResolvedPath(source, destination)) {
        qCDebug(logger(), "Source equals destination, skipping: %s", qUtf8Printable(source));
        return decided(ComponentOperationResult::makeSkipped(source, category, projectName));
    }
    const QString categoryFolder = rules.categoryFolder(category, project.rootPath);
    // Checked as written and after resolving links, so a source that reaches the category folder
    // only through a link is refused too.
    if (isPathInsideRoot(source, categoryFolder) || isResolvedPathInside(source, categoryFolder)) {
        qCCritical(logger(), "Source is inside category folder: %s", qUtf8Printable(source));
        return fail(source, ComponentOperationError::of(Kind::sourceInsideCategoryFolder));
    }
    // The destination must lie in the category folder as written and stay inside the project root
    // once links are resolved.
    if (!isInsideProjectCategoryFolder(destination, rules, category, project.rootPath)) {
        qCCritical(logger(), "Destination escapes category folder: %s", qUtf8Printable(destination));
        return fail(source, ComponentOperationError::of(Kind::destinationOutsideCategoryFolder));
    }
    // With overwrite an existing destination is left for the run to handle, through the flag
    // passed to add.
    if (!overwrite && entryExists(destination)) {
        return fail(source, ComponentOperationError::of(Kind::destinationExists));
    }
    // The number add returns is how placeCopy later asks the run to place this copy; the
    // preparation step depends on the category.
    const int copy = run.add(source, destination, overwrite, stagedCopyPreparation(category));
    return PendingComponentCopy{std::nullopt, copy, source, destination, category, projectName};
}

ComponentOperationResult ComponentOperationService::placeCopy(ComponentCopyRun &run,
                                                              const PendingComponentCopy &pending)
{
    // Decided copies never reach the run, so their number of -1 is never used.
    if (pending.decided) {
        return *pending.decided;
    }
    const auto placed = run.place(pending.copy);
    if (!placed) {
        qCCritical(logger(), "Copy failed: %s", qUtf8Printable(placed.error().reason));
        // A failure the run reports as trash becomes trashFailed, every other failure becomes
        // copyFailed, and the run's reason is kept as the error's reason.
        return ComponentOperationResult::makeFailure(pending.source, std::nullopt,
                                                     placed.error().failure == PlacementFailure::trash
                                                         ? ComponentOperationError::trashFailed(placed.error().reason)
                                                         : ComponentOperationError::copyFailed(placed.error().reason),
                                                     pending.category, pending.projectName);
    }
    return ComponentOperationResult::makeSuccess(pending.source, pending.destination, pending.category,
                                                 pending.projectName);
}

std::expected<ComponentOperationResult, ProviderTargetPathsError>
ComponentOperationService::removeComponent(ToolCategory category, const QString &sourceName, const Project &project,
                                           Trash *trashMover) const
{
    using Kind = ComponentOperationError::Kind;
    const ProviderTargetPathDeriving &rules = *m_pathDeriver;
    // The target is derived from sourceName directly, with no effective source and no copy
    // destination step as in addCopy.
    const auto derived = rules.destinationURL(category, sourceName, project.rootPath);
    if (!derived) {
        return std::unexpected(derived.error());
    }
    const QString target = derived->path;
    const auto fail = [&](const ComponentOperationError &error, const std::optional<QString> &destination) {
        return ComponentOperationResult::makeFailure(target, destination, error, category, project.displayName);
    };

    // Containment is checked before existence, so a path leading outside the category folder is
    // refused even when nothing is there.
    if (!isInsideProjectCategoryFolder(target, rules, category, project.rootPath)) {
        qCCritical(logger(), "Remove target escapes category folder: %s", qUtf8Printable(target));
        return fail(ComponentOperationError::of(Kind::destinationOutsideCategoryFolder), std::nullopt);
    }
    // Nothing to remove counts as a skip: success, with the target as its destination.
    if (!entryExists(target)) {
        return ComponentOperationResult::makeSkipped(target, category, project.displayName);
    }
    // A link whose target has gone has no shape to compare: it is removed as the link, rather than left behind.
    const QFileInfo targetInfo(target);
    if (targetInfo.exists()) {
        const ComponentSourceShape expected = rules.sourceShape(category);
        const bool isFolder = targetInfo.isDir();
        if (isFolder && expected == ComponentSourceShape::file) {
            // A shape mismatch refuses the removal, and the failure carries the target as its
            // destination.
            return fail(ComponentOperationError::invalidSourceShape(expected, ComponentSourceShape::folder), target);
        }
        if (!isFolder && expected == ComponentSourceShape::folder) {
            return fail(ComponentOperationError::invalidSourceShape(expected, ComponentSourceShape::file), target);
        }
    }
    // A trash mover passed for this call takes the place of the service's own.
    Trash &trash = trashMover ? *trashMover : m_trashMover;
    if (const auto trashed = trash.moveToTrash(target); !trashed) {
        qCCritical(logger(), "Remove to trash failed: %s", qUtf8Printable(trashed.error()));
        // The trash error text becomes the failure's reason.
        return fail(ComponentOperationError::trashFailed(trashed.error()), std::nullopt);
    }
    // A removal's success has no destination.
    return ComponentOperationResult::makeSuccess(target, std::nullopt, category, project.displayName);
}

} // namespace mivolk
