#include "launcher/launcher_library_operations.h"

#include "platform/trash.h"
#include "projects/library_management_index.h"
#include "projects/library_text.h"
#include "projects/project_component_scanner.h"
#include "projects/project_install_status_index.h"
#include "projects/shared_project_copy_operation.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace mivolk {

namespace {

// The per-target tallies of a move or a copy.
struct Tally {
    int succeeded = 0;
    QString receivedBy; // the last target that took the component
    QStringList failures;
    QStringList reasons; // the failures whose copy said why, with the reason

    void succeed(const Project &project)
    {
        ++succeeded;
        receivedBy = project.displayName;
    }
    // A copy refused for a reason (a link that would lead nowhere, the system's words) names it beside the project.
    void fail(const Project &project, const QString &reason = {})
    {
        if (reason.isEmpty()) {
            failures.append(project.displayName);
            return;
        }
        failures.append(project.displayName + QStringLiteral(" (") + reason + u')');
        reasons.append(failures.back());
    }
};

// Why a copy was refused, as the toast names it beside the project: the copy's own reason, or what stood in its way,
// but not an existing destination, which the launcher never replaces and the person chose knowing it.
QString refusalReason(const ComponentOperationError &error)
{
    if (error.kind == ComponentOperationError::Kind::destinationExists) {
        return {};
    }
    return error.reason.isEmpty() ? describe(error) : error.reason;
}

// Each pending copy's result, made in the order the run gives (what others lead into first) and given in the order
// of pending. placeOne(i) gives the result of pending[i].
template <typename Pending, typename PlaceOne>
auto placeInOrder(ComponentCopyRun &run, const QList<Pending> &pending, const PlaceOne &placeOne)
{
    using Result = decltype(placeOne(qsizetype()));
    std::vector<int> steps;
    for (const Pending &copy : pending) {
        steps.push_back(copy && !copy->decided ? copy->copy : -1);
    }
    std::vector<std::optional<Result>> placed(size_t(pending.size()));
    for (const int position : run.order(steps)) {
        placed[size_t(position)] = placeOne(qsizetype(position));
    }
    QList<Result> results;
    for (std::optional<Result> &result : placed) {
        results.append(std::move(*result));
    }
    return results;
}

std::optional<LibraryManagementSource> firstSource(const LibraryManagementItem &item, LibraryManagementSourceKind kind)
{
    for (const LibraryManagementSource &source : item.sources) {
        if (source.kind == kind) {
            return source;
        }
    }
    return std::nullopt;
}

// The toast after the loop of a move or a copy.
LibraryOperationReport outcomeReport(const QString &verb, const LibraryManagementMatchKey &key, const Tally &tally,
                                     bool isMove)
{
    const int n = tally.succeeded;
    if (n == 0 && isMove) {
        // Nothing moved, whether every target failed or none was left to try: never reported as a success.
        const QString why = tally.reasons.isEmpty() ? QString() : QStringLiteral(": ") + tally.reasons.join(u", ");
        return {ToastType::error,
                QStringLiteral("Failed to move ") + key.normalizedName + QStringLiteral(" to any project") + why, true};
    }
    if (!tally.failures.isEmpty()) {
        return {ToastType::warning,
                verb + QStringLiteral(" to %1 projects, failed: ").arg(n) + tally.failures.join(QStringLiteral(", ")),
                true};
    }
    const QString what = verb + u' ' + key.providerID + u' ' + displayName(key.category) + u' ' + key.normalizedName +
                         QStringLiteral(" to ");
    // A copy that reached no project (every target missing, or none chosen) copied nothing: not a success.
    return {n == 0 ? ToastType::warning : ToastType::success,
            n == 1 ? what + tally.receivedBy : what + QStringLiteral("%1 projects").arg(n), true};
}

} // namespace

LauncherLibraryOperations::LauncherLibraryOperations(Trash &trash, ProviderTargetPaths paths)
    : m_trash(trash), m_paths(std::move(paths))
{
}

