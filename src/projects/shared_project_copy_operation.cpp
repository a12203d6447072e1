/*
 * Copies a library entry from one project into another in two phases. addCopy resolves the source,
 * checks both ends and derives the destination through the provider's path rules. It then either
 * settles the outcome at once or registers a copy in a ComponentCopyRun. placeCopy later has the
 * run place that copy and maps a placement failure onto SharedProjectCopyError. executeCopy chains
 * both steps over a private run for a single target, while callers with several targets add every
 * copy to one shared run before placing any.
 */
#include "projects/shared_project_copy_operation.h"

#include "base/app_logger.h"
#include "base/path_utils.h"
#include "platform/trash.h"
#include "projects/component_paths.h"
#include "projects/component_placement.h"
#include "projects/project_paths.h"

#include <QtCore/QFileInfo>

namespace mivolk {

namespace {

// Function-local static: the category is looked up on first use, and the same reference is
// returned on every later call.
const QLoggingCategory &logger()
{
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("SharedProjectCopyOperation"));
    return category;
}

// Builds an error with no path error; reason stays empty unless given, as it is for copy and trash
// failures.
std::unexpected<SharedProjectCopyError> failure(SharedProjectCopyError::Kind kind, const QString &reason = {})
{
    return std::unexpected(SharedProjectCopyError{kind, std::nullopt, reason});
}

std::expected<LibraryManagementSource, SharedProjectCopyError>
resolveEffectiveSource(const LibraryManagementItem &item, const std::optional<LibraryManagementSource> &selected)
{
    // A selected source is returned as it is, whatever its kind.
    if (selected) {
        return *selected;
    }
    // Without a selection, only project-kind sources count. Exactly one resolves; zero or two or
    // more give explicitSourceRequired. For example, an item with one project source and one
    // global source resolves to the project one.
    std::optional<LibraryManagementSource> only;
    int count = 0;
    for (const LibraryManagementSource &source : item.sources) {
        if (source.kind == LibraryManagementSourceKind::project) {
            only = source;
            ++count;
        }
    }
    if (count != 1) {
        return failure(SharedProjectCopyError::Kind::explicitSourceRequired);
    }
    return *only;
}

} // namespace

SharedProjectCopyResult SharedProjectCopyResult::success(const QString &sourcePath, const QString &destinationPath,
                                                         const QString &sourceProjectName,
                                                         const QString &targetProjectName, ToolCategory category)
{
    return {true, false, sourcePath, destinationPath, sourceProjectName, targetProjectName, category};
}

SharedProjectCopyResult SharedProjectCopyResult::confirmationRequired(const QString &sourcePath,
                                                                      const QString &destinationPath,
                                                                      const QString &sourceProjectName,
                                                                      const QString &targetProjectName,
                                                                      ToolCategory category)
{
    return {false, true, sourcePath, destinationPath, sourceProjectName, targetProjectName, category};
}

SharedProjectCopyOperation::SharedProjectCopyOperation(Trash &trash, ProviderTargetPaths paths)
    : m_trash(trash), m_paths(std::move(paths))
{
}

std::expected<SharedProjectCopyResult, SharedProjectCopyError> SharedProjectCopyOperation::executeCopy(
    const LibraryManagementItem &item, const std::optional<Project> &, const Project &targetProject,
    const std::optional<LibraryManagementSource> &selectedSource, bool overwrite) const
{
    // The run lives only for this call, so it never holds more than this one copy.
    ComponentCopyRun run(m_trash);
    const auto pending = addCopy(run, item, targetProject, selectedSource, overwrite);
    if (!pending) {
        return std::unexpected(pending.error());
    }
    return placeCopy(run, *pending);
}

