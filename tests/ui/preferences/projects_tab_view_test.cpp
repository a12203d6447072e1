// The Projects tab's widgets on the X server over real repositories, the real registry file and the real Trash.
#include "config/settings_manager.h"
#include "platform/memory_secret_store.h"
#include "platform/qt_trash.h"
#include "projects/project_registry_store.h"
#include "projects/project_worktree_syncer.h"
#include "projects/projects_test_support.h"
#include "providers/project_install_status_repository.h"
#include "search/tool_scanner.h"
#include "search/tools_manager.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "support/screenshots.h"
#include "support/temp_home.h"
#include "support/toast_recorder.h"
#include "ui/app_font_scope.h"
#include "ui/bulkcopy/bulk_copy_sheet_presenter.h"
#include "ui/components/elided_label.h"
#include "ui/library/global_library_filter_bar.h"
#include "ui/library/global_library_list_view.h"
#include "ui/library/library_source_picker_view.h"
#include "ui/library/library_views.h"
#include "ui/library/multi_project_picker_view.h"
#include "ui/message_box_fit_checks.h"
#include "ui/pickers/terminal_tree.h"
#include "ui/preferences/projects/overwrite_confirmation_view.h"
#include "ui/preferences/projects/project_detail_view.h"
#include "ui/preferences/projects/project_list_row.h"
#include "ui/preferences/projects/project_sidebar_view.h"
#include "ui/preferences/projects/projects_placeholders.h"
#include "ui/preferences/projects/projects_settings_view.h"
#include "ui/shown_text.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Each skill file's front matter carries its own name, so two copies made from different names
// read back differently; the copy tests compare files against this to tell which version landed
// where, as "api-lint" against "lint".
QByteArray skillText(const QString &name)
{
    return "---\nname: " + name.toUtf8() + "\ndescription: d\n---\nBody\n";
}

