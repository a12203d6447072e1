/*
 * Checks the syncer that records each registered main project's linked git worktrees in the
 * registry as child projects, all inside a temporary home. Some tests build real repositories with
 * the shared helpers; others inject FakeGitRunner to script git's listing and count calls. The
 * fixture holds a manual clock, a store backed by the projects file, and a second store that wraps
 * it and counts saves in m_saves. The syncer writes through the counting store, and the assertions
 * read the file store directly. Threads, promises and atomic flags stage the concurrency cases: a
 * stop that ends a hung git, a second sync made while one waits, and user edits saved
 * mid-synchronisation.
 */
#include "projects/project_worktree_syncer.h"

#include "projects/git_worktree_parser.h"
#include "projects/project_registry_store.h"
#include "projects_test_support.h"
#include "support/hanging_program.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace mivolk;

namespace {

// Replaces git: each getWorktrees call is counted and answered by the injected function, so a test
// picks the listing, which the tests return main tree first, and can block or edit the registry
// from inside the call.
class FakeGitRunner final : public GitWorktreeRunner {
public:
    explicit FakeGitRunner(std::function<QStringList(const QString &)> answer) : m_answer(std::move(answer)) {}
    QStringList getWorktrees(const QString &folder) override
    {
        ++calls;
        return m_answer(folder);
    }
    // Atomic because sync may call the runner on another thread while the test thread reads the
    // count.
    std::atomic<int> calls = 0;

private:
    std::function<QStringList(const QString &)> m_answer;
};

// Polls a flag another thread sets; answers whether it was set before the deadline.
bool waitFor(const std::atomic<bool> &flag, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!flag.load() && !deadline.hasExpired()) {
        std::this_thread::yield();
    }
    // Reads the flag once more after the loop, so a flag set just as the deadline passed still
    // counts as set.
    return flag.load();
}

} // namespace

class ProjectWorktreeSyncerTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        // Keeps the previous value for TearDown; with the variable set to 1, any git started from
        // this process environment ignores the system-wide git configuration.
        m_savedNoSystem = qgetenv("GIT_CONFIG_NOSYSTEM");
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
    }
    void TearDown() override { qputenv("GIT_CONFIG_NOSYSTEM", m_savedNoSystem); }

    QString path(const QString &relative) const { return m_home.path(relative); }
    // Creates the folder under the temporary home, with its parents, and returns its absolute
    // path.
    QString mkdir(const QString &relative)
    {
        QDir().mkpath(path(relative));
        return path(relative);
    }
    // A main repository with two linked worktrees beside it, the main one registered.
    Project makeMainWithTwoWorktrees()
    {
        test::makeRepository(path("repos/main"));
        test::addWorktree(path("repos/main"), path("repos/wt-one"), QStringLiteral("one"));
        test::addWorktree(path("repos/main"), path("repos/wt-two"), QStringLiteral("two"));
        // Only the main tree is registered; value() throws if adding fails, which stops the test
        // before any sync.
        return m_store.addProject(path("repos/main")).value();
    }
    // The registered children, in the order the file store lists them; top-level projects are left
    // out.
    QList<Project> children() const
    {
        QList<Project> result;
        for (const Project &project : m_fileStore.listProjects()) {
            if (project.isWorktree) {
                result << project;
            }
        }
        return result;
    }
    QStringList childPaths() const
    {
        QStringList paths;
        for (const Project &child : children()) {
            paths << child.canonicalPath;
        }
        // Sorted so comparisons do not depend on the order in which sync appended the children.
        paths.sort();
        return paths;
    }

    test::ManualScheduler m_clock;
    // Reads and writes the projects file directly, so assertions never go through the save
    // counter.
    ProjectRegistryStore m_fileStore{ProjectRegistryStore::defaultProjectsFilePath(), m_clock};
    int m_saves = 0;
    // The file registry, counting saves.
    ProjectRegistryStore m_store{[this] { return m_fileStore.listProjects(); },
                                 [this](const QList<Project> &projects) {
                                     // Counts the attempt before saving, so a failed save still
                                     // increments m_saves.
                                     ++m_saves;
                                     return m_fileStore.saveProjects(projects);
                                 },
                                 m_clock};
    // Declared after m_store, because members are built in declaration order and the syncer binds
    // to the store as it is constructed.
    ProjectWorktreeSyncer m_syncer{m_store};
    QByteArray m_savedNoSystem;
};

