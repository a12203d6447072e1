#pragma once

#include "projects/project.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace mivolk {

// One top-level line of the project sidebar: a project, with the worktrees shown under it when it is a group.
struct ProjectSidebarEntry {
    Project project;
    QList<Project> children; // empty: a plain row

    bool isGroup() const { return !children.isEmpty(); }
    bool operator==(const ProjectSidebarEntry &) const = default;
};

// The two sections of the sidebar, each in registry order. "Pinned" is shown only when it holds an entry.
struct ProjectSidebarSections {
    QList<ProjectSidebarEntry> pinned;
    QList<ProjectSidebarEntry> projects;

    bool operator==(const ProjectSidebarSections &) const = default;
};

// How the sidebar lists the registered projects: the filter, the pinned and plain sections, and the worktree groups.
// Pure functions over the registry list; nothing is sorted, so everything keeps registry order.
struct ProjectSidebar {
    // The filter text trimmed and lower-cased; empty means no filter.
    static QString query(const QString &searchText);
    // The projects whose name holds the query (canonically equivalent texts match), and the top-level projects one
    // of whose worktrees does; a worktree passes by its own name only.
    static QList<Project> filteredProjects(const QList<Project> &projects, const QString &searchText);
    // Pinned projects go under "Pinned", the others under "Projects". A top-level project, pinned or not, groups its
    // unpinned worktrees that pass the filter; a pinned worktree is a plain row under "Pinned". A worktree whose
    // parent is not a registered top-level project is a top-level row of its own.
    static ProjectSidebarSections sections(const QList<Project> &projects, const QString &searchText);
    // Whether at least two registered projects are valid (the whole list, filtered or not).
    static bool hasMultipleValidTargets(const QList<Project> &projects);
    // A group shows open while a filter is typed, else as its project stores it.
    static bool isGroupOpen(const Project &project, const QString &searchText);
};

// What a project row's actions menu holds.
struct ProjectRowMenuEntry {
    enum class Kind { togglePin, separator, rename, copyAll, copyAllUnavailable, remove, save, cancel };

    Kind kind = Kind::separator;
    QString title;
    bool enabled = true;
    bool destructive = false;
    QString symbolName;

    bool operator==(const ProjectRowMenuEntry &) const = default;
};

// The row's look and menu.
struct ProjectRow {
    // Whether the copy-all entry can be chosen: a second valid project exists, and the project holds a component
    // (the tab's scan for the selected project, the row's own check otherwise).
    static bool hasCopyableComponents(bool hasMultipleValidTargets, bool isSelected,
                                      bool selectedProjectComponentsEmpty, bool hasScannedComponentsLocally);
    // While renaming only "Save" and "Cancel"; otherwise pin, rename, the copy-all entry of a valid project, remove.
    static QList<ProjectRowMenuEntry> menu(const Project &project, bool isRenaming, bool hasCopyableComponents);

    struct StatusIcon {
        QString symbolName;
        QString colorName; // "secondary", "orange" or "blue"
        QString accessibleName;
        bool operator==(const StatusIcon &) const = default;
    };
    // A worktree's arrow whatever its status, else the missing or the plain folder.
    static StatusIcon statusIcon(const Project &project);
};

} // namespace mivolk