// Moves the real pointer of the X server (and clicks there): the menu's own grab and the pointer's way out of it
// are what a person's mouse does.
void pointer(const QPoint &global, bool click = false)
{
    // The xdotool arguments move the X pointer to the global point; with click set, "click 1" is
    // appended so that xdotool presses the left button there.
    QStringList arguments{QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
    if (click) {
        arguments << QStringLiteral("click") << QStringLiteral("1");
    }
    // QProcess::execute waits for xdotool to exit, but the X events it causes still reach the
    // application later, so callers wait with runEventsUntil before checking what the pointer did.
    QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// The widget's rectangle in the ancestor's coordinates: its top-left corner mapped up, its size
// unchanged.
QRect rectIn(const QWidget *widget, const QWidget *ancestor)
{
    return {widget->mapTo(ancestor, QPoint(0, 0)), widget->size()};
}

// Each test runs in its own temporary home, so the registry file, the settings folder and the
// global intake start empty every time.
class ProjectsTabViewTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        // These tests drive the real pointer and window activation, which they only do under xcb;
        // any other platform skips.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server: run under scripts/with-desktop.sh";
        }
        // Keeps git from reading the machine's system-wide configuration, so the repositories and
        // worktrees the tests create behave the same on any host.
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
    }

    // The window and the view it holds are destroyed first: m_secrets and m_settings are declared
    // after m_window, so without this reset they would be destroyed before the view built from
    // them.
    void TearDown() override
    {
        m_window.reset();
        // Work the view left on the thread pool, and the events it posts, are run to the end here,
        // while every fixture member is still alive.
        test::runEventsUntilThreadPoolIsIdle();
        test::processPendingEvents();
    }

    QString path(const QString &relative) const { return m_home.path(relative); }

    // The folder is created first, so the registry is always given one that exists. When the
    // registry refuses it, a non-fatal failure is recorded and a default Project is returned, so
    // the test goes on.
    Project registered(const QString &folder)
    {
        QDir().mkpath(folder);
        const auto added = m_registry.addProject(folder);
        EXPECT_TRUE(added.has_value());
        return added.value_or(Project());
    }

    void writeSkill(const QString &root, const QString &name)
    {
        // ASSERT in a void helper only leaves the helper, so callers that must stop on a failed
        // write wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(test::writeFile(root + QStringLiteral("/.claude/skills/") + name + QStringLiteral("/SKILL.md"),
                                    skillText(name)));
    }

    // A project with hyphenated names holding commands and skills, one command also in the global intake with a
    // skill of its own: the library shows global, shared and combined rows.
    void registerProjectWithComponents()
    {
        // The same command text goes to the global intake and to the project, so the project's
        // "deploy" matches the global one by name.
        const QByteArray command = "---\nname: deploy\ndescription: d\n---\nBody\n";
        ASSERT_TRUE(test::writeFile(path(".claude/commands/deploy.md"), command));
        ASSERT_TRUE(test::writeFile(path(".claude/skills/review/SKILL.md"), skillText("review")));
        // Only the command and skill folders of the home are scanned, and refreshAll replaces the
        // ToolsManager's items with what that scan found, which makes up the Global Intake.
        ProviderConfig claude{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
        claude.categoryPaths[ToolCategory::command] = {path(".claude/commands")};
        claude.categoryPaths[ToolCategory::skill] = {path(".claude/skills")};
        m_tools.refreshAll(ToolScanner::makeDefault()->scan(claude).items, {});
        const QString root = path("code/web-application-frontend");
        ASSERT_TRUE(test::writeFile(root + "/.claude/commands/deploy.md", command));
        // The copy is changed, not the shared text: every "deploy" in it, here only the name line,
        // becomes "release-notes".
        ASSERT_TRUE(test::writeFile(root + "/.claude/commands/release-notes.md",
                                    QByteArray(command).replace("deploy", "release-notes")));
        writeSkill(root, "lint");
        writeSkill(root, "database-migrations");
        registered(root);
    }

    // Builds a plain host window holding a new tab view; calling it again replaces the previous
    // window and its view.
    void open()
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        // The services are references to fixture members, which is why member order and the
        // TearDown reset matter.
        ProjectsTabModel::Services services{
            m_registry, m_syncer, m_tools, m_installStatus, m_toasts.manager(), m_trash, ProviderTargetPaths()};
        m_view = new ProjectsSettingsView(
            services, ProjectsTabPresenters::make({m_registry, m_settings}, {m_trash, m_scheduler, m_toasts.manager()}),
            m_window.get());
        layout->addWidget(m_view);
        // 720 x 600 is the width the scroll test starts from and changes later.
        m_window->resize(720, 600);
        m_window->show();
        // Waits for activation as well as visibility, because the keyboard and focus tests need
        // the window to hold the keyboard.
        ASSERT_TRUE(test::runEventsUntil([&] { return m_window->isVisible() && m_window->isActiveWindow(); }));
        // The tab is told it is shown only once it is on screen, and settle then lets pool work
        // and posted events run out before the test looks.
        m_view->viewShown();
        settle();
    }

    static void settle()
    {
        // Repeated three times so that pool work queued by the results of earlier pool work is
        // also waited for; a single wait could return between two such rounds.
        for (int round = 0; round < 3; ++round) {
            test::runEventsUntilThreadPoolIsIdle();
        }
    }

    ProjectsTabModel &model() const { return m_view->model(); }
    ProjectTreeView *tree() const { return m_view->sidebar()->tree(); }

    Project project(const QString &name) const
    {
        // Looks the project up by display name; with two projects of the same name the first in
        // the model's order is returned.
        for (const Project &entry : model().projects()) {
            if (entry.displayName == name) {
                return entry;
            }
        }
        ADD_FAILURE() << "no project " << name.toStdString();
        return {};
    }

    ProjectListRow *row(const QString &name) const
    {
        ProjectListRow *found = nullptr;
        // Rows are built only when they come on screen, so this waits until the tree has made this
        // one. After the timeout a failure is recorded and nullptr is returned.
        EXPECT_TRUE(test::runEventsUntil([&] { return (found = tree()->rowWidget(project(name).id)) != nullptr; }));
        return found;
    }

    static QStringList menuTitles(ProjectListRow *row)
    {
        // The menu is rebuilt first so its entries follow the row's present state: pinned,
        // renaming, missing or able to copy.
        row->rebuildMenu();
        QStringList titles;
        for (QAction *action : row->menu()->actions()) {
            // A separator reads as "-", and a disabled entry gets " (disabled)" after its text, so
            // a whole menu compares as one list.
            titles.append(action->isSeparator() ? QStringLiteral("-")
                                                : action->text() + (action->isEnabled() ? "" : " (disabled)"));
        }
        return titles;
    }

    static void trigger(ProjectListRow *row, const QString &title)
    {
        // Triggers the first entry whose text matches exactly, then runs pending events so the
        // action's effects are visible when this returns.
        row->rebuildMenu();
        for (QAction *action : row->menu()->actions()) {
            if (action->text() == title) {
                action->trigger();
                test::processPendingEvents();
                return;
            }
        }
        ADD_FAILURE() << "no menu entry " << title.toStdString();
    }

    // Clicks a row's action button in the library list.
    void clickAction(const QString &name, LibraryEntryAction action)
    {
        GlobalLibrarySettingsListView *list = m_view->detail()->libraryList();
        // indexOf gives -1 for a name the list doesn't show, which the next assertion turns into a
        // fatal failure that names it.
        const int at = int(list->shownNames().indexOf(name));
        ASSERT_GE(at, 0) << name.toStdString();
        // An empty rectangle means the row offers no such button at all.
        const QRect button = list->actionRect(at, action);
        ASSERT_FALSE(button.isEmpty()) << name.toStdString();
        // The click goes to the list's viewport at the centre of the button's rectangle, so that
        // rectangle is in viewport coordinates.
        QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, button.center());
        test::processPendingEvents();
    }

    // The buttons of a row of the library list.
    QList<LibraryEntryAction> actions(int row) const
    {
        // Read from the presentation model, not from the drawing, so it lists the buttons the row
        // should offer.
        return m_view->detail()->libraryList()->model().presentationAt(row).actions;
    }

    // The library picker hosted in a sheet, once it is on screen.
    template <class View>
    static View *pickerIn(QDialog *sheet)
    {
        // A null sheet gives a null view; because && short-circuits, the wait is skipped and the
        // expectation fails at once.
        View *view = sheet != nullptr ? sheet->findChild<View *>() : nullptr;
        EXPECT_TRUE(view != nullptr && test::runEventsUntil([&] { return view->isVisible(); }));
        return view;
    }

    // Ticks the named projects in a target picker.
    static void tick(MultiProjectPickerView *picker, const QList<Project> &projects)
    {
        for (const Project &target : projects) {
            // toggleSelected flips the mark, so a project named twice in the list ends up
            // unticked.
            picker->model().toggleSelected(target.id);
        }
    }

    SystemClock m_clock;
    // m_home belongs to the base class and is built before any member, so the registry file can
    // sit in the temporary config home.
    ProjectRegistryStore m_registry{m_home.configHome() + QStringLiteral("/Mivolk/projects.json"), m_clock};
    // Members are initialised in declaration order, so each one that takes another here, the
    // syncer, the install status and the settings, is declared after it.
    ProjectWorktreeSyncer m_syncer{m_registry};
    ToolsManager m_tools;
    ProjectInstallStatusRepository m_installStatus{m_registry, MultiProviderProjectScanner()};
    test::ToastRecorder m_toasts;
    test::ManualScheduler m_scheduler;
    // The real Trash, so a moved global source can be seen gone from its folder afterwards.
    QtTrash m_trash;
    std::unique_ptr<QWidget> m_window;
    MemorySecretStore m_secrets;
    SettingsManager m_settings{{m_home.configHome() + QStringLiteral("/Mivolk/"), {}}, m_secrets, m_clock};
    // Owned by m_window through the widget parent; after m_window.reset() it dangles until open()
    // sets it again.
    ProjectsSettingsView *m_view = nullptr;
};

} // namespace