TEST_F(ProjectWorktreeSyncerTest, RegistersLinkedWorktreesAsChildrenOnceAndNeverTheMainTree)
{
    const Project main = makeMainWithTwoWorktrees();
    // The real parser lists the main tree first and then the linked worktrees.
    EXPECT_EQ(GitWorktreeParser::getWorktrees(main.canonicalPath),
              (QStringList{path("repos/main"), path("repos/wt-one"), path("repos/wt-two")}));

    // Discards the save made by addProject, so only saves made by the sync are counted.
    m_saves = 0;
    // Moving the clock shows that children get the time of the sync, not the time the main project
    // was added.
    m_clock.advance(std::chrono::hours(1));
    ASSERT_TRUE(m_syncer.sync());
    // Both children are added in one save.
    EXPECT_EQ(m_saves, 1);
    const QList<Project> found = children();
    ASSERT_EQ(found.size(), 2);
    for (const Project &child : found) {
        EXPECT_EQ(child.parentId, main.id);
        EXPECT_EQ(child.rootPath, child.canonicalPath);
        EXPECT_EQ(child.displayName, QFileInfo(child.canonicalPath).fileName());
        EXPECT_EQ(child.status, ProjectStatus::valid);
        // New children start with no pin or expansion state.
        EXPECT_FALSE(child.isPinned.has_value() || child.isExpanded.has_value());
        EXPECT_EQ(child.createdAt, m_clock.now());
        EXPECT_EQ(child.updatedAt, m_clock.now());
    }
    EXPECT_EQ(childPaths(), (QStringList{path("repos/wt-one"), path("repos/wt-two")}));
    // The main project keeps its place and its fields.
    EXPECT_EQ(m_fileStore.listProjects().first(), main);

    // A linked worktree lists the main tree and every sibling, itself included.
    EXPECT_EQ(GitWorktreeParser::getWorktrees(path("repos/wt-two")).size(), 3);

    // Snapshot of the bytes, to show that an unchanged registry is not rewritten.
    const QByteArray before = test::readFile(m_fileStore.projectsFileURL());
    ASSERT_TRUE(m_syncer.sync());
    EXPECT_EQ(m_saves, 1) << "nothing changed, nothing saved";
    EXPECT_EQ(test::readFile(m_fileStore.projectsFileURL()), before);

    // Removing the main project by hand leaves its children until the next synchronisation drops them.
    ASSERT_TRUE(m_store.removeProject(main.id));
    // removeProject does not cascade; the children stay until the next sync.
    EXPECT_EQ(children(), found);
    ASSERT_TRUE(m_syncer.sync());
    // Without their parent, both children are dropped and the registry is empty.
    EXPECT_TRUE(m_fileStore.listProjects().isEmpty());
}

TEST_F(ProjectWorktreeSyncerTest, AWorktreeDeletedByHandStaysUntilGitForgetsIt)
{
    makeMainWithTwoWorktrees();
    ASSERT_TRUE(m_syncer.sync());
    const QList<Project> before = children();

    // Git still lists a worktree whose folder was deleted by hand: the child stays as it was.
    ASSERT_TRUE(QDir(path("repos/wt-two")).removeRecursively());
    ASSERT_TRUE(m_syncer.sync());
    EXPECT_EQ(children(), before);

    // Prune makes git forget wt-two, whose folder is gone; remove detaches wt-one the normal way.
    test::git({"-C", path("repos/main"), "worktree", "prune"});
    test::git({"-C", path("repos/main"), "worktree", "remove", path("repos/wt-one")});
    const int saves = m_saves;
    ASSERT_TRUE(m_syncer.sync());
    // Both children go in a single save, and only the main project remains.
    EXPECT_EQ(m_saves, saves + 1);
    EXPECT_TRUE(children().isEmpty());
    EXPECT_EQ(m_fileStore.listProjects().size(), 1);
}

