// Pictures of the settings window's Projects tab as it shows on the X server, in the light and the dark palette, for
// looking at (see support/screenshots.h): empty, with projects and a missing one, both library tabs, and each sheet.
#include "config/settings_manager.h"
#include "e2e/running_app.h"
#include "projects/project_registry_store.h"
#include "projects/projects_test_support.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "support/temp_home.h"
#include "ui/preferences/projects/project_detail_view.h"
#include "ui/preferences/projects/project_list_row.h"
#include "ui/preferences/projects/project_sidebar_view.h"
#include "ui/preferences/projects/projects_settings_view.h"
#include "ui/preferences/settings_window.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Builds a skill file's text: a front-matter block between "---" lines holding the given name and
// a fixed description, then a one-line body. The agent file below reuses the same text.
QByteArray skill(const char *name)
{
    return QByteArray("---\nname: ") + name + "\ndescription: Keeps the code tidy\n---\nBody\n";
}

// The bool parameter picks the palette. True runs every step under the dark test palette and false
// under Fusion's standard one. It also picks the "-dark" or "-light" suffix of each saved picture.
class ProjectsScreenshots : public test::RunningAppTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        m_folder = test::screenshotFolder();
        // Shots grab screen areas from window 0 in global coordinates, so they need an X (xcb)
        // platform and a folder to write to; otherwise the test is skipped.
        if (m_folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << test::kScreenshotSkipReason;
        }
        // Keeps git from reading the system-wide config, so the repository and worktree made below
        // depend only on the temp home.
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        // Style and palette are set before startApp, so every window the app builds starts with
        // them.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(dark() ? test::darkScreenshotPalette() : QApplication::style()->standardPalette());
        // Four global skills are written before start-up. The global "lint" later meets the
        // projects' "lint" files and forms the combined entry.
        for (const char *name : {"review", "lint", "changelog", "deploy"}) {
            ASSERT_TRUE(test::writeFile(m_home.path(".claude/skills/") + name + "/SKILL.md", skill(name)));
        }
        startApp();
    }

    void TearDown() override
    {
        RunningAppTest::TearDown();
        // Restored after the app stops, so the dark palette does not carry over into the next
        // parameter or other suites in the same process.
        QApplication::setPalette(QApplication::style()->standardPalette());
        test::processPendingEvents();
    }

    bool dark() const { return GetParam(); }

    // Waits until a visible SettingsWindow is among the top-level widgets; if several are visible,
    // the last one wins. Keeps it in m_settings for shoot and switches to the Projects page.
    // Returns null if that page is not a ProjectsSettingsView.
    ProjectsSettingsView *openProjectsTab()
    {
        m_delegate->showSettings();
        SettingsWindow *settings = nullptr;
        EXPECT_TRUE(test::runEventsUntil([&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *window = qobject_cast<SettingsWindow *>(widget); window && window->isVisible()) {
                    settings = window;
                }
            }
            return settings != nullptr;
        }));
        m_settings = settings;
        settings->settingsView()->setCurrentTab(SettingsTab::projects);
        auto *view = qobject_cast<ProjectsSettingsView *>(settings->settingsView()->page(SettingsTab::projects));
        settle();
        return view;
    }

    // Two rounds, so pool work queued by results that the first round delivered also ends before a
    // shot.
    static void settle()
    {
        test::runEventsUntilThreadPoolIsIdle();
        test::runEventsUntilThreadPoolIsIdle();
    }

    // Saves what the screen shows of the window, its frame included, once it is in front and still.
    void shoot(QWidget *window, const QString &name, bool mustBeFramed = true)
    {
        const auto framed = [&] {
            // True once the window is active and its frame is taller than its client area, that
            // is, once the window manager has added its title bar.
            return window->isActiveWindow() && window->frameGeometry().height() > window->height();
        };
        if (mustBeFramed) {
            ASSERT_TRUE(test::runEventsUntil(framed));
        } else {
            // Without mustBeFramed it waits at most 2000 ms and shoots whatever shows.
            test::runEventsUntil(framed, 2000);
        }
        // A condition that is never true makes this a plain 300 ms wait, letting painting catch
        // up.
        test::runEventsUntil([] { return false; }, 300);
        // 12 px of margin on each side. For example, an 800×600 frame at (100,50) grabs 824×624
        // from (88,38).
        const QRect frame = window->frameGeometry().adjusted(-12, -12, 12, 12);
        const QPixmap shot =
            QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        // For example, "<folder>/projects-empty-dark.png".
        const QString file = m_folder + QLatin1Char('/') + name +
                             (dark() ? QStringLiteral("-dark") : QStringLiteral("-light")) + QStringLiteral(".png");
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }

    // The sheet a model change opened, shot on its own.
    void shootSheet(const std::function<QWidget *()> &sheet, const QString &name)
    {
        // sheet is a getter called afresh each time, because the dialog may only come into being
        // after the model request is handled.
        ASSERT_TRUE(test::runEventsUntil([&] { return sheet() != nullptr && sheet()->isVisible(); }));
        // A sheet opened right after another closed can lose the focus race to its window, or show before the window
        // manager tells its frame: it is shot all the same.
        sheet()->activateWindow();
        shoot(sheet(), name, false);
    }

    QString m_folder;
    // Set by openProjectsTab; the test shoots the settings window through it.
    SettingsWindow *m_settings = nullptr;
};

} // namespace