LibraryOperationReport LauncherLibraryOperations::moveToProjects(const LibraryManagementItem &item,
                                                                 const QList<Project> &targets) const
{
    const QString &name = item.matchKey.normalizedName;
    const auto global = firstSource(item, LibraryManagementSourceKind::globalIntake);
    if (!global) {
        return {ToastType::error, QStringLiteral("No global source found for ") + name, false};
    }
    const auto deriver = m_paths.resolver(item.matchKey.providerID);
    if (!deriver) {
        return {ToastType::error, QStringLiteral("Unsupported provider: ") + item.matchKey.providerID, false};
    }

    const ComponentOperationService service(m_trash, *deriver);
    // What the listed path holds now is copied, and the listed path is what goes to the Trash after.
    const QString source = global->moveSourceURL(m_paths);
    const QString removal = global->removalURL(m_paths);
    // The copies are judged together, before any is made.
    ComponentCopyRun run(m_trash, {removal});
    QList<Project> projects;
    QList<std::expected<PendingComponentCopy, ProviderTargetPathsError>> pending;
    for (const Project &project : targets) {
        if (project.status == ProjectStatus::valid) {
            projects.append(project);
            pending.append(service.addCopy(run, source, global->matchKey.category, project, false));
        }
    }
    const auto results = placeInOrder(run, pending, [&](qsizetype i) {
        return pending[i] ? std::optional(ComponentOperationService::placeCopy(run, *pending[i])) : std::nullopt;
    });
    Tally tally;
    int copied = 0; // copies that are not the source itself
    for (qsizetype i = 0; i < results.size(); ++i) {
        const auto &result = results[i];
        if (!result || !result->success) {
            tally.fail(projects[i], result && result->error ? refusalReason(*result->error) : QString());
            continue;
        }
        tally.succeed(projects[i]);
        if (!result->skipped) {
            ++copied;
        }
    }

    // A copy skipped because the destination is the source leaves no second copy: trashing the source would lose
    // the component. A linked global source goes as the link, never the folder it leads to.
    if (copied > 0 && !m_trash.moveToTrash(removal)) {
        return {ToastType::warning,
                QStringLiteral("Copied to %1 projects but could not remove global source").arg(tally.succeeded), true};
    }
    return outcomeReport(QStringLiteral("Moved"), item.matchKey, tally, true);
}

LibraryOperationReport LauncherLibraryOperations::copyToProjects(const LibraryManagementItem &item,
                                                                 const QList<Project> &targets) const
{
    const auto source = firstSource(item, LibraryManagementSourceKind::project);
    if (!source) {
        return {ToastType::error, QStringLiteral("No project source found for ") + item.matchKey.normalizedName, false};
    }
    const SharedProjectCopyOperation operation(m_trash, m_paths);
    // The copies are judged together, before any is made. Never overwrites: an existing destination comes back
    // asking for confirmation, and that target fails.
    ComponentCopyRun run(m_trash);
    QList<Project> projects;
    QList<std::expected<PendingSharedProjectCopy, SharedProjectCopyError>> pending;
    for (const Project &project : targets) {
        if (project.status == ProjectStatus::valid) {
            projects.append(project);
            pending.append(operation.addCopy(run, item, project, source, false));
        }
    }
    const auto results = placeInOrder(run, pending, [&](qsizetype i) {
        return pending[i] ? SharedProjectCopyOperation::placeCopy(run, *pending[i])
                          : std::expected<SharedProjectCopyResult, SharedProjectCopyError>(
                                std::unexpected(pending[i].error()));
    });
    Tally tally;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const auto &result = results[i];
        if (result && result->successful) {
            tally.succeed(projects[i]);
        } else {
            tally.fail(projects[i], result ? QString() : result.error().reason);
        }
    }
    return outcomeReport(QStringLiteral("Copied"), item.matchKey, tally, false);
}

LibraryOperationReport LauncherLibraryOperations::moveOrCopyWithSource(const LibraryManagementSource &source,
                                                                       LibrarySourceAction action,
                                                                       const QList<Project> &targets) const
{
    // The entry narrowed to the chosen source, so the whole-entry operations act on it and on nothing else.
    const LibraryManagementItem item{QUuid::createUuid(), source.matchKey, {source}};
    return action == LibrarySourceAction::moveToProject ? moveToProjects(item, targets) : copyToProjects(item, targets);
}