TEST_F(ProjectWorktreeSyncerTest, AWorktreeReportedThroughALinkIsStoredResolved)
{
    const Project main = makeMainWithTwoWorktrees();
    // repos-link points at repos, so the third worktree is created through the link.
    ASSERT_TRUE(QFile::link(path("repos"), path("repos-link")));
    test::addWorktree(path("repos/main"), path("repos-link/wt-three"), QStringLiteral("three"));

    ASSERT_TRUE(m_syncer.sync());
    // The child made from the link path is stored under repos, the resolved path.
    EXPECT_EQ(childPaths(), (QStringList{path("repos/wt-one"), path("repos/wt-three"), path("repos/wt-two")}));

    // A listing that names the link is matched to the same child.
    FakeGitRunner viaLink([&](const QString &) {
        return QStringList{path("repos/main"), path("repos-link/wt-one"), path("repos/wt-two"),
                           path("repos-link/wt-three")};
    });
    // The runner lives on the stack, so the no-op deleter stops the syncer's shared_ptr from
    // deleting it.
    ProjectWorktreeSyncer syncer(m_store, std::shared_ptr<GitWorktreeRunner>(&viaLink, [](auto *) {}));
    const QList<Project> before = children();
    const int saves = m_saves;
    ASSERT_TRUE(syncer.sync());
    // Paths through the link resolve to the stored children, so nothing changes and nothing is
    // saved.
    EXPECT_EQ(m_saves, saves);
    EXPECT_EQ(children(), before);
    EXPECT_EQ(before.value(0).parentId, main.id);
}

TEST_F(ProjectWorktreeSyncerTest, TwoRegisteredTreesOfOneRepositoryNeverBecomeChildrenAndTheLaterOneAdopts)
{
    test::makeRepository(path("repos/main"));
    test::addWorktree(path("repos/main"), path("repos/wt-one"), QStringLiteral("one"));
    test::addWorktree(path("repos/main"), path("repos/wt-two"), QStringLiteral("two"));
    // A linked worktree and its main tree are both registered as top-level projects, the main tree
    // second.
    const Project first = m_store.addProject(path("repos/wt-one")).value();
    const Project second = m_store.addProject(path("repos/main")).value();

    ASSERT_TRUE(m_syncer.sync());
    // Neither registered tree becomes a child; only wt-two does, under the later-registered main
    // tree.
    ASSERT_EQ(children().size(), 1);
    const Project child = children().first();
    EXPECT_EQ(child.canonicalPath, path("repos/wt-two"));
    EXPECT_EQ(child.parentId, second.id);

    // With the adopting main project gone, the other one lists the same worktree: same child, new parent. The removed
    // main tree itself now turns up as a child of the remaining one.
    ASSERT_TRUE(m_store.removeProject(second.id));
    ASSERT_TRUE(m_syncer.sync());
    const QList<Project> after = children();
    ASSERT_EQ(after.size(), 2);
    // The existing child keeps its id and is reparented rather than recreated.
    EXPECT_EQ(after[0].id, child.id);
    EXPECT_EQ(after[0].parentId, first.id);
    EXPECT_EQ(after[0].updatedAt, child.updatedAt);
    // The removed main tree is now an unregistered linked folder of wt-one, so it comes back as a
    // second child.
    EXPECT_EQ(after[1].canonicalPath, path("repos/main"));
    EXPECT_EQ(after[1].parentId, first.id);
}

TEST_F(ProjectWorktreeSyncerTest, FailingGitGivesNoWorktreesLogsAndDropsOnlyChildren)
{
    const Project main = makeMainWithTwoWorktrees();
    ASSERT_TRUE(m_syncer.sync());
    ASSERT_EQ(children().size(), 2);
    // Saved so the real git can be restored for the checks that follow.
    const QByteArray savedPath = qgetenv("PATH");

    // A "git" on the search path that prints bytes that are not UTF-8.
    const QString bin = mkdir("fake-bin");
    // A shell script named git that prints a worktree line whose path bytes are not valid UTF-8.
    ASSERT_TRUE(test::writeFile(bin + "/git", "#!/bin/sh\nprintf 'worktree /tmp/\\377\\376\\n'\n"));
    // Owner-executable, so a PATH lookup runs it.
    QFile::setPermissions(bin + "/git", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", bin.toUtf8());
    {
        test::LogCapture log;
        // The whole listing is rejected and logged rather than partly used.
        EXPECT_TRUE(GitWorktreeParser::getWorktrees(main.canonicalPath).isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("not UTF-8"))) << log.lines().join('\n').toStdString();
    }

    // No git at all.
    qputenv("PATH", mkdir("empty-bin").toUtf8());
    {
        test::LogCapture log;
        // A failed listing still counts as a successful sync; it yields no worktrees, so the main
        // project's children are dropped.
        ASSERT_TRUE(m_syncer.sync());
        EXPECT_TRUE(log.contains(QStringLiteral("git worktree list failed"))) << log.lines().join('\n').toStdString();
    }
    // Restored before the file checks, which do not need git.
    qputenv("PATH", savedPath);
    EXPECT_TRUE(children().isEmpty());
    EXPECT_EQ(m_fileStore.listProjects(), QList<Project>{main});

    // A folder that is not a repository.
    const QString plain = mkdir("plain");
    test::LogCapture log;
    EXPECT_TRUE(GitWorktreeParser::getWorktrees(plain).isEmpty());
    // The log entry names the folder git was run in.
    EXPECT_TRUE(log.contains(plain));
}

