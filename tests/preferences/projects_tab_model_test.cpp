// The Projects tab's model over real git repositories and worktrees in a temp home, the real registry file and the
// real Trash.
#include "preferences/projects_tab_model.h"

#include "base/scheduler.h"
#include "library/library_entry_row.h"
#include "library/library_source_choices.h"
#include "library/library_target_pickers.h"
#include "library/source_removal_confirmation.h"
#include "platform/qt_trash.h"
#include "projects/component_test_support.h"
#include "projects/project_registry_store.h"
#include "projects/project_worktree_syncer.h"
#include "projects/projects_test_support.h"
#include "providers/project_install_status_repository.h"
#include "search/tool_scanner.h"
#include "search/tools_manager.h"
#include "support/event_loop.h"
#include "support/temp_home.h"
#include "support/toast_recorder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Builds a SKILL.md with front matter carrying the given name and a fixed description. Tests
// compare moved and copied files byte for byte against this, so an unchanged copy must equal
// skill(name) exactly.
QByteArray skill(const QString &name)
{
    return "---\nname: " + name.toUtf8() + "\ndescription: checks things\n---\nBody\n";
}

// Display names in list order. Expectations such as {"web", "web-login"} depend on that order, so
// a worktree child must follow its parent.
QStringList names(const QList<Project> &projects)
{
    QStringList list;
    for (const Project &project : projects) {
        list.append(project.displayName);
    }
    return list;
}

// Renders each entry as "provider/normalizedName", e.g. "claude/lint". A nullopt library becomes
// an empty list here, so tests that must tell "not loaded" from "loaded but empty" check
// libraryItems directly.
QStringList itemNames(const std::optional<QList<LibraryManagementItem>> &items)
{
    QStringList list;
    for (const LibraryManagementItem &item : items.value_or(QList<LibraryManagementItem>())) {
        list.append(item.matchKey.providerID + u'/' + item.matchKey.normalizedName);
    }
    return list;
}

// Renders each toast as "type: message", e.g. "success: Moved review to web, api". Tests compare
// the whole ordered list, so a toast that is missing or extra fails the expectation.
QStringList toastTexts(const QList<ToastContent> &toasts)
{
    QStringList texts;
    for (const ToastContent &toast : toasts) {
        texts.append(toString(toast.type) + QStringLiteral(": ") + toast.message);
    }
    return texts;
}

// Runs the model over a real registry store, worktree syncer, tools manager, install-status
// repository, toast recorder and Trash in the temp home. The model is built lazily, so a test can
// set m_pool before its first model() call.
class ProjectsTabModelTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        // Makes git ignore the system-wide config for the repositories and worktrees the helpers
        // and the syncer create. The previous value is kept in m_savedNoSystem so TearDown can
        // restore it.
        m_savedNoSystem = qgetenv("GIT_CONFIG_NOSYSTEM");
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
    }

    void TearDown() override
    {
        // The model goes first, then the pool is drained. This way nothing it started is still
        // running when the fixture's members are destroyed.
        m_model.reset();
        settle();
        qputenv("GIT_CONFIG_NOSYSTEM", m_savedNoSystem);
    }

    // path("") is the temp home itself, which writeSkill and scanGlobalSkills treat as the global
    // root holding ~/.claude/skills.
    QString path(const QString &relative) const { return m_home.path(relative); }
    // The store's real file. Tests read its raw bytes to prove a refused add leaves it untouched,
    // and write bad JSON into it to test an unreadable registry.
    QString registryFile() const { return m_home.configHome() + QStringLiteral("/Mivolk/projects.json"); }

    ProjectsTabModel &model()
    {
        // m_pool is read only here, when the services are first assembled. Changing it after the
        // first model() call has no effect on that model.
        if (!m_model) {
            ProjectsTabModel::Services services{
                m_registry, m_syncer, m_tools, m_installStatus, m_toasts.manager(), m_trash, ProviderTargetPaths(),
                m_pool};
            // The folder panel is answered synchronously with m_nextFolder as it stands at each
            // call, and every request is recorded in m_panels. A nullopt answer acts as a
            // cancelled panel.
            m_model = std::make_unique<ProjectsTabModel>(
                services, [this](const FolderRequest &request, std::function<void(std::optional<QString>)> answer) {
                    m_panels.append(request);
                    answer(m_nextFolder);
                });
        }
        return *m_model;
    }

    // Lets everything the model started on the pool finish and land, including what the landings start.
    void settle()
    {
        // A null m_pool means the model was given none, so the global pool is the one to wait on.
        QThreadPool *pool = m_pool ? m_pool : QThreadPool::globalInstance();
        // Each round waits for the pool to go idle and then delivers queued events. A landing can
        // start more pool work, such as a sync that triggers a scan, so idleness is checked again
        // after the events. After ten busy rounds it returns without failing.
        for (int round = 0; round < 10; ++round) {
            ASSERT_TRUE(test::runEventsUntil([pool] { return pool->activeThreadCount() == 0; }));
            test::processPendingEvents();
            if (pool->activeThreadCount() == 0) {
                return;
            }
        }
    }

    // Shows the tab and lets the sync, the scans and their landings finish, so assertions see the
    // settled state.
    void show()
    {
        model().tabShown();
        settle();
    }

    Project registered(const QString &folder)
    {
        // The folder is created first because the registry refuses a path that does not exist
        // ("The specified folder does not exist").
        QDir().mkpath(folder);
        // Adds through the store directly, bypassing the model. The model sees the project only on
        // its next reload or showing.
        const auto added = m_registry.addProject(folder);
        EXPECT_TRUE(added.has_value());
        // On failure the EXPECT records it and a default Project comes back, so the test goes on
        // and fails later rather than crashing here.
        return added.value_or(Project());
    }

    // The providers' global skills as the background scan stores them.
    void scanGlobalSkills()
    {
        // A Claude provider whose only skill path is the temp home's ~/.claude/skills.
        ProviderConfig claude{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
        claude.categoryPaths[ToolCategory::skill] = {path(".claude/skills")};
        // Stores a snapshot of the scan in the tools manager. Global skills written or deleted
        // later are not reflected until this runs again, which the removal-sheet test relies on.
        m_tools.refreshAll(ToolScanner::makeDefault()->scan(claude).items, {});
    }

    void writeSkill(const QString &root, const QString &folder, const QString &name)
    {
        // The folder and the front-matter name can differ, e.g. folder "lint" holding "old-lint".
        // cleanPath folds any doubled separators the join produces.
        ASSERT_TRUE(test::writeFile(
            QDir::cleanPath(root + QStringLiteral("/.claude/skills/") + folder + QStringLiteral("/SKILL.md")),
            skill(name)));
    }

    std::optional<LibraryManagementItem> item(GlobalLibraryTab tab, const QString &name)
    {
        for (const LibraryManagementItem &entry : model().libraryItems(tab).value_or(QList<LibraryManagementItem>())) {
            // Matches on normalizedName only, across every provider, and returns the first hit. It
            // also returns nullopt when the tab's library is not loaded.
            if (entry.matchKey.normalizedName == name) {
                return entry;
            }
        }
        return std::nullopt;
    }

    // A global skill "review" beside the registered projects "web" and "api", the tab shown: its Global Intake entry.
    std::optional<LibraryManagementItem> globalReviewBesideWebAndApi()
    {
        writeSkill(path(""), "review", "review");
        scanGlobalSkills();
        registered(path("web"));
        registered(path("api"));
        // Shown after both registrations, so web, the first project, is selected.
        show();
        // Returns nullopt if the scan did not surface "review", which callers guard with
        // ASSERT_TRUE.
        return item(GlobalLibraryTab::globalIntake, "review");
    }

    std::optional<Project> projectNamed(const QString &name)
    {
        // Searches the model's list, not the registry. A name must therefore match the model's
        // current view, e.g. after a rename or a reload.
        for (const Project &project : model().projects()) {
            if (project.displayName == name) {
                return project;
            }
        }
        return std::nullopt;
    }

    void select(const QString &name)
    {
        // Dereferences without a check, so the name must be listed.
        model().setSelectedProjectId(projectNamed(name)->id);
        // Settles so the newly selected project's library scan lands before the test looks at it.
        settle();
    }

    QByteArray m_savedNoSystem;
    SystemClock m_clock;
    // One store shared by the model's services. Calling removeProject on it directly stands in for
    // another window changing the registry behind the model.
    ProjectRegistryStore m_registry{registryFile(), m_clock};
    ProjectWorktreeSyncer m_syncer{m_registry};
    ToolsManager m_tools;
    // Its buildCount() is what tests watch to see whether a refresh or a sheet dismissal rebuilt
    // the install status.
    ProjectInstallStatusRepository m_installStatus{m_registry, MultiProviderProjectScanner()};
    // Records every toast the model shows, in order, for toastTexts.
    test::ToastRecorder m_toasts;
    QtTrash m_trash;
    // Null means the model gets none, and settle then waits on the global pool.
    QThreadPool *m_pool = nullptr;
    // The next answer the folder panel gives. Nullopt means cancel.
    std::optional<QString> m_nextFolder;
    QList<FolderRequest> m_panels;
    // Declared last, so it is the first member destroyed, before the services it was built from.
    std::unique_ptr<ProjectsTabModel> m_model;
};

} // namespace

