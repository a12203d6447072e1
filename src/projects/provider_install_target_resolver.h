#pragma once

#include "config/tool_model.h"
#include "projects/project.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace mivolk {

// A request for the places a fetched component can be installed.
struct TargetResolutionInput {
    QString providerId; // any letter case
    ToolCategory category = ToolCategory::skill;
    QString installName;                 // folder or file name to write
    std::optional<QString> overrideRoot; // Antigravity root folder name instead of the setting

    bool operator==(const TargetResolutionInput &) const = default;
};

// A registered project (with its parent for a worktree child), or the provider's global folder.
struct InstallTargetKind {
    enum class Case { project, globalIntake };

    Case kind = Case::globalIntake;
    QUuid projectId;
    std::optional<QUuid> parentId;

    static InstallTargetKind project(const QUuid &projectId, std::optional<QUuid> parentId)
    {
        return {Case::project, projectId, parentId};
    }
    static InstallTargetKind globalIntake() { return {}; }
    bool isProject() const { return kind == Case::project; }

    bool operator==(const InstallTargetKind &) const = default;
};

// One offered place. A disabled one says why and is never written to.
struct InstallTargetOption {
    QUuid id;           // fresh for every option built
    QString name;       // "Global Intake" or the project's display name
    QString targetRoot; // the folder the written component must stay inside; "/" when none could be determined
    QString targetPath; // the exact path to write
    bool isEnabled = false;
    std::optional<QString> reason;
    std::optional<ToolCategory> category;
    InstallTargetKind targetKind;

    bool operator==(const InstallTargetOption &) const = default;
};

// The global folder and every given project as install targets for one component. Computes only, never writes;
// containment is checked with links followed, so a provider or category folder that is a link leading outside its
// root disables the target. Never fails: every problem becomes a disabled target with a reason.
class ProviderInstallTargetResolver {
public:
    // providerConfigs are re-keyed by their keys in lower case.
    ProviderInstallTargetResolver(const QHash<QString, ProviderConfig> &providerConfigs, QList<Project> projects,
                                  ProviderTargetPaths paths = ProviderTargetPaths());

    // Keyed by each configuration's id in lower case; a later duplicate replaces an earlier one.
    static ProviderInstallTargetResolver create(const QList<ProviderConfig> &providerConfigs,
                                                const QList<Project> &projects,
                                                ProviderTargetPaths paths = ProviderTargetPaths());

    // The global target, then one per project in the given order.
    QList<InstallTargetOption> resolveTargets(const TargetResolutionInput &input) const;
    InstallTargetOption resolveGlobalIntakeTarget(const TargetResolutionInput &input) const;
    QList<InstallTargetOption> resolveProjectTargets(const TargetResolutionInput &input) const;

    // nullopt when the name is acceptable, else the reason.
    static std::optional<QString> validateInstallName(const QString &installName);

private:
    QHash<QString, ProviderConfig> m_providerConfigs;
    QList<Project> m_projects;
    ProviderTargetPaths m_paths;
};

} // namespace mivolk