// A git that never answers (a repository on a network mount that hangs): the stop (the application's quit) ends it
// at once, with what it started itself, starts no other, and the synchronisation it cut short drops none of the
// children it could not list.
TEST_F(ProjectWorktreeSyncerTest, AStopEndsAGitThatNeverAnswersAndKeepsTheChildren)
{
    makeMainWithTwoWorktrees();
    // A second main project, so an unstopped sync would start git a second time.
    test::makeRepository(path("repos/other"));
    ASSERT_TRUE(m_store.addProject(path("repos/other")));
    ASSERT_TRUE(m_syncer.sync());
    const QStringList before = childPaths();
    // Only the first repository has linked worktrees.
    ASSERT_EQ(before.size(), 2);
    const int saves = m_saves;

    const test::HangingProgram git(mkdir("hung-bin"), QStringLiteral("git"));
    const QByteArray savedPath = qgetenv("PATH");
    // Put in front of PATH so the hanging program shadows the real git.
    qputenv("PATH", path("hung-bin").toUtf8() + ':' + savedPath);
    std::stop_source quit;
    // No injected runner, so this syncer starts the git found on PATH, and the stop token comes
    // from quit.
    ProjectWorktreeSyncer syncer(m_store, nullptr, quit.get_token());
    auto syncing = std::async(std::launch::async, [&] { return syncer.sync(); });
    const QDeadlineTimer started(20000);
    // Waits up to 20 seconds for the hanging git to start, so the stop arrives while sync waits on
    // it.
    while (git.startedPids().isEmpty() && !started.hasExpired()) {
        QThread::msleep(10);
    }
    quit.request_stop();
    // Records whether sync returned within 10 seconds of the stop.
    const bool ended = syncing.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // If it did not, the test kills the processes itself so the future can finish and the test
    // does not hang.
    while (syncing.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        for (const qint64 pid : git.startedPids()) {
            ::kill(pid_t(pid), SIGKILL); // a wait without a stop ends only so
        }
    }
    EXPECT_TRUE(ended) << "the synchronisation still waits for git";
    // The sync that was cut short still reports success.
    EXPECT_TRUE(syncing.get());
    EXPECT_EQ(git.startedPids().size(), 1) << "no git is started after the stop";
    // Checks that neither the hanging git nor anything it started is left running.
    EXPECT_TRUE(git.waitUntilNoneRuns(10000)) << "git, or what it started, still runs";
    qputenv("PATH", savedPath);
    EXPECT_EQ(childPaths(), before);
    // The children of the repository that was never listed are kept unchanged, and nothing is
    // written.
    EXPECT_EQ(m_saves, saves) << "the registry is not written";
}

TEST_F(ProjectWorktreeSyncerTest, MissingMainProjectsAreNotAskedAndLoseTheirChildren)
{
    // A child whose parentId matches no project in the registry.
    Project orphan;
    orphan.id = QUuid::createUuid();
    orphan.displayName = QStringLiteral("wt");
    orphan.canonicalPath = orphan.rootPath = mkdir("wt");
    orphan.createdAt = orphan.updatedAt = m_clock.now();
    orphan.isWorktree = true;
    orphan.parentId = QUuid::createUuid();
    // A top-level project whose folder was never created.
    Project gone = orphan;
    gone.id = QUuid::createUuid();
    gone.canonicalPath = gone.rootPath = path("gone");
    gone.isWorktree = false;
    gone.parentId.reset();

    FakeGitRunner git([](const QString &) { return QStringList(); });
    ProjectWorktreeSyncer syncer(m_store, std::shared_ptr<GitWorktreeRunner>(&git, [](auto *) {}));

    // An empty registry asks git nothing and saves nothing.
    ASSERT_TRUE(syncer.sync());
    EXPECT_EQ(git.calls.load(), 0);
    EXPECT_EQ(m_saves, 0) << "an empty registry saves nothing";

    // Written straight to the file, so this save is not counted.
    ASSERT_TRUE(m_fileStore.saveProjects({gone, orphan}));
    ASSERT_TRUE(syncer.sync());
    // The main project whose folder is missing is not listed.
    EXPECT_EQ(git.calls.load(), 0);
    EXPECT_EQ(m_saves, 1);
    // The orphan is dropped in one save; the missing main project itself stays.
    EXPECT_EQ(m_fileStore.listProjects(), QList<Project>{gone});
}