// MARK: state and lifecycle

TEST_F(ProjectsTabModelTest, AnEmptyOrUnreadableRegistryShowsNothingAndLoadsNothing)
{
    // With no registry file there are no projects and no selection, so libraryItems is nullopt:
    // nothing was ever loaded.
    show();
    EXPECT_TRUE(model().projects().isEmpty());
    EXPECT_FALSE(model().selectedProjectId());
    EXPECT_FALSE(model().libraryItems(GlobalLibraryTab::sharedProject));

    // Unparseable JSON reads as an empty registry: no projects, no selection, no error message and
    // no scan left loading.
    ASSERT_TRUE(test::writeFile(registryFile(), "{ not json"));
    show();
    EXPECT_TRUE(model().projects().isEmpty());
    EXPECT_FALSE(model().selectedProjectId());
    EXPECT_FALSE(model().errorMessage());
    EXPECT_FALSE(model().isLoadingLibrary());
}

// Uses a real git repository with one worktree, one project skill and two global skills.
TEST_F(ProjectsTabModelTest, FirstShowingSelectsTheFirstProjectLoadsItsLibraryAndListsItsWorktreesAfterTheSync)
{
    test::makeRepository(path("repos/web"));
    test::addWorktree(path("repos/web"), path("repos/web-login"), "login");
    writeSkill(path("repos/web"), "lint", "lint");
    writeSkill(path(""), "review", "review");
    writeSkill(path(""), "ask", "ask");
    scanGlobalSkills();
    // Only the main repository is registered. The worktree must come from the sync that showing
    // the tab runs.
    const Project web = registered(path("repos/web"));

    show();
    EXPECT_EQ(model().selectedProjectId(), web.id);
    // The sync registered the worktree as a child; the selection stays.
    EXPECT_EQ(names(model().projects()), (QStringList{"web", "web-login"}));
    EXPECT_EQ(model().projects().at(1).parentId, web.id);
    EXPECT_EQ(model().selectedProjectId(), web.id);
    EXPECT_FALSE(model().isLoadingLibrary());
    EXPECT_EQ(itemNames(model().libraryItems(GlobalLibraryTab::sharedProject)), QStringList{"claude/lint"});
    // The Global Intake lists ask before review, although review was written first.
    EXPECT_EQ(itemNames(model().libraryItems(GlobalLibraryTab::globalIntake)),
              (QStringList{"claude/ask", "claude/review"}));
    // Claude is the only provider with items here, and the Global Intake tab preselects it.
    EXPECT_EQ(model().availableProviders(), QStringList{"claude"});
    EXPECT_EQ(model().selectedProvider(), QStringLiteral("claude"));
}

TEST_F(ProjectsTabModelTest, ShowingAgainKeepsAValidSelectionAndFindsANewOneWhenItsProjectWasRemovedElsewhere)
{
    const Project first = registered(path("first"));
    const Project second = registered(path("second"));
    writeSkill(path("second"), "lint", "lint");
    show();
    select("second");
    // Counts selectionChanged from here on, so the second showing is proven to leave a valid
    // selection alone.
    int selectionChanges = 0;
    QObject::connect(&model(), &ProjectsTabModel::selectionChanged, [&selectionChanges] { ++selectionChanges; });
    show();
    EXPECT_EQ(selectionChanges, 0);
    EXPECT_EQ(model().selectedProjectId(), second.id);

    // Removed through another window while the tab was hidden: the first project is selected and its library loads.
    ASSERT_TRUE(m_registry.removeProject(second.id));
    show();
    EXPECT_EQ(model().selectedProjectId(), first.id);
    // The first project has no skills, so its freshly loaded library is empty.
    EXPECT_TRUE(model().scannedComponents().isEmpty());
    EXPECT_EQ(itemNames(model().libraryItems(GlobalLibraryTab::sharedProject)), QStringList());
    // A selected project whose folder goes stays selected, shown as missing.
    ASSERT_TRUE(QDir(path("first")).removeRecursively());
    show();
    // A missing folder keeps the selection, unlike a project removed from the registry.
    EXPECT_EQ(model().selectedProjectId(), first.id);
    EXPECT_EQ(model().selectedProject()->status, ProjectStatus::missing);
}

