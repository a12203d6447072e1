#include "preferences/project_sidebar.h"

#include <QtCore/QStringList>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

Project entry(const QString &name, std::optional<QUuid> parent = std::nullopt, bool pinned = false,
              ProjectStatus status = ProjectStatus::valid)
{
    Project project;
    project.id = QUuid::createUuid();
    project.displayName = name;
    project.rootPath = project.canonicalPath = QStringLiteral("/work/") + name;
    project.status = status;
    project.isWorktree = parent.has_value();
    project.parentId = parent;
    if (pinned) {
        project.isPinned = true;
    }
    return project;
}

// "hotfix, api{api-next}": each entry's name, its group's children in braces.
QString render(const QList<ProjectSidebarEntry> &entries)
{
    QStringList parts;
    for (const ProjectSidebarEntry &item : entries) {
        QString part = item.project.displayName;
        if (item.isGroup()) {
            QStringList children;
            for (const Project &child : item.children) {
                children.append(child.displayName);
            }
            part += u'{' + children.join(u',') + u'}';
        }
        parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

// A registry with worktree groups, pins on both levels, a worktree whose parent is not registered, a missing
// project and a name with a composed accent.
QList<Project> registry()
{
    const Project web = entry(QStringLiteral("web"));
    const Project api = entry(QStringLiteral("api"), std::nullopt, true);
    return {
        web,
        entry(QStringLiteral("feat-login"), web.id),
        entry(QStringLiteral("hotfix"), web.id, true),
        api,
        entry(QStringLiteral("api-next"), api.id),
        entry(QStringLiteral("stray"), QUuid::createUuid()),
        entry(QStringLiteral("docs"), std::nullopt, false, ProjectStatus::missing),
        entry(QStringLiteral("Caf\u00e9")),
    };
}

struct SidebarCase {
    const char *query;
    const char *pinned;
    const char *projects;
};

} // namespace

TEST(ProjectSidebarTest, FilterAndGroupingFollowTheRegistryOrderWithPinsWorktreesAndStrays)
{
    const QList<Project> projects = registry();
    const SidebarCase cases[] = {
        // Unpinned worktrees of a pinned project stay in its group; a worktree of no registered project is a row.
        {"", "hotfix, api{api-next}", "web{feat-login}, stray, docs, Caf\u00e9"},
        {" \n ", "hotfix, api{api-next}", "web{feat-login}, stray, docs, Caf\u00e9"},
        // A parent that matches by itself while none of its worktrees do is a plain row.
        {"web", "", "web"},
        // Capitals match lower case; a worktree's match brings its parent with only the matching children.
        {"LOGIN", "", "web{feat-login}"},
        // The pinned worktree matches: listed under Pinned, and its parent passes with no unpinned child left.
        {"hot", "hotfix", "web"},
        {"next", "api{api-next}", ""},
        {"stray", "", "stray"},
        // Canonically equivalent: a decomposed accent finds the composed one.
        {"cafe\u0301", "", "Caf\u00e9"},
        {"zzz", "", ""},
    };
    for (const SidebarCase &row : cases) {
        SCOPED_TRACE(row.query);
        const ProjectSidebarSections sections = ProjectSidebar::sections(projects, QString::fromUtf8(row.query));
        EXPECT_EQ(render(sections.pinned), QString::fromUtf8(row.pinned));
        EXPECT_EQ(render(sections.projects), QString::fromUtf8(row.projects));
    }
}

TEST(ProjectSidebarTest, GroupsShowOpenWhileFilteringElseAsStored)
{
    Project closed = entry(QStringLiteral("web"));
    closed.isExpanded = false;
    const Project unset = entry(QStringLiteral("api"));
    EXPECT_FALSE(ProjectSidebar::isGroupOpen(closed, QString()));
    EXPECT_FALSE(ProjectSidebar::isGroupOpen(closed, QStringLiteral("  ")));
    EXPECT_TRUE(ProjectSidebar::isGroupOpen(closed, QStringLiteral("w")));
    EXPECT_TRUE(ProjectSidebar::isGroupOpen(unset, QString()));
}

TEST(ProjectSidebarTest, MultipleValidTargetsCountsTheWholeRegistry)
{
    const Project valid = entry(QStringLiteral("a"));
    const Project missing = entry(QStringLiteral("m"), std::nullopt, false, ProjectStatus::missing);
    EXPECT_TRUE(ProjectSidebar::hasMultipleValidTargets({valid, missing, entry(QStringLiteral("b"))}));
    EXPECT_FALSE(ProjectSidebar::hasMultipleValidTargets({valid, missing, missing}));
    EXPECT_FALSE(ProjectSidebar::hasMultipleValidTargets({}));
}

TEST(ProjectRowTest, MenuFollowsPinStatusRenamingAndCopyableComponents)
{
    struct Case {
        bool pinned;
        ProjectStatus status;
        bool renaming;
        bool copyable;
        QStringList titles;
    };
    const QString copyAll = QStringLiteral("Copy All Components to\u2026");
    const QString none = copyAll + QStringLiteral(" (no components)");
    const Case cases[] = {
        {false, ProjectStatus::valid, false, true, {"Pin to Top", "", "Rename", copyAll, "Remove from Projects"}},
        {true, ProjectStatus::valid, false, false, {"Unpin", "", "Rename", none, "Remove from Projects"}},
        {false, ProjectStatus::missing, false, true, {"Pin to Top", "", "Rename", "Remove from Projects"}},
        {true, ProjectStatus::valid, true, true, {"Save", "Cancel"}},
    };
    for (const Case &row : cases) {
        Project project = entry(QStringLiteral("web"), std::nullopt, row.pinned, row.status);
        QStringList titles;
        for (const ProjectRowMenuEntry &item : ProjectRow::menu(project, row.renaming, row.copyable)) {
            titles.append(item.title);
            if (item.kind == ProjectRowMenuEntry::Kind::copyAllUnavailable) {
                EXPECT_FALSE(item.enabled);
            }
            if (item.kind == ProjectRowMenuEntry::Kind::remove) {
                EXPECT_TRUE(item.destructive);
            }
        }
        EXPECT_EQ(titles, row.titles);
        // The ellipsis is the single character, never three dots.
        EXPECT_FALSE(titles.join(u'|').contains(QStringLiteral("...")));
    }
}

TEST(ProjectRowTest, CopyableComponentsComeFromTheTabsScanWhenSelectedElseFromTheRowsOwnCheck)
{
    // multiple valid, selected, selected scan empty, own check found some -> copyable
    EXPECT_FALSE(ProjectRow::hasCopyableComponents(false, true, false, true));
    EXPECT_TRUE(ProjectRow::hasCopyableComponents(true, true, false, false));
    EXPECT_FALSE(ProjectRow::hasCopyableComponents(true, true, true, true));
    EXPECT_TRUE(ProjectRow::hasCopyableComponents(true, false, true, true));
    EXPECT_FALSE(ProjectRow::hasCopyableComponents(true, false, false, false));
}

TEST(ProjectRowTest, AWorktreeShowsItsArrowEvenWhenMissing)
{
    Project worktree = entry(QStringLiteral("wt"), QUuid::createUuid(), false, ProjectStatus::missing);
    EXPECT_EQ(ProjectRow::statusIcon(worktree),
              (ProjectRow::StatusIcon{"arrow.turn.down.right", "secondary", "Worktree"}));
    worktree.isWorktree = false;
    EXPECT_EQ(ProjectRow::statusIcon(worktree),
              (ProjectRow::StatusIcon{"folder.badge.questionmark", "orange", "Missing project"}));
    worktree.status = ProjectStatus::valid;
    EXPECT_EQ(ProjectRow::statusIcon(worktree), (ProjectRow::StatusIcon{"folder", "blue", "Valid project"}));
}
