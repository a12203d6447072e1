// The library pickers as a person reaches them in the launcher: the hot key, a query typed, Return or the
// project-picker shortcut on a row, the picker answered with the keyboard, and the files on disk afterwards. Real
// throughout: the X server, the key grab, the start-up scan of a temp home with a global intake and registered
// projects, the library operations and the Trash.
#include "e2e/running_app.h"
#include "projects/project_registry_store.h"
#include "search/tools_manager.h"
#include "support/toast_recorder.h"
#include "ui/library/copy_confirmation_view.h"
#include "ui/library/library_source_picker_view.h"
#include "ui/library/multi_project_picker_view.h"
#include "ui/library/project_copy_picker_view.h"
#include "ui/pickers/terminal_tree.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Builds a component file with front matter carrying the given name and a fixed description, then
// a one-line body, so the start-up scan has a name to list and the launcher a title to show.
QByteArray component(const QString &name)
{
    return ("---\nname: " + name + "\ndescription: A component\n---\nBody.\n").toUtf8();
}

// Shares the running application from RunningAppTest (the temp home m_home, m_container,
// launcher() and model()), adding helpers to register projects, wait for views and read the Trash.
class LibraryEndToEndTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        // Every test skips without an X server, because the hot key, the key grab and pressKeys
        // all go through one.
        if (!onXServer()) {
            GTEST_SKIP() << kNeedsX;
        }
    }

    // Registers the projects, then starts the application and waits for its scan to find `tools` components.
    void start(const QStringList &projects, qsizetype tools)
    {
        // The callback gets the service container before the scan is awaited; each project folder
        // is created first so the path registered with the store exists on disk.
        startApp({}, [&](ServiceContainer &services) {
            for (const QString &name : projects) {
                QDir().mkpath(project(name));
                // A fatal gtest assertion inside a lambda only returns from the lambda, so a
                // failed registration is reported but startApp still goes on.
                ASSERT_TRUE(services.projectRegistryStore().addProject(project(name)));
            }
        });
        // The check is >= rather than == so the wait ends once the expected components are found;
        // the last test passes 2 because "review" is written both globally and into "app".
        ASSERT_TRUE(test::runEventsUntil([&] { return m_container->toolsManager().tools().size() >= tools; }, 10000))
            << "the start-up scan did not find the components";
    }

    // For example project("app") gives the temp home's "code/app" path.
    QString project(const QString &name) const { return m_home.path(QStringLiteral("code/") + name); }

    template <class View>
    View *shown() const
    {
        // findChild gives the first such descendant, and a hidden one counts as absent, so polling
        // shown<View>() != nullptr waits until the view is actually on screen.
        View *view = launcher().findChild<View *>();
        return view != nullptr && view->isVisible() ? view : nullptr;
    }

    // The query typed into the open launcher, until its first row has that title.
    void search(const QString &query, const QString &firstTitle)
    {
        typeText(query);
        // Comparing searchText with the query keeps the results of a shorter, half-typed query
        // from passing the check; "lib review" expects the title "Review", a plain "review"
        // expects "review".
        ASSERT_TRUE(test::runEventsUntil([&] {
            return model().searchText() == query && model().hasResults() &&
                   model().results().first().title == firstTitle;
        })) << model().searchText().toStdString();
    }

    QStringList trashed() const
    {
        // Reads the files folder of the home's freedesktop Trash, so a trashed global folder
        // appears under its own name, for example "review".
        return QDir(m_home.path(QStringLiteral(".local/share/Trash/files")))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(LibraryEndToEndTest, ReturnOnALibRowMovesTheComponentIntoTheTickedProject)
{
    ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral(".claude/skills/review/SKILL.md")), component("review")));
    start({QStringLiteral("app")}, 1);
    ASSERT_TRUE(openLauncher());
    search(QStringLiteral("lib review"), QStringLiteral("Review"));

    // Return on a library row opens the multi-project picker in its move form, as the "Move to
    // Project" title checked below shows.
    pressKeys({QStringLiteral("Return")});
    ASSERT_TRUE(test::runEventsUntil([&] { return shown<MultiProjectPickerView>() != nullptr; }));
    MultiProjectPickerView *picker = shown<MultiProjectPickerView>();
    EXPECT_EQ(picker->findChild<QLabel *>(QStringLiteral("pickerTitle"))->text(), "Move to Project");
    // Keys are only sent once focus is inside the picker; sent earlier they would reach the
    // launcher's search field instead.
    ASSERT_TRUE(test::runEventsUntil([&] { return picker->isAncestorOf(QApplication::focusWidget()); }));

    // From the search field into the list: Space ticks the project, Return moves.
    pressKeys({QStringLiteral("Tab"), QStringLiteral("space")});
    // The confirm button turns enabled only after the Space tick has been handled, so the test
    // waits for it before pressing Return.
    ASSERT_TRUE(test::runEventsUntil([&] { return picker->confirmButton()->isEnabled(); }));
    EXPECT_EQ(picker->confirmButton()->text(), "Move");
    pressKeys({QStringLiteral("Return")});

    EXPECT_TRUE(test::runEventsUntil(
        [&] { return QFileInfo::exists(project(QStringLiteral("app")) + "/.claude/skills/review/SKILL.md"); }));
    // A move leaves no global folder behind and puts the source into the Trash, checked by name on
    // the next line.
    EXPECT_FALSE(QFileInfo::exists(m_home.path(QStringLiteral(".claude/skills/review"))));
    EXPECT_EQ(trashed(), QStringList{"review"}) << "the source went to the Trash";
    EXPECT_TRUE(test::runEventsUntil([&] { return !model().hasActiveModal(); }));
    // Once the modal closes, the launcher itself stays open.
    EXPECT_TRUE(launcher().isLauncherVisible());
}