TEST_F(ProjectsTabModelTest, AScanForAProjectNoLongerSelectedIsDropped)
{
    // One pool thread, held busy: the scans queue and land in the order they were started.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    // Set before the first model() call, so the model's services use this one-thread pool.
    m_pool = &pool;
    registered(path("a"));
    registered(path("b"));
    registered(path("gone"));
    writeSkill(path("a"), "from-a", "from-a");
    writeSkill(path("b"), "from-b", "from-b");
    show();
    ASSERT_TRUE(QDir(path("gone")).removeRecursively());
    // Reloads so "gone" is listed with its folder removed, which the later selection of it depends
    // on.
    model().reloadProjects();

    QSemaphore release;
    // Holds the pool's only thread until released. The scans for b and then a queue behind it and
    // run in that order.
    pool.start([&release] { release.acquire(); });
    model().setSelectedProjectId(projectNamed("b")->id);
    model().setSelectedProjectId(projectNamed("a")->id);
    // a's scan is still queued, so the library reports loading.
    EXPECT_TRUE(model().isLoadingLibrary());
    release.release();
    settle();
    // Both scans ran, but b's result landed after a was selected and was discarded. Only a's skill
    // shows.
    EXPECT_EQ(itemNames(model().libraryItems(GlobalLibraryTab::sharedProject)), QStringList{"claude/from-a"});

    // Moving on to a missing project: the running scan of b is dropped and nothing is loading any more.
    pool.start([&release] { release.acquire(); });
    model().setSelectedProjectId(projectNamed("b")->id);
    model().setSelectedProjectId(projectNamed("gone")->id);
    // Selecting a missing project starts no scan, so nothing is loading even though b's scan is
    // still queued.
    EXPECT_FALSE(model().isLoadingLibrary());
    release.release();
    settle();
    // When b's scan finally lands it is dropped too, and a's items stay.
    EXPECT_EQ(itemNames(model().libraryItems(GlobalLibraryTab::sharedProject)), QStringList{"claude/from-a"});
    m_model.reset(); // before the pool goes
    // The local pool dies at the end of this body, before TearDown. Clearing the pointer makes
    // TearDown's settle wait on the global pool instead.
    m_pool = nullptr;
}

// MARK: registry actions

TEST_F(ProjectsTabModelTest, AddingAskForAFolderSelectsTheNewProjectLoadsItsLibraryAndListsItsWorktrees)
{
    show();
    // A cancelled panel changes nothing and says nothing.
    model().addProject();
    // m_nextFolder is still nullopt, so the one panel shown is cancelled.
    ASSERT_EQ(m_panels.size(), 1);
    // The panel's title and prompt as the model asks them.
    EXPECT_EQ(m_panels.first(), (FolderRequest{"Add Project", "Choose a local Project folder for Mivolk to manage."}));
    EXPECT_TRUE(model().projects().isEmpty());
    EXPECT_FALSE(model().errorMessage());

    test::makeRepository(path("repos/api"));
    test::addWorktree(path("repos/api"), path("repos/api-next"), "next");
    writeSkill(path("repos/api"), "lint", "lint");
    // This time the panel answers with a real repository that has a worktree and a skill.
    m_nextFolder = path("repos/api");
    model().addProject();
    // Listed and selected at once, so its library loads.
    ASSERT_EQ(names(model().projects()), QStringList{"api"});
    EXPECT_EQ(model().selectedProjectId(), model().projects().first().id);
    // The scan of the new project starts at once, so it is still loading before settle.
    EXPECT_TRUE(model().isLoadingLibrary());
    settle();
    EXPECT_EQ(itemNames(model().libraryItems(GlobalLibraryTab::sharedProject)), QStringList{"claude/lint"});
    // The worktree appears only after settling, once the sync registered it as a child.
    EXPECT_EQ(names(model().projects()), (QStringList{"api", "api-next"}));
    EXPECT_EQ(names(m_registry.listProjects()), (QStringList{"api", "api-next"}));
}

TEST_F(ProjectsTabModelTest, RefusedFoldersSayWhyAndChangeNothing)
{
    registered(path("repos/web"));
    // A symlink to a registered folder counts as the same path, so it is refused as a duplicate.
    ASSERT_TRUE(test::makeLink(path("repos/web"), path("link-to-web")));
    // Both provider-root cases name existing folders, so they are refused for being roots and not
    // as missing.
    QDir().mkpath(path(".claude/skills"));
    show();
    // Snapshot of the registry bytes before the refused adds, compared at the end.
    const QByteArray before = test::readFile(registryFile());
    const struct {
        QString folder;
        const char *error;
    } cases[] = {
        {path("link-to-web"), "A project with this path already exists in the registry"},
        {path(".claude"), "Cannot add projects from global provider roots (e.g., ~/.claude)"},
        {path(".claude/skills"), "Cannot add projects from global provider roots (e.g., ~/.claude)"},
        {path("nowhere"), "The specified folder does not exist"},
    };
    for (const auto &row : cases) {
        m_nextFolder = row.folder;
        // Each refused add replaces errorMessage with its own reason.
        model().addProject();
        EXPECT_EQ(model().errorMessage(), QString::fromUtf8(row.error));
    }
    EXPECT_EQ(test::readFile(registryFile()), before);
    EXPECT_EQ(names(model().projects()), QStringList{"web"});
}

TEST_F(ProjectsTabModelTest, RenameStoresTheNameAsTypedAndAnEmptyNameKeepsTheEditorOpen)
{
    const Project web = registered(path("web"));
    show();
    model().beginRename(web.id);
    EXPECT_EQ(model().renameText(), QStringLiteral("web"));

    // Whitespace only counts as empty. The editor stays open and keeps the text as typed.
    model().setRenameText(QStringLiteral("   "));
    model().commitRename(web.id);
    EXPECT_EQ(model().errorMessage(), QStringLiteral("Display name cannot be empty"));
    EXPECT_EQ(model().renameProjectId(), web.id);
    EXPECT_EQ(model().renameText(), QStringLiteral("   "));

    // Leading and trailing spaces are kept. The name is stored exactly as typed, both in the model
    // and in the registry.
    model().setRenameText(QStringLiteral("  Web App "));
    model().commitRename(web.id);
    EXPECT_FALSE(model().errorMessage());
    EXPECT_FALSE(model().renameProjectId());
    EXPECT_TRUE(model().renameText().isEmpty());
    EXPECT_EQ(model().projects().first().displayName, QStringLiteral("  Web App "));
    EXPECT_EQ(m_registry.listProjects().first().displayName, QStringLiteral("  Web App "));

    model().beginRename(web.id);
    // Cancelling closes the editor without storing anything.
    model().cancelRename();
    EXPECT_FALSE(model().renameProjectId());
}