std::expected<PendingSharedProjectCopy, SharedProjectCopyError>
SharedProjectCopyOperation::addCopy(ComponentCopyRun &run, const LibraryManagementItem &item,
                                    const Project &targetProject,
                                    const std::optional<LibraryManagementSource> &selectedSource, bool overwrite) const
{
    using Kind = SharedProjectCopyError::Kind;
    const auto chosen = resolveEffectiveSource(item, selectedSource);
    if (!chosen) {
        return std::unexpected(chosen.error());
    }
    const LibraryManagementSource &source = *chosen;
    // The target is checked before the source, so when both are missing the error is
    // targetProjectUnavailable.
    if (!checkProjectFolder(targetProject.rootPath)) {
        return failure(Kind::targetProjectUnavailable);
    }
    if (!QFileInfo::exists(source.sourcePath)) {
        return failure(Kind::sourceProjectUnavailable);
    }

    const ToolCategory category = source.matchKey.category;
    // The provider ID of the source's match key picks the path rules. A provider without rules is
    // reported as pathRules, carrying the resolver's own error.
    const auto resolved = m_paths.resolver(source.matchKey.providerID);
    if (!resolved) {
        return std::unexpected(SharedProjectCopyError{Kind::pathRules, resolved.error(), {}});
    }
    const ProviderTargetPathDeriving &rules = **resolved;
    // The rules may map the stored path to another one. Its last component then names the
    // destination inside the target project.
    const QString sourcePath = rules.effectiveSourceURL(source.sourcePath, category);
    const auto derived = rules.destinationURL(category, lastPathComponent(sourcePath), targetProject.rootPath);
    if (!derived) {
        return std::unexpected(SharedProjectCopyError{Kind::pathRules, derived.error(), {}});
    }
    // The destination is standardised once, so the containment check, the same-path check, the
    // existence check and both results all see the same string.
    const QString destination = standardizedPath(rules.destinationForCopy(derived->path, source.sourceShape, category));
    const SharedProjectCopyResult copied = SharedProjectCopyResult::success(
        sourcePath, destination, source.projectDisplayName, targetProject.displayName, category);
    // Wraps an outcome settled without the run; copy stays -1, since nothing was added.
    const auto decided = [&](const std::expected<SharedProjectCopyResult, SharedProjectCopyError> &result) {
        return PendingSharedProjectCopy{result, -1, copied};
    };

    // Refused and logged before anything is added to the run or replaced.
    if (!isInsideProjectCategoryFolder(destination, rules, category, targetProject.rootPath)) {
        qCCritical(logger(), "Destination escapes category folder: %s", qUtf8Printable(destination));
        return failure(Kind::destinationOutsideProject);
    }
    if (isSameResolvedPath(sourcePath, destination)) {
        // Already there: the target holds this very component, and replacing it would trash the source.
        qCDebug(logger(), "Source equals destination, skipping: %s", qUtf8Printable(sourcePath));
        return decided(copied);
    }
    // With overwrite off, an existing entry gives a result that asks for confirmation. It is
    // wrapped as decided, so placeCopy returns it unchanged and nothing is copied.
    if (!overwrite && entryExists(destination)) {
        return decided(SharedProjectCopyResult::confirmationRequired(sourcePath, destination, source.projectDisplayName,
                                                                     targetProject.displayName, category));
    }
    // Only this path adds to the run. The number run.add returns is what placeCopy places later,
    // and copied is the result given once placing succeeds.
    return PendingSharedProjectCopy{
        std::nullopt, run.add(sourcePath, destination, overwrite, stagedCopyPreparation(category)), copied};
}

std::expected<SharedProjectCopyResult, SharedProjectCopyError>
SharedProjectCopyOperation::placeCopy(ComponentCopyRun &run, const PendingSharedProjectCopy &pending)
{
    using Kind = SharedProjectCopyError::Kind;
    // A decided outcome, either a skip or a confirmation request, is returned without touching the
    // run.
    if (pending.decided) {
        return *pending.decided;
    }
    if (const auto placed = run.place(pending.copy); !placed) {
        qCCritical(logger(), "Copy failed: %s", qUtf8Printable(placed.error().reason));
        // A failure at the trash stage maps to trashFailed and any other placement failure to
        // copyFailed; both keep the run's reason text.
        return failure(placed.error().failure == PlacementFailure::trash ? Kind::trashFailed : Kind::copyFailed,
                       placed.error().reason);
    }
    // On success, the result prepared in addCopy is returned unchanged.
    return pending.copied;
}

} // namespace mivolk