TEST_F(ProjectsTabViewTest, AnEmptyRegistryInvitesToAddAndEveryAddButtonOpensTheSameFolderPanel)
{
    open();
    // With no projects the sidebar shows its empty state and hides the filter field, since there
    // is nothing to filter.
    EXPECT_TRUE(m_view->sidebar()->showsNoProjects());
    EXPECT_FALSE(m_view->sidebar()->filterField()->isVisible());
    EXPECT_TRUE(m_view->detail()->showsPlaceholder());
    EXPECT_EQ(m_view->detail()->placeholderTitle()->text(), QStringLiteral("Add a Project"));
    EXPECT_TRUE(m_view->detail()->placeholderAddButton()->isVisible());

    // All three add buttons, the sidebar's, the empty list's and the placeholder's, must open an
    // identically set-up folder panel.
    for (QAbstractButton *add : std::initializer_list<QAbstractButton *>{
             m_view->sidebar()->addButton(), m_view->sidebar()->noProjectsView()->addButton(),
             m_view->detail()->placeholderAddButton()}) {
        add->click();
        QFileDialog *panel = m_view->folderPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Add Project"));
        EXPECT_EQ(panel->windowTitle(), QStringLiteral("Choose a local Project folder for Mivolk to manage."));
        EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
        // Rejecting the panel adds nothing, which the checks after the loop confirm.
        panel->reject();
        // The next button is clicked only once this panel has gone, so each round checks a new
        // panel.
        ASSERT_TRUE(test::runEventsUntil([&] { return m_view->folderPanel() == nullptr; }));
    }
    EXPECT_TRUE(model().projects().isEmpty());
    EXPECT_FALSE(m_view->sidebar()->errorLine()->isVisible());
}

TEST_F(ProjectsTabViewTest, RowsShowKindStatePinAndAMenuThatFollowsThem)
{
    // One repository with a worktree, a pinned plain folder with a skill, and a registered folder
    // whose directory is then deleted, which makes it missing.
    test::makeRepository(path("repos/web"));
    test::addWorktree(path("repos/web"), path("repos/web-login"), "login");
    writeSkill(path("repos/web"), "lint");
    registered(path("repos/web"));
    const Project api = registered(path("api"));
    writeSkill(path("api"), "fmt");
    // togglePin on the fresh entry pins it, so "api" appears under "Pinned".
    ASSERT_TRUE(m_registry.togglePin(api.id));
    registered(path("docs"));
    ASSERT_TRUE(QDir(path("docs")).removeRecursively());
    open();
    // The worktree's folder went by hand: git still lists it, so it stays, missing.
    ASSERT_TRUE(QDir(path("repos/web-login")).removeRecursively());
    model().reloadProjects();
    settle();

    // "# " marks a section header, and two leading spaces mark a worktree nested under its
    // repository.
    EXPECT_EQ(tree()->listedLines(), (QStringList{"# Pinned", "api", "# Projects", "web", "  web-login", "docs"}));
    ProjectListRow *worktree = row("web-login");
    EXPECT_EQ(worktree->statusIcon()->symbol(), QStringLiteral("arrow.turn.down.right"));
    EXPECT_TRUE(worktree->missingBadge()->isVisible());
    // The missing worktree's menu has no bulk copy entry, unlike the menus of "web" and "api"
    // below.
    EXPECT_EQ(menuTitles(worktree), (QStringList{"Pin to Top", "-", "Rename", "Remove from Projects"}));
    EXPECT_EQ(row("docs")->statusIcon()->symbol(), QStringLiteral("folder.badge.questionmark"));
    EXPECT_TRUE(row("api")->pinMarker()->isVisible());
    EXPECT_FALSE(row("web")->pinMarker()->isVisible());
    EXPECT_EQ(row("web")->pathLabel()->toolTip(), path("repos/web"));
    // The selected project goes by the tab's scan, the other by its own check on the pool.
    EXPECT_EQ(menuTitles(row("web")),
              (QStringList{"Pin to Top", "-", "Rename", "Copy All Components to\u2026", "Remove from Projects"}));
    // The copy entry of a project that isn't selected depends on that check, so the menu is read
    // only once its result is in.
    ASSERT_TRUE(test::runEventsUntil([&] { return model().componentPresence(api.id).has_value(); }));
    EXPECT_EQ(menuTitles(row("api")),
              (QStringList{"Unpin", "-", "Rename", "Copy All Components to\u2026", "Remove from Projects"}));

    // Rename through the menu: the editor takes the name, Return stores it as typed.
    trigger(row("web"), QStringLiteral("Rename"));
    ProjectListRow *renaming = row("web");
    ASSERT_TRUE(renaming->nameEditor()->isVisible());
    EXPECT_EQ(renaming->nameEditor()->text(), QStringLiteral("web"));
    // While renaming, the menu offers only saving or cancelling the edit.
    EXPECT_EQ(menuTitles(renaming), (QStringList{"Save", "Cancel"}));
    // Selecting everything first makes the typed text replace "web" instead of being added to it.
    renaming->nameEditor()->selectAll();
    QTest::keyClicks(renaming->nameEditor(), QStringLiteral("Web App"));
    QTest::keyClick(renaming->nameEditor(), Qt::Key_Return);
    settle();
    EXPECT_EQ(m_registry.listProjects().first().displayName, QStringLiteral("Web App"));
    // The row is looked up under its new name, which only works once the model has reloaded the
    // rename.
    EXPECT_FALSE(row("Web App")->nameEditor()->isVisible());

    // Pinning from the menu moves the row under "Pinned".
    trigger(row("docs"), QStringLiteral("Pin to Top"));
    EXPECT_EQ(tree()->listedLines().mid(0, 3), (QStringList{"# Pinned", "api", "docs"}));
}

TEST_F(ProjectsTabViewTest, AFilterKeepsGroupsOpenWhileClosingOneWithoutItIsStored)
{
    test::makeRepository(path("repos/web"));
    test::addWorktree(path("repos/web"), path("repos/web-login"), "login");
    registered(path("repos/web"));
    registered(path("api"));
    open();
    const QModelIndex web = tree()->indexOf(project("web").id);
    EXPECT_TRUE(tree()->isExpanded(web));

    // The upper-case filter still finds "web-login", so matching ignores case; the parent stays
    // listed to hold its worktree.
    QTest::keyClicks(m_view->sidebar()->filterField(), QStringLiteral("LOGIN"));
    EXPECT_EQ(tree()->listedLines(), (QStringList{"# Projects", "web", "  web-login"}));
    const QModelIndex filtered = tree()->indexOf(project("web").id);
    tree()->collapse(filtered);
    EXPECT_TRUE(tree()->isExpanded(filtered));
    // The collapse under a filter leaves the stored expansion unset: nullopt, not false.
    EXPECT_FALSE(m_registry.listProjects().first().isExpanded.has_value());

    m_view->sidebar()->filterField()->clear();
    tree()->collapse(tree()->indexOf(project("web").id));
    // Without a filter the same collapse is stored as false in the registry file.
    EXPECT_EQ(m_registry.listProjects().first().isExpanded, false);
    EXPECT_FALSE(tree()->isExpanded(tree()->indexOf(project("web").id)));
    // Filtered to nothing: no "Pinned", an empty "Projects", and the selection stays.
    QTest::keyClicks(m_view->sidebar()->filterField(), QStringLiteral("zzz"));
    EXPECT_EQ(tree()->listedLines(), QStringList{"# Projects"});
    EXPECT_EQ(model().selectedProjectId(), project("web").id);
}

