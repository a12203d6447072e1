#include "launcher/launcher_library_operations.h"

#include "platform/trash.h"
#include "projects/component_operation_service.h"

namespace mivolk {

LauncherLibraryOperations::LauncherLibraryOperations(Trash &trash, ProviderTargetPaths paths)
    : m_trash(trash), m_paths(std::move(paths))
{
}

LibraryOperationReport LauncherLibraryOperations::moveToProjects(const LibraryManagementItem &item,
                                                                 const QList<Project> &targets) const
{
    const QString &name = item.matchKey.normalizedName;
    const auto global = std::find_if(item.sources.begin(), item.sources.end(), [](const LibraryManagementSource &s) {
        return s.kind == LibraryManagementSourceKind::globalIntake;
    });
    if (global == item.sources.end())
        return {ToastType::error, QStringLiteral("No global source found for ") + name, false};
    const auto deriver = m_paths.resolver(item.matchKey.providerID);
    if (!deriver)
        return {ToastType::error, QStringLiteral("Unsupported provider: ") + item.matchKey.providerID, false};

    const ComponentOperationService service(m_trash, *deriver);
    int succeeded = 0;
    int copied = 0; // copies that are not the source itself
    QString receivedBy;
    QStringList failures;
    for (const Project &project : targets) {
        if (project.status != ProjectStatus::valid)
            continue;
        const auto result = service.copyComponent(global->sourcePath, global->matchKey.category, project, false);
        if (!result || !result->success) {
            failures.append(project.displayName);
            continue;
        }
        ++succeeded;
        if (!result->skipped)
            ++copied;
        receivedBy = project.displayName;
    }

    const QString verb = QStringLiteral("Moved");
    // A copy skipped because the destination is the source leaves no second copy: trashing the source would lose
    // the component.
    if (copied > 0) {
        if (!m_trash.moveToTrash(global->effectiveSourceURL(m_paths)))
            return {ToastType::warning,
                    QStringLiteral("Copied to %1 projects but could not remove global source").arg(succeeded), true};
    }
    if (succeeded == 0)
        // Nothing moved, whether every target failed or none was left to try: never reported as a success.
        return {ToastType::error, QStringLiteral("Failed to move ") + name + QStringLiteral(" to any project"), true};
    if (!failures.isEmpty())
        return {ToastType::warning,
                verb + QStringLiteral(" to %1 projects, failed: ").arg(succeeded) + failures.join(QStringLiteral(", ")),
                true};
    const QString what = verb + u' ' + item.matchKey.providerID + u' ' + displayName(item.matchKey.category) + u' ' +
                         name + QStringLiteral(" to ");
    return {ToastType::success,
            succeeded == 1 ? what + receivedBy : what + QStringLiteral("%1 projects").arg(succeeded), true};
}

} // namespace mivolk
