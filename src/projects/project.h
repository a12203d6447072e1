#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <expected>
#include <optional>

namespace mivolk {

// Whether a directory was found at a project's canonical path.
enum class ProjectStatus { valid, missing };

QString toString(ProjectStatus status);                                   // "valid", "missing"
std::optional<ProjectStatus> projectStatusFromString(const QString &raw); // exact, case-sensitive

enum class ProjectRegistryError {
    folderNotExists,
    duplicateCanonicalPath,
    globalProviderRootBlocked,
    projectNotFound,
    invalidDisplayName,
    readFailed, // projects.json exists but could not be read or decoded
    saveFailed, // projects.json could not be written (the reason is logged)
};

QString errorDescription(ProjectRegistryError error);

// One registered project folder: a main project the user added, or a git worktree of one (a child project).
struct Project {
    QUuid id;
    QString displayName;
    QString rootPath;      // as the user chose it, "~" expanded
    QString canonicalPath; // links resolved: the registry's key for a folder and the project's root for others
    QDateTime createdAt;
    QDateTime updatedAt;
    ProjectStatus status = ProjectStatus::valid;
    bool isWorktree = false;
    std::optional<QUuid> parentId;
    std::optional<bool> isPinned;
    std::optional<bool> isExpanded;

    bool pinned() const { return isPinned.value_or(false); }
    void setPinned(bool value) { isPinned = value; }
    bool expanded() const { return isExpanded.value_or(true); }
    void setExpanded(bool value) { isExpanded = value; }

    bool operator==(const Project &) const = default;

    // A fresh valid entry named after the last component of rootPath, created and updated at now.
    static Project newEntry(const QString &rootPath, const QString &canonicalPath, const QDateTime &now);

    // Dates in whole seconds, UTC, "Z"; ids in upper case; absent optionals leave their key out.
    QJsonObject toJson() const;
    // Fails with the reason on a missing required key, a wrong type, an unknown status, a malformed id or date.
    static std::expected<Project, QString> fromJson(const QJsonObject &object);
};

// The coding assistants' own global folders under the home folder: never registered as projects.
struct KnownGlobalProviderRoots {
    // home + "/.claude", home + "/.cache/claude" (the home folder as it is now).
    static QStringList blockedPrefixes();
    // Whether the path ("~" expanded) is one of those folders or lies inside one, compared on the text; a home
    // folder reached through a link is recognised in its resolved form too.
    static bool isBlocked(const QString &path);
};

} // namespace mivolk