// What the library shows of a project's copies, as the rows, the removal sheet and the pickers are built from it:
// each copy's project name.
QStringList projectNamesShown(const LibraryManagementItem &entry)
{
    // All four flags on, so every source line is presented. Global lines are skipped, leaving only
    // project labels such as "Claude Code · Skill · Web App".
    QStringList shown;
    for (const LibraryEntryRowPresentation::SourceLine &line :
         presentLibraryEntry(entry, {true, true, true, true}, ProviderTargetPaths()).sources) {
        if (!line.isGlobal) {
            shown.append(line.label);
        }
    }
    // The copy-to-project choices of the source picker, each naming the project that holds the
    // copy.
    const LibrarySourcePickerModel picker(entry);
    for (const LibrarySourceActionChoice &choice : picker.choices()) {
        if (choice.action == LibrarySourceAction::copyToProject) {
            shown.append(choice.projectDisplayName);
        }
    }
    // The subtitle of the target picker built for the copy that removal would take. It is added
    // last, matching the third expected string.
    if (const auto copy = entry.projectSourceForRemoval()) {
        shown.append(LibraryTargetPickerConfig::source(*copy, LibrarySourceAction::copyToProject).inputs.subtitle);
    }
    return shown;
}

TEST_F(ProjectsTabModelTest, ARenamedProjectShowsItsNewNameInTheLibraryItsSheetsAndPickersWithoutARescan)
{
    writeSkill(path(""), "review", "review");
    scanGlobalSkills();
    // web holds review as well as the global copy, so the Global Intake entry for review carries a
    // project source from web.
    writeSkill(path("web"), "review", "review");
    writeSkill(path("web"), "lint", "lint");
    const Project web = registered(path("web"));
    registered(path("api"));
    show();
    ASSERT_EQ(model().selectedProjectId(), web.id);

    // As the row menu renames: the lists take the new name at once, before any scan could have landed.
    model().beginRename(web.id);
    model().setRenameText(QStringLiteral("Web App"));
    model().commitRename(web.id);
    const auto review = item(GlobalLibraryTab::globalIntake, "review");
    const auto lint = item(GlobalLibraryTab::sharedProject, "lint");
    // Both entries come straight from the model's lists after the rename, with no settle in
    // between.
    ASSERT_TRUE(review && lint);
    // The row label, the picker's project name and the target-picker subtitle all read the new
    // name.
    EXPECT_EQ(projectNamesShown(*review), (QStringList{"Claude Code \u00B7 Skill \u00B7 Web App", "Web App",
                                                       "Select target for \"review\" from Web App"}));
    EXPECT_EQ(projectNamesShown(*item(GlobalLibraryTab::sharedProject, "review")).first(),
              "Claude Code \u00B7 Skill \u00B7 Web App");
    EXPECT_EQ(projectNamesShown(*lint).first(), "Claude Code \u00B7 Skill \u00B7 Web App");

    // The removal sheet and its toast also name the project by its new name.
    model().requestRemoveFromProject(*lint);
    ASSERT_TRUE(model().sourceToRemove());
    const auto removal = SourceRemovalConfirmation::of(model().sourceToRemove()->item);
    ASSERT_TRUE(removal.projectSource);
    EXPECT_EQ(removal.projectSource->projectDisplayName, QStringLiteral("Web App"));
    model().answerSourceRemoval(*removal.projectSource);
    EXPECT_EQ(toastTexts(m_toasts.shown()), QStringList{"success: Removed lint from Web App (final copy removed)"});

    // A scan that was under way as the project was renamed lands under the new name too.
    settle();
    // The rescan is started before the rename and lands afterwards, yet it still shows "Site".
    model().refreshProjectScan();
    model().beginRename(web.id);
    model().setRenameText(QStringLiteral("Site"));
    model().commitRename(web.id);
    settle();
    EXPECT_EQ(projectNamesShown(*item(GlobalLibraryTab::globalIntake, "review")).first(),
              "Claude Code \u00B7 Skill \u00B7 Site");
}

TEST_F(ProjectsTabModelTest, PinningIsStoredAndAProjectGoneFromTheRegistrySaysSo)
{
    const Project web = registered(path("web"));
    const Project api = registered(path("api"));
    show();
    // Pinning api stores it and puts it in the sidebar's pinned section. It does not move the
    // selection, and api stays second in the plain list.
    model().togglePin(api.id);
    EXPECT_TRUE(model().projects().at(1).pinned());
    EXPECT_TRUE(m_registry.listProjects().at(1).pinned());
    EXPECT_EQ(model().sidebarSections().pinned.first().project.id, api.id);
    EXPECT_EQ(model().selectedProjectId(), web.id);
    model().togglePin(api.id);
    EXPECT_FALSE(m_registry.listProjects().at(1).pinned());

    // Removed behind the model's back. A pin toggle then reports the registry's own error.
    ASSERT_TRUE(m_registry.removeProject(web.id));
    model().togglePin(web.id);
    EXPECT_EQ(model().errorMessage(), QStringLiteral("Project not found in registry"));
}

TEST_F(ProjectsTabModelTest, RemovingAProjectAsksFirstAndTakesOnlyItsRegistryEntry)
{
    test::makeRepository(path("repos/web"));
    test::addWorktree(path("repos/web"), path("repos/web-login"), "login");
    writeSkill(path("repos/web"), "lint", "lint");
    registered(path("repos/web"));
    registered(path("api"));
    show();
    const Project web = *projectNamed("web");

    model().requestRemoveProject(web.id);
    ASSERT_TRUE(model().projectToRemove());
    // The confirmation text names the project and says its files stay on disk.
    EXPECT_EQ(ProjectsTabModel::removeProjectMessage(*model().projectToRemove()),
              QStringLiteral("Mivolk will remove web from the registry only. Files in the Project folder will not be "
                             "deleted."));
    model().cancelRemoveProject();
    EXPECT_FALSE(model().projectToRemove());
    // Cancelling keeps all three registrations: web, its worktree web-login, and api.
    EXPECT_EQ(m_registry.listProjects().size(), 3);

    model().requestRemoveProject(web.id);
    // Confirming removes only web. Its worktree child is not taken with it.
    model().confirmRemoveProject();
    EXPECT_FALSE(model().projectToRemove());
    // Its worktree child stays registered; the folder and its files stay on disk; the selection moves on.
    EXPECT_EQ(names(m_registry.listProjects()), (QStringList{"api", "web-login"}));
    EXPECT_EQ(names(model().projects()), (QStringList{"api", "web-login"}));
    EXPECT_TRUE(QFile::exists(path("repos/web/.claude/skills/lint/SKILL.md")));
    EXPECT_EQ(model().selectedProject()->displayName, QStringLiteral("api"));
    // The child of a project that is no longer registered is listed as a row of its own.
    EXPECT_EQ(model().sidebarSections().projects.size(), 2);

    // Gone in the meantime: the error shows and the dialog closes.
    const Project api = *projectNamed("api");
    model().requestRemoveProject(api.id);
    // Removed between opening the dialog and confirming it.
    ASSERT_TRUE(m_registry.removeProject(api.id));
    model().confirmRemoveProject();
    EXPECT_EQ(model().errorMessage(), QStringLiteral("Project not found in registry"));
    EXPECT_FALSE(model().projectToRemove());
}

