// The Projects tab as a person uses it: Settings opened, the Projects tab chosen, a repository added through Qt's
// own folder dialog with its path typed, its worktree listed, a global skill moved into it, that copy removed to the
// Trash, and the project's components copied into a second project through "Copy All Components to…".
#include "bulkcopy/bulk_copy_sheet_view_model.h"
#include "e2e/running_app.h"
#include "projects/project_registry_store.h"
#include "projects/projects_test_support.h"
#include "search/tools_manager.h"
#include "support/widget_clicks.h"
#include "support/x11_clients.h"
#include "ui/bulkcopy/bulk_copy_sheet_presenter.h"
#include "ui/bulkcopy/bulk_copy_sheet_view.h"
#include "ui/library/global_library_list_view.h"
#include "ui/library/multi_project_picker_view.h"
#include "ui/preferences/projects/project_detail_view.h"
#include "ui/preferences/projects/project_list_row.h"
#include "ui/preferences/projects/project_sidebar_view.h"
#include "ui/preferences/projects/projects_settings_view.h"
#include "ui/preferences/settings_window.h"

#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

QByteArray e2eSkill(const char *name)
{
    // Writes a skill with the given name and a short description and body, enough for the scan to
    // list it.
    return QByteArray("---\nname: ") + name + "\ndescription: d\n---\nBody\n";
}

class ProjectsEndToEndTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        if (!onXServer()) {
            GTEST_SKIP() << kNeedsX;
        }
        // GIT_CONFIG_NOSYSTEM makes git ignore the system-wide configuration, so the repository
        // and worktree made by the test, and the app's git calls, depend only on the temp home.
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
    }

    QString path(const QString &relative) const { return m_home.path(relative); }

    static QPushButton *button(QWidget *sheet, const QString &prefix)
    {
        // Returns the first visible push button whose text starts with prefix, so "Remove" also
        // matches a longer label beginning with it; nullptr when none matches.
        for (QPushButton *candidate : sheet->findChildren<QPushButton *>()) {
            if (candidate->text().startsWith(prefix) && candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    // Ticks the named projects in a library target picker and presses its confirming button.
    static void pick(QDialog *sheet, const QStringList &names, const QString &verb)
    {
        auto *picker = sheet->findChild<MultiProjectPickerView *>();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(test::runEventsUntil([&] { return picker->isVisible() && !picker->model().projects().isEmpty(); }));
        // Ticks go through the picker's model rather than the keyboard; the count check after the
        // loop fails if a name matched no project.
        for (const Project &project : picker->model().projects()) {
            if (names.contains(project.displayName)) {
                picker->model().toggleSelected(project.id);
            }
        }
        ASSERT_EQ(picker->model().selectedProjects().size(), names.size());
        EXPECT_EQ(picker->confirmButton()->text(), verb);
        ASSERT_TRUE(test::clickWhenPlaced(picker->confirmButton()));
    }

    void clickListAction(ProjectsSettingsView *view, const QString &name, LibraryEntryAction action)
    {
        GlobalLibrarySettingsListView *list = view->detail()->libraryList();
        ASSERT_TRUE(test::runEventsUntil([&] { return list->shownNames().contains(name); }))
            << list->shownNames().join(',').toStdString();
        // The row index is the name's position in the shown list, and the click point is computed
        // from that row's action rectangle only once the list is placed on screen.
        const int row = int(list->shownNames().indexOf(name));
        ASSERT_TRUE(
            test::clickWhenPlaced(list->list()->viewport(), [&] { return list->actionRect(row, action).center(); }));
    }
};

} // namespace

TEST_F(ProjectsEndToEndTest, AddARepositoryMoveASkillInRemoveItAndCopyAllIntoASecondProject)
{
    ASSERT_TRUE(test::writeFile(path(".claude/skills/review/SKILL.md"), e2eSkill("review")));
    // "web" is a git repository with a worktree "web-login" on branch "login" and its own "lint"
    // skill; only "api" is registered at start, so "web" is added through the dialog.
    test::makeRepository(path("code/web"));
    test::addWorktree(path("code/web"), path("code/web-login"), "login");
    ASSERT_TRUE(test::writeFile(path("code/web/.claude/skills/lint/SKILL.md"), e2eSkill("lint")));
    QDir().mkpath(path("code/api"));
    startApp({}, [&](ServiceContainer &container) {
        ASSERT_TRUE(container.projectRegistryStore().addProject(path("code/api")));
    });
    // The launch scan has found the global skill.
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_container->toolsManager().globalTools().isEmpty(); }));

    // Settings, then the Projects tab, as a person clicks it.
    m_delegate->showSettings();
    ASSERT_TRUE(test::runEventsUntil([&] { return settingsWindow() && settingsWindow()->isActiveWindow(); }));
    SettingsView *tabs = settingsWindow()->settingsView();
    QTabBar *bar = tabs->tabBar();
    int projectsTab = -1;
    // Keeps the index of the last tab titled "Projects", or -1 if there is none, which the next
    // assertion rejects.
    for (int i = 0; i < bar->count(); ++i) {
        projectsTab = bar->tabText(i) == QLatin1String("Projects") ? i : projectsTab;
    }
    ASSERT_GE(projectsTab, 0);
    ASSERT_TRUE(test::clickWhenPlaced(bar, [&] { return bar->tabRect(projectsTab).center(); }));
    auto *view = qobject_cast<ProjectsSettingsView *>(tabs->page(SettingsTab::projects));
    ASSERT_NE(view, nullptr);
    // One project so far: "api", registered before start-up.
    ASSERT_TRUE(test::runEventsUntil([&] { return view->model().projects().size() == 1; }));

    // "+", then the repository's path typed into Qt's folder dialog.
    ASSERT_TRUE(test::clickWhenPlaced(view->sidebar()->addButton()));
    QFileDialog *panel = view->folderPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return panel->isActiveWindow(); }));
    // The path is typed into the focused folder dialog and Return accepts it; folderPanel()
    // returns nullptr once the dialog has closed.
    typeText(path("code/web"));
    test::runXdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(test::runEventsUntil([&] { return view->folderPanel() == nullptr; }));

    // Listed and selected, and its worktree appears under it once the synchronisation ends.
    ProjectTreeView *tree = view->sidebar()->tree();
    // The worktree appears indented by two spaces under its repository only after synchronisation,
    // so the test waits for that line before comparing the whole list.
    ASSERT_TRUE(test::runEventsUntil([&] { return tree->listedLines().contains(QStringLiteral("  web-login")); }))
        << tree->listedLines().join('|').toStdString();
    EXPECT_EQ(tree->listedLines(), (QStringList{"# Projects", "api", "web", "  web-login"}));
    ASSERT_EQ(view->model().selectedProject()->displayName, QStringLiteral("web"));

    // Move the global skill into it.
    clickListAction(view, QStringLiteral("review"), LibraryEntryAction::move);
    ASSERT_TRUE(test::runEventsUntil([&] { return view->moveTargetPicker() != nullptr; }));
    pick(view->moveTargetPicker(), {QStringLiteral("web")}, QStringLiteral("Move"));
    ASSERT_TRUE(test::runEventsUntil([&] { return QFile::exists(path("code/web/.claude/skills/review/SKILL.md")); }));
    EXPECT_FALSE(QFile::exists(path(".claude/skills/review")));
    // The moved global source lands in the Trash under the data home.
    EXPECT_TRUE(QFile::exists(m_home.dataHome() + QStringLiteral("/Trash/files/review/SKILL.md")));

    // Remove that copy to the Trash from the Shared Project list.
    ASSERT_TRUE(test::clickWhenPlaced(view->detail()->tabButton(1)));
    clickListAction(view, QStringLiteral("review"), LibraryEntryAction::remove);
    ASSERT_TRUE(test::runEventsUntil([&] { return view->sourceRemoval() != nullptr; }));
    ASSERT_TRUE(test::clickWhenPlaced(button(view->sourceRemoval(), QStringLiteral("Remove"))));
    ASSERT_TRUE(test::runEventsUntil([&] { return !QFile::exists(path("code/web/.claude/skills/review")); }));
    // Two folders in the Trash: the global "review" from the move and the project's "review" from
    // this removal.
    EXPECT_EQ(
        QDir(m_home.dataHome() + QStringLiteral("/Trash/files")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
        2);
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return view->detail()->libraryList()->shownNames() == QStringList{QStringLiteral("lint")}; }));

    // "Copy All Components to…" from the row's menu, into the second project.
    ProjectListRow *row = tree->rowWidget(view->model().selectedProject()->id);
    ASSERT_NE(row, nullptr);
    // The menu is rebuilt before its actions are read, so the list reflects the current project.
    row->rebuildMenu();
    QAction *copyAll = nullptr;
    for (QAction *action : row->menu()->actions()) {
        copyAll = action->text() == QStringLiteral("Copy All Components to\u2026") ? action : copyAll;
    }
    ASSERT_NE(copyAll, nullptr);
    copyAll->trigger();
    ASSERT_TRUE(test::runEventsUntil([&] { return view->bulkCopySheet() != nullptr; }));
    auto *sheet = qobject_cast<BulkCopySheetDialog *>(view->bulkCopySheet());
    ASSERT_NE(sheet, nullptr);
    // The QPointer turns null when the sheet is deleted, which the last wait relies on.
    QPointer<BulkCopySheetDialog> alive(sheet);
    for (const Project &project : view->model().projects()) {
        if (project.displayName == QLatin1String("api")) {
            sheet->viewModel().toggleTarget(project.id);
        }
    }
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->viewModel().canCopy(); }));
    ASSERT_TRUE(test::clickWhenPlaced(sheet->view().copyButton()));
    ASSERT_TRUE(test::runEventsUntil([&] { return QFile::exists(path("code/api/.claude/skills/lint/SKILL.md")); }));
    // A copy with nothing failed closes the sheet, and the tab hears of it.
    ASSERT_TRUE(test::runEventsUntil([&] { return alive.isNull() && !view->model().bulkCopySource(); }));
}