TEST_F(LibraryEndToEndTest, TheShortcutOnAProjectOnlyComponentCopiesItIntoTwoProjects)
{
    // The agent lives only in "app", while three projects are registered, so the copy picker has
    // two possible targets.
    ASSERT_TRUE(test::writeFile(project(QStringLiteral("app")) + "/.claude/agents/lint.md", component("lint")));
    start({QStringLiteral("app"), QStringLiteral("docs"), QStringLiteral("site")}, 1);
    ASSERT_TRUE(openLauncher());
    search(QStringLiteral("lint"), QStringLiteral("lint"));

    // ctrl+k on a component found only in a project opens the same multi-project picker, this time
    // titled for copying.
    pressKeys({QStringLiteral("ctrl+k")});
    ASSERT_TRUE(test::runEventsUntil([&] { return shown<MultiProjectPickerView>() != nullptr; }));
    MultiProjectPickerView *picker = shown<MultiProjectPickerView>();
    EXPECT_EQ(picker->findChild<QLabel *>(QStringLiteral("pickerTitle"))->text(), "Copy to Project");
    ASSERT_TRUE(test::runEventsUntil([&] { return picker->isAncestorOf(QApplication::focusWidget()); }));
    // Two rows out of three registered projects: "app" already holds "lint".
    ASSERT_EQ(picker->tree()->rows().size(), 2) << "the project that holds it is not offered";

    // Tab into the list, tick "docs", Down, tick "site"; the confirm text counts the ticks as
    // "Copy to 2 Projects".
    pressKeys({QStringLiteral("Tab"), QStringLiteral("space"), QStringLiteral("Down"), QStringLiteral("space")});
    ASSERT_TRUE(test::runEventsUntil([&] { return picker->confirmButton()->text() == "Copy to 2 Projects"; }));
    pressKeys({QStringLiteral("Return")});
    for (const QString &name : {QStringLiteral("docs"), QStringLiteral("site")}) {
        EXPECT_TRUE(test::runEventsUntil([&] { return QFileInfo::exists(project(name) + "/.claude/agents/lint.md"); }))
            << name.toStdString();
    }
    // A copy leaves the component in "app" where it was.
    EXPECT_TRUE(QFileInfo::exists(project(QStringLiteral("app")) + "/.claude/agents/lint.md"));
    EXPECT_TRUE(test::runEventsUntil([&] { return !model().hasActiveModal(); }));
}