TEST_F(ProjectWorktreeSyncerTest, ListedFoldersThatAreMissingOrBlockedAreNotAdded)
{
    const Project main = m_store.addProject(mkdir("main")).value();
    // A folder on a path the syncer refuses to add.
    const QString blocked = mkdir(".claude/worktree");
    const QString existing = mkdir("wt-existing");
    // The main tree, a folder that does not exist, the refused folder and one real folder.
    QStringList listing = {main.canonicalPath, path("wt-missing"), blocked, existing};
    FakeGitRunner git([&](const QString &) { return listing; });
    ProjectWorktreeSyncer syncer(m_store, std::shared_ptr<GitWorktreeRunner>(&git, [](auto *) {}));

    ASSERT_TRUE(syncer.sync());
    EXPECT_EQ(childPaths(), QStringList{existing});

    // An existing child whose folder disappeared stays while it is listed.
    QDir(existing).removeRecursively();
    const int saves = m_saves;
    ASSERT_TRUE(syncer.sync());
    // Still listed, so the child is kept even though its folder is gone, and nothing is saved.
    EXPECT_EQ(m_saves, saves);
    EXPECT_EQ(childPaths(), QStringList{existing});
}

TEST_F(ProjectWorktreeSyncerTest, ACallWhileAnotherWaitsForGitReturnsAtOnce)
{
    const Project main = m_store.addProject(mkdir("main")).value();
    const QString worktree = mkdir("wt");
    std::atomic<bool> inGit = false;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Marks that it has been entered and then blocks until the test releases it, holding the first
    // sync inside git.
    FakeGitRunner git([&](const QString &) {
        inGit = true;
        released.wait();
        return QStringList{main.canonicalPath, worktree};
    });
    ProjectWorktreeSyncer syncer(m_store, std::shared_ptr<GitWorktreeRunner>(&git, [](auto *) {}));

    std::thread first([&] { EXPECT_TRUE(syncer.sync()); });
    // Waits up to 10 seconds for the first thread to reach git.
    ASSERT_TRUE(waitFor(inGit, 10000));
    EXPECT_TRUE(syncer.isSyncing());
    // The second call returns true at once without starting git, so the call count stays at 1.
    EXPECT_TRUE(syncer.sync());
    EXPECT_EQ(git.calls.load(), 1);
    // The blocked sync has not saved yet.
    EXPECT_TRUE(children().isEmpty());

    release.set_value();
    first.join();
    EXPECT_FALSE(syncer.isSyncing());
    EXPECT_EQ(childPaths(), QStringList{worktree});
    ASSERT_TRUE(syncer.sync());
    // A second call reaches git, so the busy state was cleared when the first run ended.
    EXPECT_EQ(git.calls.load(), 2) << "the flag is reset after a run";
}