TEST_P(ProjectsScreenshots, EmptyListedMissingLibraryTabsAndEverySheet)
{
    ProjectsSettingsView *view = openProjectsTab();
    ASSERT_NE(view, nullptr);
    shoot(m_settings, QStringLiteral("projects-empty"));

    // A repository with a worktree, a pinned project, a project whose folder went.
    const QString web = m_home.path("code/web-app");
    // The count of 4 asserted below and the lookup of "web-app-checkout" rely on this worktree
    // being listed beside the three added projects.
    test::makeRepository(web);
    test::addWorktree(web, m_home.path("code/web-app-checkout"), "checkout");
    for (const char *name : {"lint", "release-notes"}) {
        ASSERT_TRUE(test::writeFile(web + "/.claude/skills/" + name + "/SKILL.md", skill(name)));
    }
    ASSERT_TRUE(test::writeFile(web + "/.claude/agents/reviewer.md", skill("reviewer")));
    ProjectRegistryStore &registry = m_container->projectRegistryStore();
    ASSERT_TRUE(registry.addProject(web));
    QDir().mkpath(m_home.path("code/api-server"));
    ASSERT_TRUE(test::writeFile(m_home.path("code/api-server/.claude/skills/lint/SKILL.md"), skill("lint")));
    const auto api = registry.addProject(m_home.path("code/api-server"));
    ASSERT_TRUE(api);
    ASSERT_TRUE(registry.togglePin(api->id));
    QDir().mkpath(m_home.path("code/old-docs"));
    ASSERT_TRUE(registry.addProject(m_home.path("code/old-docs")));
    // Removed after registration, so old-docs stays in the registry with its folder gone: the
    // "missing" picture.
    QDir(m_home.path("code/old-docs")).removeRecursively();
    // Tells the view it is shown again, so it reloads the registry changed behind it.
    view->viewShown();
    settle();
    ProjectsTabModel &model = view->model();
    ASSERT_EQ(model.projects().size(), 4);
    shoot(m_settings, QStringLiteral("projects-global-intake"));

    model.setSelectedGlobalLibraryTab(GlobalLibraryTab::sharedProject);
    settle();
    shoot(m_settings, QStringLiteral("projects-shared-project"));

    // Returns a copy of the first project with that display name, or a default-constructed Project
    // when none matches.
    const auto find = [&](const QString &name) {
        for (const Project &project : model.projects()) {
            if (project.displayName == name) {
                return project;
            }
        }
        return Project();
    };
    // A worktree: its path breaks only between folders.
    model.setSelectedProjectId(find("web-app-checkout").id);
    settle();
    shoot(m_settings, QStringLiteral("projects-worktree"));

    model.setSelectedProjectId(find("old-docs").id);
    settle();
    shoot(m_settings, QStringLiteral("projects-missing"));

    // Each request opens one sheet and its cancel closes it before the next request, so every shot
    // holds a single sheet.
    model.requestRemoveProject(find("old-docs").id);
    shootSheet([&] { return view->removeProjectDialog(); }, QStringLiteral("projects-remove-dialog"));
    model.cancelRemoveProject();

    model.setSelectedProjectId(find("web-app").id);
    settle();
    const auto shared = model.libraryItems(GlobalLibraryTab::sharedProject);
    // Taken while web-app is selected, so this shared list is that project's, which holds "lint"
    // and "release-notes".
    ASSERT_TRUE(shared && !shared->isEmpty());
    const auto lint = std::find_if(shared->cbegin(), shared->cend(),
                                   [](const auto &item) { return item.matchKey.normalizedName == "lint"; });
    ASSERT_NE(lint, shared->cend());
    model.requestCopy(*lint);
    shootSheet([&] { return view->copyTargetPicker(); }, QStringLiteral("projects-copy-picker"));
    // api-server already has its own "lint", so copying web-app's "lint" there asks to overwrite.
    model.answerCopy({find("api-server")});
    shootSheet([&] { return view->overwriteConfirmation(); }, QStringLiteral("projects-overwrite"));
    model.cancelOverwrite();

    // The same "lint" item, this time removed from its project.
    model.requestRemoveFromProject(*lint);
    shootSheet([&] { return view->sourceRemoval(); }, QStringLiteral("projects-remove-source"));
    model.cancelSourceRemoval();

    const auto global = model.libraryItems(GlobalLibraryTab::globalIntake);
    ASSERT_TRUE(global && !global->isEmpty());
    // The first global-intake item, whichever it is, is the one offered for moving.
    model.requestMove(global->first());
    shootSheet([&] { return view->moveTargetPicker(); }, QStringLiteral("projects-move-picker"));
    model.cancelMove();

    // The global "lint" that the project holds too: one combined entry, managed through the source picker.
    const auto combined = std::find_if(global->cbegin(), global->cend(), [](const auto &item) {
        return item.computedState() == LibraryManagementItemState::combined;
    });
    ASSERT_NE(combined, global->cend());
    model.requestManage(*combined);
    shootSheet([&] { return view->sourcePicker(); }, QStringLiteral("projects-manage-source-picker"));
    model.cancelManage();

    model.openBulkCopySheet(find("web-app").id);
    shootSheet([&] { return view->bulkCopySheet(); }, QStringLiteral("projects-bulk-copy"));
    // Closed and settled before the row menu, so the menu's shot is not covered by the sheet.
    view->bulkCopySheet()->close();
    settle();

    // The row menu of the selected project.
    ProjectListRow *row = view->sidebar()->tree()->rowWidget(find("web-app").id);
    ASSERT_NE(row, nullptr);
    // The menu runs its own event loop: it is shot and closed from a timer.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(test::runEventsUntil([&] { return row->menu()->isVisible(); }));
        test::runEventsUntil([] { return false; }, 300);
        // Joins the menu's geometry, a top-level in global coordinates, with the row's rectangle
        // mapped to global. The picture then shows the menu with the row it hangs from, plus the
        // same 12 px margin.
        const QRect area = row->menu()
                               ->geometry()
                               .united(QRect(row->mapToGlobal(QPoint(0, 0)), row->size()))
                               .adjusted(-12, -12, 12, 12);
        const QPixmap shot =
            QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        EXPECT_TRUE(shot.save(m_folder + QStringLiteral("/projects-row-menu") +
                              (dark() ? QStringLiteral("-dark") : QStringLiteral("-light")) + QStringLiteral(".png")));
        // Closing the menu ends showMenu's loop, which lets the test body return.
        row->menu()->close();
    });
    row->menuButton()->showMenu();
}

// Names the two instances "dark" and "light" instead of by index.
INSTANTIATE_TEST_SUITE_P(Palettes, ProjectsScreenshots, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "dark" : "light");
                         });