QList<ComponentOperationResult> LauncherLibraryOperations::copyGlobalItem(const GlobalLibraryItem &item,
                                                                          const QList<Project> &projects,
                                                                          bool overwrite) const
{
    QList<ComponentOperationResult> results;
    const auto failed = [&](const Project &project, const QString &reason) {
        return ComponentOperationResult::makeFailure(item.sourcePath, std::nullopt,
                                                     ComponentOperationError::copyFailed(reason), item.category,
                                                     project.displayName);
    };
    const auto deriver = m_paths.resolver(item.providerId);
    if (!deriver) {
        for (const Project &project : projects) {
            results.append(failed(project, errorDescription(deriver.error())));
        }
        return results;
    }
    const ComponentOperationService service(m_trash, *deriver);
    // The copies are judged together, before any is made.
    ComponentCopyRun run(m_trash);
    QList<std::expected<PendingComponentCopy, ProviderTargetPathsError>> pending;
    for (const Project &project : projects) {
        pending.append(service.addCopy(run, item.sourcePath, item.category, project, overwrite));
    }
    return placeInOrder(run, pending, [&](qsizetype i) {
        return pending[i] ? ComponentOperationService::placeCopy(run, *pending[i])
                          : failed(projects[i], errorDescription(pending[i].error()));
    });
}

LibraryOperationReport LauncherLibraryOperations::singleCopyReport(const GlobalLibraryItem &item,
                                                                   const ComponentOperationResult &result)
{
    if (!result.success) {
        return {ToastType::error,
                QStringLiteral("Failed to copy ") + item.displayName + QStringLiteral(" to ") + result.projectName,
                false};
    }
    const QString verb =
        item.sourcePath.contains(QStringLiteral("/global/")) ? QStringLiteral("Added") : QStringLiteral("Copied");
    return {ToastType::success,
            verb + u' ' + displayName(item.category) + u' ' + item.displayName + QStringLiteral(" to ") +
                result.projectName,
            true, 2.0};
}

LibraryOperationReport LauncherLibraryOperations::removeFromProject(const GlobalLibraryItem &item,
                                                                    const Project &project) const
{
    const auto deriver = m_paths.resolver(item.providerId);
    if (!deriver) {
        return {ToastType::error, QStringLiteral("Unsupported provider: ") + item.providerId, false};
    }
    const QString sourceName = item.sourceName.isEmpty() ? QFileInfo(item.sourcePath).fileName() : item.sourceName;
    const ComponentOperationService service(m_trash, *deriver);
    const auto result = service.removeComponent(item.category, sourceName, project);
    if (!result) {
        return {ToastType::error, QStringLiteral("Remove failed: ") + errorDescription(result.error()), false};
    }
    if (result->skipped) {
        return {ToastType::info, item.displayName + QStringLiteral(" was already removed"), true};
    }
    if (result->success) {
        return {ToastType::success,
                QStringLiteral("Removed ") + item.displayName + QStringLiteral(" from ") + project.displayName, true};
    }
    return {ToastType::error,
            QStringLiteral("Failed to remove ") + item.displayName + QStringLiteral(": ") +
                (result->error ? describe(*result->error) : QStringLiteral("Unknown error")),
            true};
}

std::optional<LibraryManagementItem>
LauncherLibraryOperations::resolveLibraryItem(const LibraryManagementMatchKey &key, const QList<ToolItem> &globalTools,
                                              const QList<Project> &projects,
                                              const ProjectInstallStatusIndex &statusIndex) const
{
    const auto matches = [&key](const QString &providerId, ToolCategory category, const QString &name) {
        return providerId == key.providerID && category == key.category &&
               normalizeLibraryName(name) == key.normalizedName;
    };
    QList<ToolItem> tools;
    for (const ToolItem &tool : globalTools) {
        if (matches(tool.providerId, tool.category, tool.name)) {
            tools.append(tool);
        }
    }

    const MultiProviderProjectScanner scanner(m_paths);
    QList<std::pair<ProjectComponent, QString>> components;
    for (const Project &project : projects) {
        // Only projects the index lists for the key cost a scan.
        if (project.status != ProjectStatus::valid ||
            !statusIndex.componentExists(key.providerID, key.category, key.normalizedName, project.id)) {
            continue;
        }
        for (const ProjectComponent &component : scanner.scanProject(project.rootPath)) {
            if (matches(component.providerId, component.category, component.name)) {
                components.append({component, project.displayName});
            }
        }
    }
    return LibraryManagementIndex(tools, components, m_paths).item(key);
}

} // namespace mivolk