TEST_F(ProjectsTabViewTest, OnlyTheRowsOnScreenAreBuilt)
{
    // Three hundred entries are saved straight to the registry, which is faster than adding each
    // folder through addProject.
    QList<Project> many;
    for (int i = 0; i < 300; ++i) {
        Project entry = Project::newEntry(path(QStringLiteral("p%1").arg(i)), path(QStringLiteral("p%1").arg(i)),
                                          QDateTime::currentDateTimeUtc());
        many.append(entry);
    }
    ASSERT_TRUE(m_registry.saveProjects(many));
    open();
    int built = 0;
    for (const Project &entry : many) {
        built += tree()->rowWidget(entry.id) != nullptr ? 1 : 0;
    }
    // At 600 px only a band of rows fits, so somewhere between 5 and 40 rows being built shows
    // that the tree builds rows only when they are seen.
    EXPECT_GT(built, 5);
    EXPECT_LT(built, 40);
    tree()->scrollToBottom();
    // After scrolling, the last row is built on demand; row() waits for it.
    EXPECT_NE(row("p299"), nullptr);
}

TEST_F(ProjectsTabViewTest, TheDetailShowsThePlaceholdersTheMissingPanelAndTheLibraryTabs)
{
    ASSERT_TRUE(test::writeFile(path(".claude/skills/review/SKILL.md"), skillText("review")));
    ASSERT_TRUE(test::writeFile(path(".gemini/skills/hidden/SKILL.md"), skillText("hidden")));
    ProviderConfig claude{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
    claude.categoryPaths[ToolCategory::skill] = {path(".claude/skills")};
    ProviderConfig gemini{QStringLiteral("GEMINI"), QStringLiteral("Gemini"), true, {}};
    gemini.categoryPaths[ToolCategory::skill] = {path(".gemini/skills")};
    // Both providers' items go into one refresh, so the Global Intake is given a skill from each.
    m_tools.refreshAll(ToolScanner::makeDefault()->scan(claude).items + ToolScanner::makeDefault()->scan(gemini).items,
                       {});
    writeSkill(path("web"), "lint");
    registered(path("web"));
    registered(path("docs"));
    ASSERT_TRUE(QDir(path("docs")).removeRecursively());
    open();
    ProjectDetailView *detail = m_view->detail();

    // One valid project: no bulk copy. The Global Intake lists only the move, without the hidden provider.
    EXPECT_FALSE(detail->bulkCopyButton()->isVisible());
    EXPECT_EQ(detail->nameLabel()->text(), QStringLiteral("web"));
    EXPECT_EQ(detail->libraryList()->shownNames(), QStringList{"review"});
    EXPECT_EQ(actions(0), QList<LibraryEntryAction>{LibraryEntryAction::move});
    EXPECT_EQ(detail->filterBar()->sourceKindPill(), nullptr) << "the tab fixes the source kind";
    // Tab index 1 is the project's own library: a component found only in the project can be
    // copied or removed but not moved.
    detail->tabButton(1)->click();
    EXPECT_EQ(detail->libraryList()->titleLabel()->text(), QStringLiteral("Project Library"));
    EXPECT_EQ(detail->libraryList()->shownNames(), QStringList{"lint"});
    EXPECT_EQ(actions(0), (QList<LibraryEntryAction>{LibraryEntryAction::copy, LibraryEntryAction::remove}));

    model().setSelectedProjectId(project("docs").id);
    EXPECT_EQ(detail->headerIcon()->symbol(), QStringLiteral("folder.badge.questionmark"));
    EXPECT_TRUE(detail->missingPanel()->isVisible());
    EXPECT_TRUE(detail->missingLine()->isVisible());
    // A missing project shows the missing panel in place of the library's filter and list.
    EXPECT_FALSE(detail->libraryControls()->isVisible());
    // The panel's removal asks first; "Cancel" keeps the entry.
    detail->missingPanel()->removeButton()->click();
    QMessageBox *dialog = m_view->removeProjectDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("Remove Project?"));
    EXPECT_EQ(dialog->informativeText(), QStringLiteral("Mivolk will remove docs from the registry only. Files in the "
                                                        "Project folder will not be deleted."));
    // Escape answers "Cancel": the dialog closes, no removal stays pending and both entries
    // remain.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_view->removeProjectDialog() == nullptr; }));
    EXPECT_FALSE(model().projectToRemove());
    EXPECT_EQ(m_registry.listProjects().size(), 2);

    // With projects present but none selected, the placeholder asks for a selection and drops its
    // add button.
    model().setSelectedProjectId(std::nullopt);
    EXPECT_TRUE(detail->showsPlaceholder());
    EXPECT_EQ(detail->placeholderTitle()->text(), QStringLiteral("Select a Project"));
    EXPECT_FALSE(detail->placeholderAddButton()->isVisible());
}

