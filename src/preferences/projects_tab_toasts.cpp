/*
 * Turns the outcome of each component operation into the text and kind of a Projects-tab toast. A
 * move or copy first becomes one TargetOutcome per chosen project, through moveOutcome or
 * copyOutcome. moved and copied then pass the whole list to targetsToast, which alone decides
 * between success, warning and error. Removals and missing sources are worded directly from their
 * results.
 */
#include "preferences/projects_tab_toasts.h"

#include <QtCore/QStringList>

namespace mivolk {

namespace {

constexpr auto kUnknownError = "Unknown error";

// Collects project names in outcome order. When succeeded is true, partial outcomes count as
// succeeded, since only failed is excluded.
QString joinedNames(const QList<TargetOutcome> &outcomes, bool succeeded)
{
    QStringList names;
    for (const TargetOutcome &outcome : outcomes) {
        if ((outcome.kind != TargetOutcome::Kind::failed) == succeeded) {
            names.append(outcome.projectName);
        }
    }
    return names.join(QStringLiteral(", "));
}

// The one wording of an operation into one or more projects: a success naming every project that took the component
// (done + " to " + their names), a warning naming them and the failures when some failed, an error (failed + the
// failures) when none took it.
ProjectsTabToast targetsToast(const QString &done, const QString &failed, const QList<TargetOutcome> &outcomes)
{
    QStringList failures;
    bool partial = false;
    for (const TargetOutcome &outcome : outcomes) {
        if (outcome.kind == TargetOutcome::Kind::failed) {
            const QString error = outcome.error.isEmpty() ? QString::fromLatin1(kUnknownError) : outcome.error;
            // With a single outcome the error stands alone; with several each is prefixed by its
            // project, e.g. "B: no folder".
            failures.append(outcomes.size() == 1 ? error : outcome.projectName + QStringLiteral(": ") + error);
        }
        partial = partial || outcome.kind == TargetOutcome::Kind::partial;
    }
    // This also holds when outcomes is empty (0 == 0), which gives "Move failed: Unknown error" or
    // "Copy failed: Unknown error".
    if (failures.size() == outcomes.size()) {
        return {ToastType::error, failed + (failures.isEmpty() ? QString::fromLatin1(kUnknownError)
                                                               : failures.join(QStringLiteral("; ")))};
    }
    // Only reached when at least one outcome is not failed, so the joined name list is never empty
    // here.
    QString message = done + QStringLiteral(" to ") + joinedNames(outcomes, true);
    if (partial) {
        message += QStringLiteral(" (partial - verify deleted)");
    }
    // E.g. A moved and B failed with "x" gives a warning: "Moved n to A; failed for B: x".
    if (!failures.isEmpty()) {
        return {ToastType::warning, message + QStringLiteral("; failed for ") + failures.join(QStringLiteral("; "))};
    }
    // A partial outcome keeps the toast a warning even when no project failed.
    return {partial ? ToastType::warning : ToastType::success, message};
}

} // namespace

QString ProjectsTabToasts::describe(const SharedProjectCopyError &error)
{
    using Kind = SharedProjectCopyError::Kind;
    // Any value outside these cases falls through to the reason text after the switch.
    switch (error.kind) {
    case Kind::explicitSourceRequired:
        return QStringLiteral("No single project copy to copy from");
    case Kind::sourceProjectUnavailable:
        return QStringLiteral("The source component no longer exists");
    case Kind::targetProjectUnavailable:
        return QStringLiteral("The target project's folder does not exist");
    case Kind::pathRules:
        // A pathRules error without a path error is worded as the unknown error.
        return error.pathError ? errorDescription(*error.pathError) : QString::fromLatin1(kUnknownError);
    case Kind::destinationOutsideProject:
        return QStringLiteral("The destination lies outside the project's folder");
    case Kind::copyFailed:
        return error.reason;
    case Kind::trashFailed:
        return QStringLiteral("The existing component could not be moved to the Trash: ") + error.reason;
    }
    return error.reason;
}

ProjectsTabToast ProjectsTabToasts::noProjectSource()
{
    return {ToastType::error, QStringLiteral("No available project source found")};
}

ProjectsTabToast ProjectsTabToasts::sourceProjectNotFound()
{
    return {ToastType::error, QStringLiteral("Source project not found in registry")};
}

TargetOutcome
ProjectsTabToasts::copyOutcome(const QString &targetProject,
                               const std::expected<SharedProjectCopyResult, SharedProjectCopyError> &result)
{
    if (!result) {
        return {targetProject, TargetOutcome::Kind::failed, describe(result.error())};
    }
    // A result that holds a value but is not successful still counts as a failure, with its own
    // fixed text.
    if (result->successful) {
        return {targetProject, TargetOutcome::Kind::copied, {}};
    }
    return {targetProject, TargetOutcome::Kind::failed, QStringLiteral("Copy operation returned unexpected state")};
}

ProjectsTabToast ProjectsTabToasts::copied(const QString &name, const QString &sourceProject,
                                           const QList<TargetOutcome> &outcomes)
{
    return targetsToast(QStringLiteral("Copied ") + name + QStringLiteral(" from ") + sourceProject,
                        QStringLiteral("Copy failed: "), outcomes);
}

ProjectsTabToast ProjectsTabToasts::noGlobalSource()
{
    return {ToastType::error, QStringLiteral("No available global source found")};
}

TargetOutcome ProjectsTabToasts::moveOutcome(const QString &targetProject, const LibraryMoveResult &result)
{
    // When both success and partial are set, success wins and the kind is moved.
    if (result.success || result.partial) {
        return {targetProject, result.success ? TargetOutcome::Kind::moved : TargetOutcome::Kind::partial, {}};
    }
    // A failure without an error carries an empty text, which targetsToast turns into "Unknown
    // error".
    return {targetProject, TargetOutcome::Kind::failed, result.error ? mivolk::describe(*result.error) : QString()};
}

ProjectsTabToast ProjectsTabToasts::moved(const QString &name, const QList<TargetOutcome> &outcomes)
{
    return targetsToast(QStringLiteral("Moved ") + name, QStringLiteral("Move failed: "), outcomes);
}

ProjectsTabToast ProjectsTabToasts::unsupportedProvider(const QString &providerId)
{
    return {ToastType::error, QStringLiteral("Unsupported provider: ") + providerId};
}

ProjectsTabToast ProjectsTabToasts::removalTargetMismatch(const QString &name, const QString &projectName)
{
    return {ToastType::error, QStringLiteral("Remove failed: the confirmed copy of ") + name +
                                  QStringLiteral(" is not the one in ") + projectName +
                                  QStringLiteral("; nothing was removed")};
}

ProjectsTabToast
ProjectsTabToasts::removed(const QString &name, const QString &projectName, bool finalCopy,
                           const std::expected<ComponentOperationResult, ProviderTargetPathsError> &result)
{
    // The checks run in order: a path error first, then an already-removed skip as info, then
    // success, and only then the failure.
    if (!result) {
        return {ToastType::error, QStringLiteral("Remove failed: ") + errorDescription(result.error())};
    }
    if (result->skipped) {
        return {ToastType::info, name + QStringLiteral(" was already removed")};
    }
    if (result->success) {
        // finalCopy only changes the wording; the caller decides whether this was the last copy.
        return {ToastType::success, QStringLiteral("Removed ") + name + QStringLiteral(" from ") + projectName +
                                        (finalCopy ? QStringLiteral(" (final copy removed)") : QString())};
    }
    return {ToastType::error,
            QStringLiteral("Failed to remove ") + name + QStringLiteral(": ") +
                (result->error ? mivolk::describe(*result->error) : QString::fromLatin1(kUnknownError))};
}

} // namespace mivolk
