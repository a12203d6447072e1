/*
 * Pure functions behind the Projects sidebar and its rows. filteredProjects narrows the list with
 * a normalized, lower-cased query and keeps the top-level parents of matching worktrees. sections
 * splits the result into a pinned list and a projects list, and each top-level entry carries its
 * unpinned children. The row helpers choose the context menu and the status icon from a project's
 * state.
 */
#include "preferences/project_sidebar.h"

#include <QtCore/QSet>

namespace mivolk {

namespace {

// Canonically equivalent texts compare equal once both are in the same normal form.
QString foldedForFilter(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toLower();
}

QSet<QUuid> topLevelIds(const QList<Project> &projects)
{
    QSet<QUuid> ids;
    for (const Project &project : projects) {
        if (!project.parentId) {
            ids.insert(project.id);
        }
    }
    return ids;
}

QList<Project> unpinnedChildren(const QList<Project> &filtered, const QUuid &parentId)
{
    QList<Project> children;
    for (const Project &project : filtered) {
        // Pinned children are left out because sections lists every pinned project in the pinned
        // list.
        if (project.parentId == parentId && !project.pinned()) {
            children.append(project);
        }
    }
    return children;
}

} // namespace

QString ProjectSidebar::query(const QString &searchText)
{
    return foldedForFilter(searchText.trimmed());
}

QList<Project> ProjectSidebar::filteredProjects(const QList<Project> &projects, const QString &searchText)
{
    const QString needle = query(searchText);
    if (needle.isEmpty()) {
        // An empty or all-space query returns the list unchanged, order included.
        return projects;
    }
    // Example: the query "fix" matches worktree "fix-login" of "web". "web" is collected here and
    // passes below even though its own name does not match.
    QSet<QUuid> parentsOfMatches;
    for (const Project &project : projects) {
        if (project.parentId && foldedForFilter(project.displayName).contains(needle)) {
            parentsOfMatches.insert(*project.parentId);
        }
    }
    QList<Project> passing;
    for (const Project &project : projects) {
        if (foldedForFilter(project.displayName).contains(needle) ||
            (!project.parentId && parentsOfMatches.contains(project.id))) {
            passing.append(project);
        }
    }
    return passing;
}

ProjectSidebarSections ProjectSidebar::sections(const QList<Project> &projects, const QString &searchText)
{
    const QList<Project> filtered = filteredProjects(projects, searchText);
    // Top-level ids come from the full list. A worktree whose registered parent was filtered out
    // therefore counts as no orphan, and it is not listed.
    const QSet<QUuid> topLevel = topLevelIds(projects);
    ProjectSidebarSections sections;
    for (const Project &project : filtered) {
        const bool isTopLevel = !project.parentId;
        // A worktree of no registered top-level project has no group to sit in.
        const bool isOrphan = project.parentId && !topLevel.contains(*project.parentId);
        // Children come from the filtered list, so during a search a group shows only its matching
        // worktrees.
        ProjectSidebarEntry entry{project, isTopLevel ? unpinnedChildren(filtered, project.id) : QList<Project>()};
        if (project.pinned()) {
            sections.pinned.append(std::move(entry));
        } else if (isTopLevel || isOrphan) {
            sections.projects.append(std::move(entry));
        }
    }
    return sections;
}

bool ProjectSidebar::hasMultipleValidTargets(const QList<Project> &projects)
{
    int valid = 0;
    for (const Project &project : projects) {
        if (project.status == ProjectStatus::valid && ++valid >= 2) {
            return true;
        }
    }
    return false;
}

bool ProjectSidebar::isGroupOpen(const Project &project, const QString &searchText)
{
    // Any non-empty query opens every group, so matches inside it show.
    return !query(searchText).isEmpty() || project.expanded();
}

bool ProjectRow::hasCopyableComponents(bool hasMultipleValidTargets, bool isSelected,
                                       bool selectedProjectComponentsEmpty, bool hasScannedComponentsLocally)
{
    if (!hasMultipleValidTargets) {
        return false;
    }
    // A selected row is judged by its own component list, and any other row by the local scan.
    return isSelected ? !selectedProjectComponentsEmpty : hasScannedComponentsLocally;
}

QList<ProjectRowMenuEntry> ProjectRow::menu(const Project &project, bool isRenaming, bool hasCopyableComponents)
{
    using Kind = ProjectRowMenuEntry::Kind;
    const auto entry = [](Kind kind, const QString &title) {
        return ProjectRowMenuEntry{kind, title, true, false, {}};
    };
    if (isRenaming) {
        return {entry(Kind::save, QStringLiteral("Save")), entry(Kind::cancel, QStringLiteral("Cancel"))};
    }
    QList<ProjectRowMenuEntry> entries{
        entry(Kind::togglePin, project.pinned() ? QStringLiteral("Unpin") : QStringLiteral("Pin to Top")),
        entry(Kind::separator, {}),
        entry(Kind::rename, QStringLiteral("Rename")),
    };
    // Only valid projects get a copy entry. Without copyable components it is disabled and its
    // title says there are none.
    if (project.status == ProjectStatus::valid) {
        if (hasCopyableComponents) {
            ProjectRowMenuEntry copyAll = entry(Kind::copyAll, QStringLiteral("Copy All Components to\u2026"));
            copyAll.symbolName = QStringLiteral("doc.on.doc");
            entries.append(copyAll);
        } else {
            ProjectRowMenuEntry unavailable =
                entry(Kind::copyAllUnavailable, QStringLiteral("Copy All Components to\u2026 (no components)"));
            unavailable.enabled = false;
            entries.append(unavailable);
        }
    }
    ProjectRowMenuEntry remove = entry(Kind::remove, QStringLiteral("Remove from Projects"));
    remove.destructive = true;
    entries.append(remove);
    return entries;
}

ProjectRow::StatusIcon ProjectRow::statusIcon(const Project &project)
{
    // Worktree is checked first, so a missing worktree still shows the worktree arrow.
    if (project.isWorktree) {
        return {QStringLiteral("arrow.turn.down.right"), QStringLiteral("secondary"), QStringLiteral("Worktree")};
    }
    if (project.status == ProjectStatus::missing) {
        return {QStringLiteral("folder.badge.questionmark"), QStringLiteral("orange"),
                QStringLiteral("Missing project")};
    }
    return {QStringLiteral("folder"), QStringLiteral("blue"), QStringLiteral("Valid project")};
}

} // namespace mivolk