TEST_F(ProjectsTabViewTest, AGlobalComponentTheProjectHoldsTooIsManagedThroughTheSourceAndTargetPickers)
{
    ASSERT_TRUE(test::writeFile(path(".claude/skills/review/SKILL.md"), skillText("review")));
    ProviderConfig claude{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
    claude.categoryPaths[ToolCategory::skill] = {path(".claude/skills")};
    m_tools.refreshAll(ToolScanner::makeDefault()->scan(claude).items, {});
    // "review" is both in the global intake and in "web", which makes the combined entry; "lint"
    // is in "web" alone.
    writeSkill(path("web"), "review");
    writeSkill(path("web"), "lint");
    registered(path("web"));
    registered(path("api"));
    open();
    GlobalLibrarySettingsListView *list = m_view->detail()->libraryList();

    // In the global intake and in the project: one combined entry on the Global Intake view, which offers "Manage"
    // only; the entry that lives only in the project stays on the Shared Project view.
    ASSERT_TRUE(test::runEventsUntil([&] { return list->shownNames() == QStringList{"review"}; }))
        << list->shownNames().join(',').toStdString();
    EXPECT_EQ(actions(0), QList<LibraryEntryAction>{LibraryEntryAction::manage});
    clickAction(QStringLiteral("review"), LibraryEntryAction::manage);
    auto *sources = pickerIn<LibrarySourcePickerView>(m_view->sourcePicker());
    ASSERT_NE(sources, nullptr);
    // The source picker offers two ways in, moving or copying the global skill into the project,
    // in that order.
    ASSERT_EQ(sources->rows().size(), 2);
    EXPECT_EQ(sources->model()->choices().at(0).displayLabel, QStringLiteral("Move to Project"));
    EXPECT_EQ(sources->model()->choices().at(1).displayLabel, QStringLiteral("Copy to Project"));
    // The first choice, moving, is taken; continuing closes this sheet and opens the move target
    // picker.
    sources->rows().at(0)->click();
    sources->continueButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_view->sourcePicker() == nullptr; }));

    // The move picker for the chosen global source: moved into the ticked project, the source to the Trash.
    auto *picker = pickerIn<MultiProjectPickerView>(m_view->moveTargetPicker());
    ASSERT_NE(picker, nullptr);
    tick(picker, {project("api")});
    EXPECT_EQ(picker->confirmButton()->text(), QStringLiteral("Move"));
    picker->confirmButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_view->moveTargetPicker() == nullptr; }));
    // The ticked project gets the file, the global source is gone from the home, and the selected
    // project's own copy is untouched.
    EXPECT_EQ(test::readFile(path("api/.claude/skills/review/SKILL.md")), skillText("review"));
    EXPECT_FALSE(QFileInfo::exists(path(".claude/skills/review")));
    EXPECT_EQ(test::readFile(path("web/.claude/skills/review/SKILL.md")), skillText("review"));
}

TEST_F(ProjectsTabViewTest, ACopyOverClashesAsksOneOverwriteAtATimeAnsweredByEscapeAndReturn)
{
    writeSkill(path("web"), "lint");
    registered(path("web"));
    registered(path("api"));
    registered(path("ops"));
    // Both other projects already hold a "lint" of their own, with contents that differ from
    // web's.
    ASSERT_TRUE(test::writeFile(path("api/.claude/skills/lint/SKILL.md"), skillText("api-lint")));
    ASSERT_TRUE(test::writeFile(path("ops/.claude/skills/lint/SKILL.md"), skillText("ops-lint")));
    open();
    m_view->detail()->tabButton(1)->click();

    clickAction(QStringLiteral("lint"), LibraryEntryAction::copy);
    auto *picker = pickerIn<MultiProjectPickerView>(m_view->copyTargetPicker());
    ASSERT_NE(picker, nullptr);
    // Only two rows, "api" and "ops", since "web" is where the skill comes from.
    ASSERT_EQ(picker->tree()->rows().size(), 2) << "the project that holds it is not offered";
    tick(picker, {project("api"), project("ops")});
    EXPECT_EQ(picker->confirmButton()->text(), QStringLiteral("Copy to 2 Projects"));
    picker->confirmButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_view->copyTargetPicker() == nullptr; }));

    auto *first = qobject_cast<OverwriteConfirmationView *>(m_view->overwriteConfirmation());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(model().overwriteTargetProject(), QStringLiteral("api"));
    // Escape declines the overwrite for "api" alone; the copy goes on with the next clash.
    QTest::keyClick(first, Qt::Key_Escape);
    // A new sheet replaces the first one, so the wait is for a different pointer, not for none.
    ASSERT_TRUE(test::runEventsUntil([&] { return m_view->overwriteConfirmation() != first; }));
    auto *second = qobject_cast<OverwriteConfirmationView *>(m_view->overwriteConfirmation());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(model().overwriteTargetProject(), QStringLiteral("ops"));
    QTest::keyClick(second, Qt::Key_Return);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_view->overwriteConfirmation() == nullptr; }));

    // "api" kept its own file because of the Escape, while "ops" now holds web's text after the
    // Return.
    EXPECT_EQ(test::readFile(path("api/.claude/skills/lint/SKILL.md")), skillText("api-lint"));
    EXPECT_EQ(test::readFile(path("ops/.claude/skills/lint/SKILL.md")), skillText("lint"));
    // One toast only: the declined copy reports nothing.
    ASSERT_EQ(m_toasts.shown().size(), 1);
    EXPECT_EQ(m_toasts.shown().first().message, QStringLiteral("Copied lint from web to ops"));
}