TEST_F(ProjectsTabModelTest, GroupsStoreTheirOpenStateOnlyWithoutAFilter)
{
    test::makeRepository(path("repos/web"));
    test::addWorktree(path("repos/web"), path("repos/web-login"), "login");
    registered(path("repos/web"));
    show();
    const QUuid web = projectNamed("web")->id;
    // web with a worktree child forms a group in the sidebar.
    ASSERT_TRUE(model().sidebarSections().projects.first().isGroup());

    // Closing the group is stored in the registry and survives another showing.
    model().setGroupExpanded(web, false);
    EXPECT_EQ(m_registry.listProjects().first().isExpanded, false);
    EXPECT_FALSE(model().isGroupOpen(*projectNamed("web")));
    show();
    EXPECT_FALSE(model().isGroupOpen(*projectNamed("web")));

    // While filtering every group is open and closing one stores nothing.
    model().setProjectSearchText(QStringLiteral("login"));
    // A search forces every group open whatever is stored.
    EXPECT_TRUE(model().isGroupOpen(*projectNamed("web")));
    // Expanding during a search stores nothing, so the registry keeps false.
    model().setGroupExpanded(web, true);
    EXPECT_EQ(m_registry.listProjects().first().isExpanded, false);
    model().setProjectSearchText(QString());
    // With the filter cleared, the stored closed state applies again.
    EXPECT_FALSE(model().isGroupOpen(*projectNamed("web")));

    // Removed elsewhere: the error shows and the group keeps its state.
    ASSERT_TRUE(m_registry.removeProject(web));
    model().setGroupExpanded(web, true);
    // The error comes from the registry. The row reads from the model's list, which still holds
    // the old state.
    EXPECT_EQ(model().errorMessage(), QStringLiteral("Project not found in registry"));
    EXPECT_FALSE(model().isGroupOpen(*projectNamed("web")));
}

TEST_F(ProjectsTabModelTest, RowsCheckTheirFolderOnThePoolAndTheSelectedRowGoesByTheTabsScan)
{
    registered(path("web"));
    registered(path("api"));
    registered(path("empty"));
    registered(path("gone"));
    writeSkill(path("web"), "lint", "lint");
    writeSkill(path("api"), "fmt", "fmt");
    ASSERT_TRUE(QDir(path("gone")).removeRecursively());
    show();
    const QUuid web = projectNamed("web")->id;
    const QUuid api = projectNamed("api")->id;
    const QUuid empty = projectNamed("empty")->id;
    const QUuid gone = projectNamed("gone")->id;
    // Each check runs on the pool, and answers land only after settle.
    for (const QUuid &id : {web, api, empty, gone}) {
        model().checkComponentPresence(id);
    }
    settle();
    EXPECT_FALSE(model().componentPresence(web)); // selected: the tab's scan decides
    EXPECT_EQ(model().componentPresence(api), true);
    EXPECT_EQ(model().componentPresence(empty), false);
    EXPECT_FALSE(model().componentPresence(gone)); // never scanned
    // web still counts as having components, taken from the tab's own scan of its lint skill.
    EXPECT_TRUE(model().hasCopyableComponents(web));
    EXPECT_TRUE(model().hasCopyableComponents(api));
    EXPECT_FALSE(model().hasCopyableComponents(empty));
    // Collects the row menu titles for a project.
    const auto titles = [&](const QUuid &id) {
        QStringList list;
        for (const ProjectRowMenuEntry &entry : model().rowMenu(id)) {
            list.append(entry.title);
        }
        return list;
    };
    // The empty project's menu still offers Copy All, labelled as having no components.
    EXPECT_TRUE(titles(empty).contains(QStringLiteral("Copy All Components to\u2026 (no components)")));
    // A missing project's menu has no Copy All entry at all.
    EXPECT_FALSE(titles(gone).join(u'|').contains(QStringLiteral("Copy All")));

    // Once deselected, a row gets an answer of its own.
    select("api");
    // With api selected, web's own presence check answers true for its lint skill.
    EXPECT_EQ(model().componentPresence(web), true);
}

// MARK: library

TEST_F(ProjectsTabModelTest, ProviderChoicesHideGeminiAndTheGlobalIntakeTabPreselectsClaude)
{
    ProviderConfig codex{QStringLiteral("codex"), QStringLiteral("Codex"), true, {}};
    codex.categoryPaths[ToolCategory::skill] = {path(".codex/skills")};
    // The provider ID is "Gemini". Its items are left out of the provider choices and of the
    // Global Intake.
    ProviderConfig gemini{QStringLiteral("Gemini"), QStringLiteral("Gemini"), true, {}};
    gemini.categoryPaths[ToolCategory::skill] = {path(".gemini/skills")};
    ASSERT_TRUE(test::writeFile(path(".codex/skills/fmt/SKILL.md"), skill("fmt")));
    ASSERT_TRUE(test::writeFile(path(".gemini/skills/hidden/SKILL.md"), skill("hidden")));
    // Both scans go into a single refresh, so the tools manager holds codex and Gemini items
    // together.
    auto tools = ToolScanner::makeDefault()->scan(codex).items + ToolScanner::makeDefault()->scan(gemini).items;
    m_tools.refreshAll(tools, {});
    registered(path("web"));
    writeSkill(path("web"), "lint", "lint");
    show();

    // claude comes from web's project skill and codex from the global scan. Gemini is absent.
    EXPECT_EQ(model().availableProviders(), (QStringList{"claude", "codex"}));
    EXPECT_EQ(model().selectedProvider(), QStringLiteral("claude"));
    // The Global Intake shows codex/fmt even with claude selected, and nothing from Gemini.
    EXPECT_EQ(itemNames(model().libraryItems(GlobalLibraryTab::globalIntake)), QStringList{"codex/fmt"});

    // The Shared Project tab preselects nothing; a choice made there stays on the way back.
    model().setSelectedGlobalLibraryTab(GlobalLibraryTab::sharedProject);
    // Clearing the provider on the Shared Project tab sticks when that tab is set again.
    model().setSelectedProvider(std::nullopt);
    model().setSelectedGlobalLibraryTab(GlobalLibraryTab::sharedProject);
    EXPECT_FALSE(model().selectedProvider());
    model().setSelectedGlobalLibraryTab(GlobalLibraryTab::globalIntake);
    // Returning to the Global Intake preselects claude again.
    EXPECT_EQ(model().selectedProvider(), QStringLiteral("claude"));
    model().setSelectedProvider(QStringLiteral("codex"));
    model().setSelectedGlobalLibraryTab(GlobalLibraryTab::sharedProject);
    // An explicit codex choice carries over to the Shared Project tab.
    EXPECT_EQ(model().selectedProvider(), QStringLiteral("codex"));
}