TEST_F(LibraryEndToEndTest, TheShortcutOnALibRowCopiesIntoProjectsAndSummarisesTheCopies)
{
    ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral(".claude/skills/review/SKILL.md")), component("review")));
    start({QStringLiteral("app"), QStringLiteral("docs")}, 1);
    ASSERT_TRUE(openLauncher());
    search(QStringLiteral("lib review"), QStringLiteral("Review"));

    // ctrl+k on a library row opens the project copy picker rather than the multi-project one.
    pressKeys({QStringLiteral("ctrl+k")});
    ASSERT_TRUE(test::runEventsUntil([&] { return shown<ProjectCopyPickerView>() != nullptr; }));
    ProjectCopyPickerView *picker = shown<ProjectCopyPickerView>();
    EXPECT_EQ(picker->findChild<QLabel *>(QStringLiteral("pickerTitle"))->text(), "Copy \"review\"");
    // Space is only pressed once both projects are listed, no install scans are pending and the
    // first is known to be missing, so the tick lands on a project that can take the copy.
    ASSERT_TRUE(test::runEventsUntil([&] {
        return picker->model().availableProjects().size() == 2 && picker->model().pendingScans() == 0 &&
               picker->model().installStatus(picker->model().availableProjects().first().id) == InstallStatus::missing;
    }));

    pressKeys({QStringLiteral("space"), QStringLiteral("Down"), QStringLiteral("space")});
    ASSERT_TRUE(test::runEventsUntil([&] { return picker->model().confirmedIds().size() == 2; }));
    pressKeys({QStringLiteral("Return")});

    // After Return the copy picker gives way to a summary of the results, one entry per target
    // project.
    ASSERT_TRUE(test::runEventsUntil([&] { return shown<CopyConfirmationView>() != nullptr; }));
    CopyConfirmationView *summary = shown<CopyConfirmationView>();
    EXPECT_EQ(summary->titleLabel()->text(), "Copy Complete");
    EXPECT_EQ(summary->summaryLabel()->text(), "2 of 2 copied successfully");
    EXPECT_EQ(summary->shownProjects(), (QStringList{"app", "docs"}));
    for (const QString &name : {QStringLiteral("app"), QStringLiteral("docs")}) {
        EXPECT_TRUE(QFileInfo::exists(project(name) + "/.claude/skills/review/SKILL.md")) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(m_home.path(QStringLiteral(".claude/skills/review/SKILL.md"))))
        << "a copy keeps the global component";
    // Return on the focused summary closes it, which ends the modal.
    ASSERT_TRUE(test::runEventsUntil([&] { return summary->isAncestorOf(QApplication::focusWidget()); }));
    pressKeys({QStringLiteral("Return")});
    EXPECT_TRUE(test::runEventsUntil([&] { return !model().hasActiveModal(); }));
}

TEST_F(LibraryEndToEndTest, AComponentGlobalAndInAProjectIsManagedFromTheChosenSource)
{
    ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral(".claude/skills/review/SKILL.md")), component("review")));
    ASSERT_TRUE(
        test::writeFile(project(QStringLiteral("app")) + "/.claude/skills/review/SKILL.md", component("review")));
    // Two tools: the scan finds the global "review" and the one in "app" as separate components.
    start({QStringLiteral("app"), QStringLiteral("docs")}, 2);
    ASSERT_TRUE(openLauncher());
    search(QStringLiteral("review"), QStringLiteral("review"));

    // Because "review" has two sources, ctrl+k first asks which source to manage.
    pressKeys({QStringLiteral("ctrl+k")});
    ASSERT_TRUE(test::runEventsUntil([&] { return shown<LibrarySourcePickerView>() != nullptr; }));
    LibrarySourcePickerView *sources = shown<LibrarySourcePickerView>();
    // Space marks the focused row, so the test waits for the first row to hold focus.
    ASSERT_TRUE(
        test::runEventsUntil([&] { return sources->rows().size() == 2 && sources->rows().first()->hasFocus(); }));
    // The first choice is the global one, to move: mark it, continue.
    pressKeys({QStringLiteral("space"), QStringLiteral("Return")});
    ASSERT_TRUE(test::runEventsUntil([&] { return shown<MultiProjectPickerView>() != nullptr; }));
    MultiProjectPickerView *targets = shown<MultiProjectPickerView>();
    EXPECT_EQ(targets->findChild<QLabel *>(QStringLiteral("pickerSubtitle"))->text(),
              "Select target for \"review\" from Global");
    ASSERT_TRUE(test::runEventsUntil([&] { return targets->isAncestorOf(QApplication::focusWidget()); }));
    // Both "app" and "docs" are listed even though "app" already has "review", unlike the copy in
    // the second test, which left out the holding project.
    ASSERT_TRUE(test::runEventsUntil([&] { return targets->tree()->rows().size() == 2; }));
    // Down to "docs" (the move offers every project), tick it, move.
    pressKeys({QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("space"), QStringLiteral("Return")});
    EXPECT_TRUE(test::runEventsUntil(
        [&] { return QFileInfo::exists(project(QStringLiteral("docs")) + "/.claude/skills/review/SKILL.md"); }));
    // The global source is gone after the move; the copy in "app" is not checked.
    EXPECT_FALSE(QFileInfo::exists(m_home.path(QStringLiteral(".claude/skills/review"))));
    EXPECT_TRUE(test::runEventsUntil([&] { return !model().hasActiveModal(); }));
}