TEST_F(ProjectsTabViewTest, TheOverwriteConfirmationShowsItsItemAndRouteAndLeavesClosingToItsPresenter)
{
    // One symbol and colour for each of the five categories the sheet can show.
    const std::pair<ToolCategory, OverwriteConfirmationView::CategoryIcon> icons[] = {
        {ToolCategory::skill, {"sparkles", "purple"}},
        {ToolCategory::agent, {"person.badge.clock", "blue"}},
        {ToolCategory::command, {"terminal", "green"}},
        {ToolCategory::workflow, {"arrow.triangle.pull", "orange"}},
        {ToolCategory::rule, {"list.bullet.rectangle", "teal"}},
    };
    for (const auto &[category, icon] : icons) {
        EXPECT_EQ(OverwriteConfirmationView::categoryIcon(category), icon);
    }

    LibraryManagementItem item;
    item.matchKey = {QStringLiteral("claude"), ToolCategory::workflow, QStringLiteral("ship it")};
    int confirmed = 0;
    int cancelled = 0;
    // An empty source string and the target "api"; the two callbacks count how often each answer
    // is given.
    OverwriteConfirmationView sheet(
        item, QString(), QStringLiteral("api"), [&] { ++confirmed; }, [&] { ++cancelled; });
    sheet.show();
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet.isActiveWindow(); }));
    QStringList texts;
    for (QLabel *label : sheet.findChildren<QLabel *>()) {
        texts.append(label->text());
    }
    for (const char *expected : {"Overwrite Existing", "ship it", "Provider:", "claude", "Category:", "Workflow",
                                 "Source:", "Target:", "api"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_EQ(sheet.width(), OverwriteConfirmationView::kWidth);
    // The width is fixed, while the height may grow beyond its base to fit its texts.
    EXPECT_GE(sheet.height(), OverwriteConfirmationView::kHeight);
    // The warning symbol stands apart from the title, the buttons apart from each other.
    const auto *symbol = sheet.findChild<SymbolLabel *>();
    QLabel *title = nullptr;
    for (QLabel *label : sheet.findChildren<QLabel *>()) {
        title = label->text() == QStringLiteral("Overwrite Existing") ? label : title;
    }
    ASSERT_TRUE(symbol != nullptr && title != nullptr);
    EXPECT_EQ(symbol->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
    // The pixels strictly between the symbol's right edge and the title's left edge: a symbol
    // ending at x 40 and a title starting at x 42 leave one.
    EXPECT_GT(rectIn(title, &sheet).left() - rectIn(symbol, &sheet).right() - 1, 0);
    EXPECT_EQ(sheet.categorySymbol()->size(), QSize(28, 28));

    // Return confirms and Escape cancels, each calling its callback once, yet the sheet stays open
    // because closing it is the presenter's task.
    QTest::keyClick(&sheet, Qt::Key_Return);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(sheet.isVisible());
}

TEST_F(ProjectsTabViewTest, TheRowMenuButtonIsDrawnAsBeforeOnceItsMenuClosesWithThePointerElsewhere)
{
    registered(path("web"));
    registered(path("api"));
    open();
    ProjectListRow *api = row("api");
    QToolButton *button = api->menuButton();
    QMenu *menu = api->menu();
    // The window's margin: nothing there takes a click.
    const QPoint aside = m_window->mapToGlobal(QPoint(2, 2));
    pointer(aside);
    ASSERT_TRUE(test::runEventsUntil([&] { return !button->underMouse(); }));
    const QImage before = button->grab().toImage();

    // The menu runs its own event loop: a click beside it, from inside that loop, closes it.
    bool shown = false;
    // The slot is connected for one emission only, and runs when the menu is about to show, before
    // its own event loop starts.
    QObject::connect(
        menu, &QMenu::aboutToShow, button,
        [&] {
            shown = true;
            // A zero-delay timer set now fires from inside the menu's event loop, where a real
            // click beside the menu can be delivered and close it.
            QTimer::singleShot(0, button, [&] {
                EXPECT_TRUE(test::runEventsUntil([&] { return menu->isVisible(); }));
                pointer(aside, true);
                if (!test::runEventsUntil([&] { return !menu->isVisible(); })) {
                    ADD_FAILURE() << "the click beside the menu did not close it";
                    // Closing it here lets the menu's loop return, so the test can report the
                    // failure instead of waiting forever.
                    menu->close();
                }
            });
        },
        Qt::SingleShotConnection);
    // The button is clicked with the real pointer too, so it gets the same hover enter and leave a
    // mouse would give it.
    pointer(button->mapToGlobal(button->rect().center()));
    ASSERT_TRUE(test::runEventsUntil([&] { return button->underMouse(); }));
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    // The menu has been shown and closed again before the button's drawing is compared.
    ASSERT_TRUE(test::runEventsUntil([&] { return shown && !menu->isVisible(); }));
    // Hover lasts until the button learns the pointer left, so the comparison waits until the
    // picture matches the one taken at rest.
    EXPECT_TRUE(test::runEventsUntil([&] { return button->grab().toImage() == before; }))
        << "the button is still drawn as hovered, a box without the pointer over it";
}

TEST_F(ProjectsTabViewTest, TheLibrarySearchFieldKeepsItsSizeAndThePillsTheirPlaceWhileTyping)
{
    writeSkill(path("web"), "lint");
    registered(path("web"));
    for (const qreal points : {10.0, 12.0}) {
        SCOPED_TRACE(points);
        const test::AppFontScope font(points);
        open();
        GlobalLibraryFilterBar *bar = m_view->detail()->filterBar();
        QLineEdit *field = bar->searchField();
        const auto places = [&] {
            // Pending layout requests are run first, so the rectangles read are those of the
            // applied layout.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // The field, the box around it and both pills, all in the bar's coordinates, must stay
            // where they were with the field empty.
            return QList<QRect>{rectIn(field, bar), rectIn(field->parentWidget(), bar),
                                rectIn(bar->providerPill(), bar), rectIn(bar->categoryPill(), bar)};
        };
        const QList<QRect> empty = places();
        ASSERT_GT(field->width(), 0);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("li"));
        EXPECT_TRUE(bar->clearButton()->isVisible());
        EXPECT_EQ(places(), empty) << "field, its box, provider pill, category pill";
        // Text far longer than the field must scroll inside it and never widen it or push the
        // pills aside.
        QTest::keyClicks(field, QStringLiteral("nt, and a text far longer than the field can show at once"));
        EXPECT_EQ(places(), empty);
        bar->clearButton()->click();
        EXPECT_FALSE(bar->clearButton()->isVisible());
        EXPECT_EQ(places(), empty);
        // Destroyed before the next font size, so the next open() builds its window under that
        // font.
        m_window.reset();
    }
}

TEST_F(ProjectsTabViewTest, TheHeaderPathBreaksOnlyBetweenFoldersAndShowsWholeAsItsTooltip)
{
    test::makeRepository(path("repos/web-application"));
    // The worktree's path is longer than the header is wide at either font size, so the label has
    // to break it.
    test::addWorktree(path("repos/web-application"),
                      path("repos/worktrees/acme-corporation/web-application-feature-checkout-flow"), "checkout");
    registered(path("repos/web-application"));
    for (const qreal points : {10.0, 12.0}) {
        SCOPED_TRACE(points);
        const test::AppFontScope font(points);
        open();
        const Project worktree = project(QStringLiteral("web-application-feature-checkout-flow"));
        model().setSelectedProjectId(worktree.id);
        settle();
        const ElidedLabel *label = m_view->detail()->pathLabel();
        EXPECT_EQ(label->toolTip(), worktree.canonicalPath);
        const QStringList lines = label->visibleLines(label->width());
        ASSERT_EQ(lines.size(), 2) << "the path is wider than the header";
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        // The first line ends at a slash, so the break falls between folder names.
        EXPECT_TRUE(lines.first().endsWith(QLatin1Char('/'))) << lines.first().toStdString();
        // The second line holds the rest, shortened in the middle where it must: both of its ends are the path's.
        const QString &rest = lines.last();
        // The ellipsis character marks where the second line was shortened; with none the line is
        // the rest of the path as it stands.
        const qsizetype cut = rest.indexOf(QChar(0x2026));
        const QString head = cut < 0 ? rest : rest.left(cut);
        const QString tail = cut < 0 ? QString() : rest.mid(cut + 1);
        // With a first line "/home/x/repos/worktrees/" and a second "acme…flow", the path must
        // start with "/home/x/repos/worktrees/acme" and end with "flow".
        EXPECT_TRUE(worktree.canonicalPath.startsWith(lines.first() + head)) << rest.toStdString();
        EXPECT_TRUE(worktree.canonicalPath.endsWith(cut < 0 ? rest : tail)) << rest.toStdString();
        m_window.reset();
    }
}

TEST_F(ProjectsTabViewTest, TheRemovalQuestionFitsItsTitleAndMessageOnOneLineEach)
{
    const Project web = registered(path("web-frontend-monorepo"));
    open();
    for (const qreal points : {10.0, 12.0}) {
        // Changed inside the loop, before the question is asked, so each dialog is built at that
        // font size.
        test::AppFontScope font(points);
        SCOPED_TRACE(std::to_string(int(points)) + " pt");
        model().requestRemoveProject(web.id);
        QMessageBox *dialog = m_view->removeProjectDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(test::runEventsUntil([&] { return dialog->isVisible(); }));
        test::expectFitsItsTitleAndText(*dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(test::runEventsUntil([&] { return m_view->removeProjectDialog() == nullptr; }));
    }
    // Escape answered every question, so the only entry remains.
    EXPECT_EQ(m_registry.listProjects().size(), 1);
}

TEST_F(ProjectsTabViewTest, NamesAndPathsFromTheFoldersShowAsTheyStandInTheRowsTheDetailAndTheRemovalQuestion)
{
    for (const QString &folder : test::markupFolderNames()) {
        registered(path(QStringLiteral("repos/") + folder));
    }
    // A folder can't be named "<b>x</b>"; a project can.
    const Project renamed = registered(path(QStringLiteral("repos/plain")));
    // Renamed through the registry, since only a display name can hold such markup.
    ASSERT_TRUE(m_registry.renameProject(renamed.id, QStringLiteral("<b>x</b>")).has_value());
    open();
    for (const QString &name : test::markupNames()) {
        SCOPED_TRACE(name.toStdString());
        const Project shown = project(name);
        ProjectListRow *listRow = row(name);
        ASSERT_NE(listRow, nullptr);
        // The label shows the name's characters as they stand, so markup in a folder name isn't
        // rendered.
        EXPECT_EQ(test::shownText(*listRow->nameLabel()), name);
        EXPECT_EQ(test::shownToolTip(listRow->nameLabel()->toolTip()), name);
        EXPECT_EQ(test::shownToolTip(listRow->pathLabel()->toolTip()), shown.rootPath);

        model().setSelectedProjectId(shown.id);
        settle();
        // The header's name is painted as it stands (elided, never read as markup); its tooltip is the whole name.
        EXPECT_EQ(m_view->detail()->nameLabel()->text(), name);
        EXPECT_EQ(test::shownToolTip(m_view->detail()->nameLabel()->toolTip()), name);
        EXPECT_EQ(test::shownToolTip(m_view->detail()->pathLabel()->toolTip()), shown.canonicalPath);

        model().requestRemoveProject(shown.id);
        QMessageBox *dialog = m_view->removeProjectDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(test::shownInformativeText(*dialog), QStringLiteral("Mivolk will remove ") + name +
                                                           QStringLiteral(" from the registry only. Files in the "
                                                                          "Project folder will not be deleted."));
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(test::runEventsUntil([&] { return m_view->removeProjectDialog() == nullptr; }));
    }
}

// The library rows at the desktop's font size: the provider and category, and each source's provider, category and
// place, read whole (over two lines where they must), and a path is shortened in its middle keeping its file name
// and the folder holding it, the whole path as its tooltip; nothing runs out of its row or into another text.
TEST_F(ProjectsTabViewTest, TheLibraryRowsReadWholeAndKeepEachPathsFileAndFolderAtEachFontSize)
{
    ASSERT_NO_FATAL_FAILURE(registerProjectWithComponents());
    for (const qreal points : {9.0, 10.0, 12.0, 14.0}) {
        SCOPED_TRACE(testing::Message() << points << " pt");
        const test::AppFontScope font(points);
        open();
        for (const int tab : {0, 1}) {
            SCOPED_TRACE(tab == 0 ? "Global Intake" : "Shared Project");
            m_view->detail()->tabButton(tab)->click();
            settle();
            GlobalLibrarySettingsListView *list = m_view->detail()->libraryList();
            ASSERT_GT(list->model().rowCount(), 0);
            for (int row = 0; row < list->model().rowCount(); ++row) {
                const LibraryEntryRowPresentation &shown = list->model().presentationAt(row);
                SCOPED_TRACE(shown.name.toStdString());
                const QRect place = list->list()->visualRect(list->model().index(row));
                QStringList metadata;
                // One list of drawn lines for each source of the row, filled in by the source
                // index given with each text.
                QList<QStringList> labels(shown.sources.size());
                // Starts with the action buttons' rectangles; each text must miss all of them and
                // every text drawn before it, and then joins them.
                QList<QRect> taken;
                for (const LibraryEntryAction action : shown.actions) {
                    taken.append(list->actionRect(row, action));
                }
                for (const GlobalLibraryRowText &text : list->shownTexts(row)) {
                    SCOPED_TRACE(text.text.toStdString());
                    // The font's advance for the text must fit its rectangle, so nothing is
                    // clipped.
                    EXPECT_LE(QFontMetrics(text.font).horizontalAdvance(text.text), text.rect.width());
                    EXPECT_TRUE(place.contains(text.rect)) << "inside its row";
                    EXPECT_TRUE(list->list()->viewport()->rect().contains(text.rect)) << "inside the list";
                    for (const QRect &other : std::as_const(taken)) {
                        EXPECT_FALSE(other.intersects(text.rect)) << "apart from the row's other texts and buttons";
                    }
                    taken.append(text.rect);
                    if (text.part == GlobalLibraryRowText::Part::metadata) {
                        metadata.append(text.text);
                    } else if (text.part == GlobalLibraryRowText::Part::sourceLabel) {
                        labels[text.source].append(text.text);
                    }
                }
                // Lines break after a space or a hyphen: the text is whole when only spaces differ.
                const auto squeezed = [](QString text) { return text.remove(QLatin1Char(' ')); };
                EXPECT_EQ(squeezed(metadata.join(QString())), squeezed(shown.primaryMetadata));
                // At most two lines, as the test's description allows.
                EXPECT_LE(metadata.size(), 2);
                for (qsizetype source = 0; source < shown.sources.size(); ++source) {
                    const QString &whole = shown.sources.at(source).path;
                    EXPECT_EQ(squeezed(labels.at(source).join(QString())), squeezed(shown.sources.at(source).label));
                    EXPECT_LE(labels.at(source).size(), 2);
                    const QString drawn = list->shownSourcePath(row, int(source));
                    const QFileInfo file(whole);
                    // The parent folder name and the file name, as "commands/deploy.md" for a path
                    // ending in ".claude/commands/deploy.md", must survive any shortening.
                    const QString end = file.dir().dirName() + QLatin1Char('/') + file.fileName();
                    const qsizetype cut = drawn.indexOf(QChar(0x2026));
                    EXPECT_TRUE(whole.startsWith(cut < 0 ? drawn : drawn.left(cut))) << drawn.toStdString();
                    // With no ellipsis cut is -1, so mid(0) is the whole drawn text, and together
                    // with the line before, the path must equal it.
                    EXPECT_TRUE(whole.endsWith(drawn.mid(cut + 1))) << drawn.toStdString();
                    EXPECT_TRUE(drawn.endsWith(end)) << drawn.toStdString();
                    // The tooltip at the centre of the drawn path is the whole path.
                    EXPECT_EQ(
                        test::shownToolTipAt(list->list()->viewport(), list->sourcePathRect(row, int(source)).center()),
                        whole);
                }
            }
        }
        m_window.reset();
    }
}

// The library list scrolls with the detail pane: one scroll bar, the pane's, with no card under it at any width of
// the window; the row the keyboard goes to is brought into the pane's view.
TEST_F(ProjectsTabViewTest, TheLibraryScrollsWithItsPaneUnderOneScrollBarThatNoCardRunsUnder)
{
    const QString root = path("code/web");
    for (int i = 0; i < 12; ++i) {
        // Zero-padded names, "skill-00" to "skill-11", so the names sort in the order they are
        // made.
        writeSkill(root, QStringLiteral("skill-%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    registered(root);
    open();
    m_view->detail()->tabButton(1)->click();
    settle();
    GlobalLibrarySettingsListView *list = m_view->detail()->libraryList();
    ASSERT_EQ(list->model().rowCount(), 12);
    QScrollArea *pane = nullptr;
    // The nearest scroll area above the list is the detail pane that scrolls it.
    for (QWidget *above = list->parentWidget(); above != nullptr && pane == nullptr; above = above->parentWidget()) {
        pane = qobject_cast<QScrollArea *>(above);
    }
    ASSERT_NE(pane, nullptr);
    QWidget *rows = list->list()->viewport();
    // Growing the window and then shrinking it again checks the layout in both directions.
    for (const int width : {720, 960, 760}) {
        SCOPED_TRACE(testing::Message() << width << " px");
        m_window->resize(width, 600);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        test::processPendingEvents();
        QList<QScrollBar *> bars;
        for (QScrollBar *bar : m_view->detail()->findChildren<QScrollBar *>()) {
            if (bar->isVisible() && bar->orientation() == Qt::Vertical) {
                bars.append(bar);
            }
        }
        // No vertical scroll bar of the list's own is visible, only the pane's.
        EXPECT_EQ(bars, QList<QScrollBar *>{pane->verticalScrollBar()}) << "the pane's bar alone";
        const int barLeft = pane->verticalScrollBar()->mapToGlobal(QPoint(0, 0)).x();
        for (int row = 0; row < list->model().rowCount(); ++row) {
            const QRect card = list->list()->visualRect(list->model().index(row));
            EXPECT_TRUE(rows->rect().contains(card)) << "row " << row << " whole in the list, which never scrolls";
            // The right edge of each card stays to the left of the pane's scroll bar, so no card
            // lies under it.
            EXPECT_LT(rows->mapToGlobal(card.topRight()).x(), barLeft) << "row " << row;
        }
    }

    list->list()->setFocus();
    ASSERT_TRUE(test::runEventsUntil([&] { return list->list()->hasFocus(); }));
    // End moves the list's current index to the last of the twelve rows.
    QTest::keyClick(list->list(), Qt::Key_End);
    ASSERT_EQ(list->list()->currentIndex().row(), 11);
    const QRect last = list->list()->visualRect(list->list()->currentIndex());
    // The row's rectangle is taken into the pane's viewport to see whether the pane scrolled it
    // into view.
    const QRect shown(rows->mapTo(pane->viewport(), last.topLeft()), last.size());
    EXPECT_TRUE(pane->viewport()->rect().contains(shown))
        << "the last row is in the pane's view " << shown.y() << " " << shown.height() << " in "
        << pane->viewport()->height() << " bar " << pane->verticalScrollBar()->value() << "/"
        << pane->verticalScrollBar()->maximum();
}

// Pictures of the Projects tab with a project holding components, both library tabs at 12 points, light and dark
// (see support/screenshots.h).
TEST_F(ProjectsTabViewTest, LibraryScreenshots)
{
    const QString folder = test::screenshotFolder();
    // An empty folder means no pictures were asked for, so the test skips.
    if (folder.isEmpty()) {
        GTEST_SKIP() << test::kScreenshotSkipReason;
    }
    ASSERT_NO_FATAL_FAILURE(registerProjectWithComponents());
    // The application palette is restored after the loop, so later tests don't inherit the dark
    // one.
    const QPalette original = QApplication::palette();
    const test::AppFontScope font(12);
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? test::darkScreenshotPalette() : original);
        open();
        for (const int tab : {0, 1}) {
            m_view->detail()->tabButton(tab)->click();
            settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            test::processPendingEvents();
            // One file per tab and appearance, as "projects-library-global-12pt-light.png", in the
            // screenshot folder.
            const QString file = QStringLiteral("%1/projects-library-%2-12pt-%3.png")
                                     .arg(folder, tab == 0 ? QStringLiteral("global") : QStringLiteral("shared"),
                                          dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(m_window->grab().save(file)) << file.toStdString();
        }
        // Each appearance builds a new window, so the palette set just before open() is the one
        // painted.
        m_window.reset();
    }
    QApplication::setPalette(original);
}