TEST_F(ProjectsTabModelTest, RefreshRescansTheProjectAndRebuildsTheInstallStatusButNotForAMissingProject)
{
    registered(path("web"));
    show();
    EXPECT_EQ(itemNames(model().libraryItems(GlobalLibraryTab::sharedProject)), QStringList());
    writeSkill(path("web"), "lint", "lint");
    // Baseline for counting install-status rebuilds.
    const int builds = m_installStatus.buildCount();
    // The skill was written after the last scan, so only this rescan can find it.
    model().refreshProjectScan();
    EXPECT_TRUE(model().isLoadingLibrary());
    settle();
    EXPECT_EQ(itemNames(model().libraryItems(GlobalLibraryTab::sharedProject)), QStringList{"claude/lint"});
    EXPECT_EQ(m_installStatus.buildCount(), builds + 1);

    ASSERT_TRUE(QDir(path("web")).removeRecursively());
    model().reloadProjects();
    // A missing project gets no rescan: nothing loads, no rebuild happens, and the previous items
    // stay.
    model().refreshProjectScan();
    EXPECT_FALSE(model().isLoadingLibrary());
    settle();
    EXPECT_EQ(m_installStatus.buildCount(), builds + 1);
    EXPECT_EQ(itemNames(model().libraryItems(GlobalLibraryTab::sharedProject)), QStringList{"claude/lint"});
}

// MARK: operations

TEST_F(ProjectsTabModelTest, MovingAGlobalSkillIntoTwoProjectsTrashesTheGlobalCopyOnce)
{
    // review exists only globally here, with web and api registered beside it.
    const auto review = globalReviewBesideWebAndApi();
    ASSERT_TRUE(review);

    model().requestMove(*review);
    // Both targets get the copy before the single global copy goes to the Trash.
    model().answerMove({*projectNamed("web"), *projectNamed("api")});
    EXPECT_FALSE(model().moveTargetPickerItem());
    EXPECT_EQ(test::readFile(path("web/.claude/skills/review/SKILL.md")), skill("review"));
    EXPECT_EQ(test::readFile(path("api/.claude/skills/review/SKILL.md")), skill("review"));
    EXPECT_FALSE(QFile::exists(path(".claude/skills/review")));
    // Exactly one Trash entry, even though two projects received the skill.
    EXPECT_EQ(test::trashedNames(m_home), QStringList{"review"});
    // One success toast lists every target in the order chosen.
    EXPECT_EQ(toastTexts(m_toasts.shown()), QStringList{"success: Moved review to web, api"});
    settle();
    // web is selected, so its rescanned library now shows review.
    EXPECT_EQ(itemNames(model().libraryItems(GlobalLibraryTab::sharedProject)), QStringList{"claude/review"});
    // The moved entry's global copy is gone: the rebuilt Global Intake index no longer holds it as available.
    EXPECT_FALSE(item(GlobalLibraryTab::globalIntake, "review")->sources.first().availability ==
                 LibraryManagementSourceAvailability::available);

    // Nothing left in the global intake to move; an empty choice only closes the picker.
    model().requestMove(*review);
    // Choosing no projects is a no-op that only closes the picker.
    model().answerMove({});
    EXPECT_FALSE(model().moveTargetPickerItem());
    // The rebuilt entry has no available global source, so the move fails with that message.
    model().requestMove(*item(GlobalLibraryTab::globalIntake, "review"));
    model().answerMove({*projectNamed("web")});
    EXPECT_EQ(toastTexts(m_toasts.shown()).last(), QStringLiteral("error: No available global source found"));
}

TEST_F(ProjectsTabModelTest, AMoveIntoAProjectWhoseFolderWasDeletedAfterTheListLoadedIsRefused)
{
    const auto review = globalReviewBesideWebAndApi();
    ASSERT_TRUE(review);
    const Project web = *projectNamed("web");
    ASSERT_EQ(web.status, ProjectStatus::valid);

    // Deleted between opening the picker and pressing "Move".
    model().requestMove(*review);
    ASSERT_TRUE(QDir(path("web")).removeRecursively());
    // The only target is gone, so nothing moves: no folder is recreated, the global copy stays and
    // nothing goes to the Trash.
    model().answerMove({web});
    EXPECT_FALSE(QFileInfo::exists(path("web")));
    EXPECT_EQ(test::readFile(path(".claude/skills/review/SKILL.md")), skill("review"));
    EXPECT_TRUE(test::trashedNames(m_home).isEmpty());

    // With a second project chosen, that one gets the move.
    model().requestMove(*review);
    // web fails and api succeeds, so the global copy is moved and trashed as in the two-target
    // case.
    model().answerMove({web, *projectNamed("api")});
    EXPECT_FALSE(QFileInfo::exists(path("web")));
    EXPECT_EQ(test::readFile(path("api/.claude/skills/review/SKILL.md")), skill("review"));
    EXPECT_EQ(test::trashedNames(m_home), QStringList{"review"});
    // An all-failed move reports an error, while a partial one reports a warning naming both
    // outcomes.
    EXPECT_EQ(toastTexts(m_toasts.shown()),
              (QStringList{"error: Move failed: The project folder no longer exists",
                           "warning: Moved review to api; failed for web: The project folder no longer exists"}));
}

TEST_F(ProjectsTabModelTest, AFailedMoveSaysWhyInWordsNotByTheNameOfItsError)
{
    const auto review = globalReviewBesideWebAndApi();
    ASSERT_TRUE(review);

    // A provider without path rules.
    LibraryManagementItem zed = *review;
    // The provider ID is changed on the item and on each of its sources, so every path lookup hits
    // the unknown provider.
    zed.matchKey.providerID = QStringLiteral("zed");
    for (LibraryManagementSource &source : zed.sources) {
        source.matchKey.providerID = QStringLiteral("zed");
    }
    model().requestMove(zed);
    model().answerMove({*projectNamed("web")});

    // A project listed as missing whose folder is back: the registry's word still holds.
    registered(path("docs"));
    ASSERT_TRUE(QDir(path("docs")).removeRecursively());
    model().reloadProjects();
    // The reload records docs as missing.
    ASSERT_EQ(projectNamed("docs")->status, ProjectStatus::missing);
    // The folder is recreated without a reload, so the model's list still says missing and the
    // move is refused.
    ASSERT_TRUE(QDir().mkpath(path("docs")));
    model().requestMove(*review);
    model().answerMove({*projectNamed("docs")});

    // Each failure is reported in words, for the provider and for the missing folder.
    EXPECT_EQ(toastTexts(m_toasts.shown()),
              (QStringList{"error: Move failed: Unsupported provider: zed",
                           "error: Move failed: The project's folder is marked missing"}));
    EXPECT_EQ(test::readFile(path(".claude/skills/review/SKILL.md")), skill("review")) << "nothing moved";
}

