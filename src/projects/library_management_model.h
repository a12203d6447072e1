#pragma once

#include "config/tool_model.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace mivolk {

// When two components found on disk count as the same library entry. Build normalizedName with
// normalizeLibraryName() (library_text.h); providerID is compared exactly as scanned.
struct LibraryManagementMatchKey {
    QString providerID;
    ToolCategory category = ToolCategory::skill;
    QString normalizedName;

    bool operator==(const LibraryManagementMatchKey &) const = default;
};

size_t qHash(const LibraryManagementMatchKey &key, size_t seed = 0) noexcept;

// "Claude Code", "Antigravity", "Codex", "Cursor", "OpenCode" for those ids in any letter case; any other id as given.
QString providerDisplayName(const QString &providerId);

enum class LibraryManagementSourceKind { globalIntake, project };
enum class LibraryManagementSourceAvailability { available, missing };

// One place where a library entry lives.
struct LibraryManagementSource {
    QUuid id;
    QString sourcePath; // as the scan reported it (a skill may be given by its entry file); a link's target
    ComponentSourceShape sourceShape = ComponentSourceShape::folder;
    QString sourceBasename; // the name under which it is copied into a project
    LibraryManagementMatchKey matchKey;
    QString projectDisplayName; // empty for the global intake
    LibraryManagementSourceAvailability availability = LibraryManagementSourceAvailability::available;
    LibraryManagementSourceKind kind = LibraryManagementSourceKind::globalIntake;
    // sourcePath through the component's own entry in its provider folder, links not followed
    // (ToolItem::listedPath). Empty: the same as sourcePath.
    QString listedPath;

    bool operator==(const LibraryManagementSource &) const = default;

    // "<provider display name> · <category display name> · <Global | project display name>"
    QString displayLabel() const;
    // The file or folder to copy or move: a skill given by its entry file stands for its folder. The plain path for
    // a provider without path rules.
    QString effectiveSourceURL(const ProviderTargetPaths &paths) const;
    // The file or folder that a move takes away once the copy is made: the component's own entry, so that a linked
    // component goes as the link and the folder it leads to stays.
    QString removalURL(const ProviderTargetPaths &paths) const;
    // The file or folder a move copies: what removalURL holds when the move runs, read to the end of its links, for
    // the link the scan went through may have been pointed elsewhere, or replaced by a real folder, since. Without a
    // listed path apart, effectiveSourceURL.
    QString moveSourceURL(const ProviderTargetPaths &paths) const;
    // Whether the provider's path rules can place this source in a project at all.
    bool supportsProjectInstall(const ProviderTargetPaths &paths) const;
};

enum class LibraryManagementItemState { empty, globalIntake, sharedProject, combined };

// The library rows' label: "Empty", "Global", "Project", "Both".
QString displayLabel(LibraryManagementItemState state);

// One library entry with every place it lives.
struct LibraryManagementItem {
    QUuid id;
    LibraryManagementMatchKey matchKey;
    QList<LibraryManagementSource> sources; // global-intake sources first, then projects by name and path

    bool operator==(const LibraryManagementItem &) const = default;

    // From the available sources only.
    LibraryManagementItemState computedState() const;
    // The first available project source: what a remove-from-project action acts on.
    std::optional<LibraryManagementSource> projectSourceForRemoval() const;
    // Whether removing that source leaves the entry without any available source.
    bool isRemovingFinalProjectSource() const;
};

enum class InstallStatus { notChecked, installed, missing };

// The flat record of one library entry that the library dialogs carry.
struct GlobalLibraryItem {
    QUuid id;
    QString providerId;
    ToolCategory category = ToolCategory::skill;
    QString displayName;
    QString sourcePath;
    ComponentSourceShape sourceShape = ComponentSourceShape::folder;
    QString sourceName;
    QMap<QString, QString> metadata;
    bool sourceExists = false;
    InstallStatus installStatus = InstallStatus::notChecked;

    bool operator==(const GlobalLibraryItem &) const = default;
};

} // namespace mivolk