TEST_F(ProjectWorktreeSyncerTest, UserChangesSavedDuringASynchronisationAreKept)
{
    const Project main = m_store.addProject(mkdir("main")).value();
    const QString worktree = mkdir("wt");

    // Renamed while git runs: the synchronisation re-reads the registry afterwards.
    FakeGitRunner renaming([&](const QString &) {
        // Saved through m_store while sync waits on git.
        EXPECT_TRUE(m_store.renameProject(main.id, QStringLiteral("during git")));
        return QStringList{main.canonicalPath, worktree};
    });
    ProjectWorktreeSyncer syncer(m_store, std::shared_ptr<GitWorktreeRunner>(&renaming, [](auto *) {}));
    ASSERT_TRUE(syncer.sync());
    // The rename survives the sync's save because the registry is read again after git returns.
    EXPECT_EQ(m_fileStore.listProjects().first().displayName, QStringLiteral("during git"));
    EXPECT_EQ(children().size(), 1);

    // Pinned while the synchronisation is saving: the pin waits for the save and then applies to the saved list.
    QList<Project> stored = {main};
    std::atomic<bool> syncSaving = false;
    std::atomic<bool> pinLoaded = false;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // An in-memory store: load flags pinLoaded only once the sync has started saving, and save
    // blocks that first save.
    ProjectRegistryStore store(
        [&] {
            if (syncSaving) {
                pinLoaded = true;
            }
            return stored;
        },
        [&](const QList<Project> &projects) -> std::expected<void, ProjectRegistryError> {
            // The sync's save is the only two-entry save made while syncSaving is false; the pin's
            // later save passes straight through.
            if (projects.size() == 2 && !syncSaving) {
                syncSaving = true;
                released.wait();
            }
            stored = projects;
            return {};
        },
        m_clock);
    FakeGitRunner git([&](const QString &) { return QStringList{main.canonicalPath, worktree}; });
    ProjectWorktreeSyncer blockingSyncer(store, std::shared_ptr<GitWorktreeRunner>(&git, [](auto *) {}));

    std::thread syncThread([&] { EXPECT_TRUE(blockingSyncer.sync()); });
    ASSERT_TRUE(waitFor(syncSaving, 10000));
    std::thread pinThread([&] { EXPECT_TRUE(store.togglePin(main.id)); });
    // Within 200 ms the pin must not even load, because the store serialises load, change and save
    // around the blocked save.
    EXPECT_FALSE(waitFor(pinLoaded, 200)) << "the pin must wait for the synchronisation's save";
    release.set_value();
    syncThread.join();
    pinThread.join();

    ASSERT_EQ(stored.size(), 2);
    // The pin applies to the list the sync saved, which already holds the child.
    EXPECT_TRUE(stored[0].pinned());
    EXPECT_TRUE(stored[1].isWorktree);
}

TEST_F(ProjectWorktreeSyncerTest, AFailedSaveIsPassedOnAndTheNextSynchronisationTriesAgain)
{
    const Project main = m_store.addProject(mkdir("main")).value();
    const QString worktree = mkdir("wt");
    bool failSaves = true;
    // A store whose saves fail while failSaves is true and pass through to the file otherwise.
    ProjectRegistryStore store([this] { return m_fileStore.listProjects(); },
                               [&](const QList<Project> &projects) -> std::expected<void, ProjectRegistryError> {
                                   if (failSaves) {
                                       return std::unexpected(ProjectRegistryError::saveFailed);
                                   }
                                   return m_fileStore.saveProjects(projects);
                               },
                               m_clock);
    FakeGitRunner git([&](const QString &) { return QStringList{main.canonicalPath, worktree}; });
    ProjectWorktreeSyncer syncer(store, std::shared_ptr<GitWorktreeRunner>(&git, [](auto *) {}));

    EXPECT_EQ(test::errorOf(syncer.sync()), ProjectRegistryError::saveFailed);
    // The busy state is cleared on failure too, so the next call runs.
    EXPECT_FALSE(syncer.isSyncing());
    // Nothing reached the file.
    EXPECT_EQ(m_fileStore.listProjects(), QList<Project>{main});

    failSaves = false;
    ASSERT_TRUE(syncer.sync());
    // The retry asks git again; nothing is kept from the failed run.
    EXPECT_EQ(git.calls.load(), 2);
    EXPECT_EQ(childPaths(), QStringList{worktree});
}

TEST(GitWorktreeParser, ParseTakesTheRestOfEveryWorktreeLine)
{
    const QString listing = QStringLiteral("worktree /r/main\nHEAD 0123\nbranch refs/heads/main\n\n"
                                           "worktree /r/with space \r\nHEAD 4567\ndetached\n\r\n"
                                           "worktree\nworktree \nWorktree /x\n worktree /y\nworktree /r/last");
    // Only lines that start with the exact keyword and a space count, and each keeps the rest
    // verbatim: trailing spaces stay, a trailing carriage return goes, and the bare keyword lines
    // give a single empty entry. A capitalised keyword or a leading space is skipped, and a last
    // line with no newline is kept.
    EXPECT_EQ(GitWorktreeParser::parse(listing), (QStringList{"/r/main", "/r/with space ", "", "/r/last"}));
    EXPECT_TRUE(GitWorktreeParser::parse(QString()).isEmpty());
}