TEST_F(ProjectsTabModelTest, CopyingIntoSeveralProjectsAsksBeforeEachOverwriteOneAtATime)
{
    writeSkill(path("web"), "lint", "lint");
    registered(path("web"));
    registered(path("api"));
    registered(path("docs"));
    registered(path("ops"));
    // docs holds a component at the same place under another name: a clash the name check would miss.
    writeSkill(path("docs"), "lint", "old-lint");
    // ops holds the same component under the same name, which is a second clash.
    writeSkill(path("ops"), "lint", "lint");
    show();
    const auto lint = item(GlobalLibraryTab::sharedProject, "lint");
    ASSERT_TRUE(lint);

    model().requestCopy(*lint);
    // api has no clash and is copied at once. docs and ops clash and are asked about one at a
    // time, in the order chosen.
    model().answerCopy({*projectNamed("api"), *projectNamed("docs"), *projectNamed("ops")});
    EXPECT_FALSE(model().copyTargetPickerItem());
    EXPECT_EQ(test::readFile(path("api/.claude/skills/lint/SKILL.md")), skill("lint"));
    ASSERT_TRUE(model().overwriteConfirmationItem());
    // The prompt names the project the source comes from and the project whose copy would be
    // replaced.
    EXPECT_EQ(model().overwriteSourceProject(), QStringLiteral("web"));
    EXPECT_EQ(model().overwriteTargetProject(), QStringLiteral("docs"));
    EXPECT_EQ(model().pendingCopyTarget()->displayName, QStringLiteral("docs"));

    // "Cancel" leaves docs as it was; the next clash comes up.
    model().cancelOverwrite();
    EXPECT_EQ(test::readFile(path("docs/.claude/skills/lint/SKILL.md")), skill("old-lint"));
    ASSERT_TRUE(model().overwriteConfirmationItem());
    EXPECT_EQ(model().overwriteTargetProject(), QStringLiteral("ops"));
    // An extra file in ops' copy proves the whole folder is replaced and the old one trashed, not
    // merged.
    ASSERT_TRUE(test::writeFile(path("ops/.claude/skills/lint/notes.txt"), "mine"));

    // "Overwrite": the old version goes to the Trash and the item's copy takes its place.
    model().confirmOverwrite();
    EXPECT_FALSE(model().overwriteConfirmationItem());
    EXPECT_FALSE(model().pendingCopyTarget());
    EXPECT_FALSE(QFile::exists(path("ops/.claude/skills/lint/notes.txt")));
    EXPECT_EQ(test::readFile(test::trashedPath(m_home, "lint") + "/notes.txt"), "mine");
    // One toast for the run, naming every project that received the copy.
    EXPECT_EQ(toastTexts(m_toasts.shown()), QStringList{"success: Copied lint from web to api, ops"});
}

TEST_F(ProjectsTabModelTest, CopiesNameTheProjectWhoseFolderHoldsTheSourceAndFailWhenTheTargetIsGone)
{
    test::makeRepository(path("repos/web"));
    // The worktree lies inside the main repository's folder.
    test::addWorktree(path("repos/web"), path("repos/web/.worktrees/login"), "login");
    writeSkill(path("repos/web/.worktrees/login"), "lint", "lint");
    registered(path("repos/web"));
    registered(path("api"));
    registered(path("gone"));
    show();
    // Selecting the worktree makes its lint the entry's project source.
    select("login");
    const auto lint = item(GlobalLibraryTab::sharedProject, "lint");
    ASSERT_TRUE(lint);

    // The worktree lies inside its main project's folder: the innermost project is the source. A target whose
    // folder went after the list loaded fails, and the toast says which project took the copy and which did not.
    model().requestCopy(*lint);
    // gone's folder is deleted after the picker opened.
    ASSERT_TRUE(QDir(path("gone")).removeRecursively());
    model().answerCopy({*projectNamed("api"), *projectNamed("gone")});
    EXPECT_TRUE(QFile::exists(path("api/.claude/skills/lint/SKILL.md")));
    model().requestCopy(*lint);
    // With gone as the only target, the copy fails outright with an error rather than a warning.
    model().answerCopy({*projectNamed("gone")});
    EXPECT_FALSE(QFile::exists(path("gone")));
    EXPECT_EQ(toastTexts(m_toasts.shown()),
              (QStringList{"warning: Copied lint from login to api; failed for gone: The target project's folder does "
                           "not exist",
                           "error: Copy failed: The target project's folder does not exist"}));

    // An entry whose only project copy has gone cannot be copied.
    LibraryManagementItem stale = *lint;
    // The only project source is marked missing, so no source is available to copy from.
    stale.sources.first().availability = LibraryManagementSourceAvailability::missing;
    model().requestCopy(stale);
    model().answerCopy({*projectNamed("api")});
    EXPECT_EQ(toastTexts(m_toasts.shown()).last(), QStringLiteral("error: No available project source found"));
}

TEST_F(ProjectsTabModelTest, RemovingAProjectCopySendsExactlyTheConfirmedCopyToTheTrash)
{
    writeSkill(path("web"), "lint", "lint");
    // An agent file in web, used later for the mismatched-source case.
    ASSERT_TRUE(test::writeFile(path("web/.claude/agents/review.md"), skill("review")));
    registered(path("web"));
    registered(path("api"));
    show();
    const auto lint = item(GlobalLibraryTab::sharedProject, "lint");
    ASSERT_TRUE(lint);

    model().requestRemoveFromProject(*lint);
    ASSERT_TRUE(model().sourceToRemove());
    // The sheet's ID is the item ID and the source ID joined by '-', both without braces and in
    // upper case.
    EXPECT_EQ(model().sourceToRemove()->id(), lint->id.toString(QUuid::WithoutBraces).toUpper() + u'-' +
                                                  lint->sources.first().id.toString(QUuid::WithoutBraces).toUpper());
    // Answering with the very source the sheet holds trashes exactly that folder.
    model().answerSourceRemoval(model().sourceToRemove()->source);
    EXPECT_FALSE(model().sourceToRemove());
    EXPECT_FALSE(QFile::exists(path("web/.claude/skills/lint")));
    EXPECT_EQ(test::trashedNames(m_home), QStringList{"lint"});

    // Asked again for a copy that is gone: said, not an error.
    model().requestRemoveFromProject(*lint);
    // The folder is already gone, so this ends in an info toast rather than an error.
    model().answerSourceRemoval(lint->sources.first());

    // A source that is not what the removal would reach: nothing goes.
    const auto review = item(GlobalLibraryTab::sharedProject, "review");
    ASSERT_TRUE(review);
    LibraryManagementSource elsewhere = review->sources.first();
    // Same item, but the source points at a copy in api rather than the one removal would reach in
    // web.
    elsewhere.sourcePath = path("api/.claude/agents/review.md");
    ASSERT_TRUE(test::writeFile(elsewhere.sourcePath, skill("review")));
    model().requestRemoveFromProject(*review);
    // The paths disagree, so neither file is touched and an error explains why.
    model().answerSourceRemoval(elsewhere);
    EXPECT_TRUE(QFile::exists(path("web/.claude/agents/review.md")));
    EXPECT_TRUE(QFile::exists(path("api/.claude/agents/review.md")));

    // A provider without path rules.
    LibraryManagementItem zed = *review;
    zed.matchKey.providerID = QStringLiteral("zed");
    // A provider without path rules ends in an "Unsupported provider" error toast.
    model().requestRemoveFromProject(zed);
    model().answerSourceRemoval(zed.sources.first());

    EXPECT_EQ(toastTexts(m_toasts.shown()),
              (QStringList{"success: Removed lint from web (final copy removed)", "info: lint was already removed",
                           "error: Remove failed: the confirmed copy of review is not the one in web; nothing was "
                           "removed",
                           "error: Unsupported provider: zed"}));
    EXPECT_FALSE(model().sourceToRemove());

    // With the selected project missing the sheet only closes.
    ASSERT_TRUE(QDir(path("web")).removeRecursively());
    // Reloads so web, still selected, is listed as missing.
    model().reloadProjects();
    model().requestRemoveFromProject(*review);
    model().answerSourceRemoval(review->sources.first());
    EXPECT_FALSE(model().sourceToRemove());
    // Still four: closing the sheet for a missing project shows no toast.
    EXPECT_EQ(m_toasts.shown().size(), 4);
}

TEST_F(ProjectsTabModelTest, TheRemovalSheetCountsTheCopiesOfEveryProjectAndTheGlobalIntakeAsItOpens)
{
    writeSkill(path("web"), "lint", "lint");
    writeSkill(path("api"), "lint", "lint");
    registered(path("web"));
    registered(path("api"));
    registered(path("docs"));
    show();
    // web is selected, so the list carries only web's copy, though api has one too.
    select("web");
    const auto lint = item(GlobalLibraryTab::sharedProject, "lint");
    ASSERT_TRUE(lint);
    ASSERT_EQ(lint->sources.size(), 1); // the list knows the selected project's copy only

    // api holds a copy as well: not the last one. The sheet still offers web's copy, though api sorts first.
    model().requestRemoveFromProject(*lint);
    ASSERT_TRUE(model().sourceToRemove());
    const auto both = SourceRemovalConfirmation::of(model().sourceToRemove()->item);
    // api's copy remains, so this is not the final copy.
    EXPECT_EQ(both.warning, SourceRemovalConfirmation::Warning::projectCopiesRemain);
    EXPECT_FALSE(both.showFinalCopyWarning);
    // The sheet offers web's copy even though api sorts first.
    EXPECT_EQ(both.projectSource, lint->sources.first());
    model().answerSourceRemoval(*both.projectSource);
    // Only web's folder goes, and api's copy stays intact.
    EXPECT_FALSE(QFile::exists(path("web/.claude/skills/lint")));
    EXPECT_EQ(test::readFile(path("api/.claude/skills/lint/SKILL.md")), skill("lint"));

    // A global copy counts too.
    writeSkill(path(""), "lint", "lint");
    // A rescan records the new global copy in the tools manager.
    scanGlobalSkills();
    select("api");
    // Showing after selecting api reloads the library, so apiLint sees the global copy.
    show();
    const auto apiLint = item(GlobalLibraryTab::sharedProject, "lint");
    ASSERT_TRUE(apiLint);
    model().requestRemoveFromProject(*apiLint);
    // The global copy counts as a remaining copy.
    EXPECT_EQ(SourceRemovalConfirmation::of(model().sourceToRemove()->item).warning,
              SourceRemovalConfirmation::Warning::globalCopyRemains);
    model().cancelSourceRemoval();

    // Counted when the sheet opens: the global copy deleted since the last scan no longer counts, so api's is the
    // last copy.
    ASSERT_TRUE(QDir(path(".claude/skills/lint")).removeRecursively());
    // Reopened after the global folder was deleted, the count is taken again from disk.
    model().requestRemoveFromProject(*apiLint);
    const auto last = SourceRemovalConfirmation::of(model().sourceToRemove()->item);
    // With the global copy gone, api's copy is the last one.
    EXPECT_EQ(last.warning, SourceRemovalConfirmation::Warning::finalCopy);
    model().answerSourceRemoval(*last.projectSource);

    // Only the final removal says "final copy removed".
    EXPECT_EQ(toastTexts(m_toasts.shown()),
              (QStringList{"success: Removed lint from web", "success: Removed lint from api (final copy removed)"}));
}

TEST_F(ProjectsTabModelTest, ClosingTheBulkCopySheetRescansAndRebuildsTheInstallStatus)
{
    registered(path("web"));
    registered(path("api"));
    // The folder is created so registration succeeds, then deleted so the project shows as
    // missing.
    ASSERT_TRUE(QDir().mkpath(path("missing")));
    registered(path("missing"));
    ASSERT_TRUE(QDir(path("missing")).removeRecursively());
    show();
    const Project web = *projectNamed("web");
    // web is valid and api is another valid target. A missing project cannot be the source.
    EXPECT_TRUE(model().canBulkCopyFrom(web));
    EXPECT_FALSE(model().canBulkCopyFrom(*projectNamed("missing")));

    model().openBulkCopySheet(web.id);
    EXPECT_EQ(model().bulkCopySource()->id, web.id);
    // Written while the sheet is open, so only a rescan on dismissal can find it.
    writeSkill(path("web"), "lint", "lint");
    const int builds = m_installStatus.buildCount();
    model().handleBulkCopyDismissed();
    EXPECT_FALSE(model().bulkCopySource());
    settle();
    // Dismissal rebuilt the install status once and rescanned web.
    EXPECT_EQ(m_installStatus.buildCount(), builds + 1);
    EXPECT_EQ(itemNames(model().libraryItems(GlobalLibraryTab::sharedProject)), QStringList{"claude/lint"});

    // With only one valid project there is nothing to copy into.
    ASSERT_TRUE(QDir(path("api")).removeRecursively());
    model().reloadProjects();
    // With api gone, web has no valid target left to copy into.
    EXPECT_FALSE(model().canBulkCopyFrom(web));
}
