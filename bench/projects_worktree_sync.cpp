// Worktree synchronisation of 50 main projects with 5 worktrees each. Git is a fake that answers at once, so the
// figures measure the registry work: reading and writing projects.json, resolving paths, diffing the lists.
#include "base/scheduler.h"
#include "projects/git_worktree_parser.h"
#include "projects/project_registry_store.h"
#include "projects/project_worktree_syncer.h"

#include <QtCore/QDir>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace mivolk;

namespace {

// Times ProjectWorktreeSyncer::sync over 50 main projects whose fake git listing names each
// project and its 5 worktree folders. The fixture creates those folders on disk and the 50 main
// project entries. One benchmark syncs against a projects.json file that already holds all 300
// entries, so nothing needs saving. The other syncs an in-memory store that is reset to the 50
// mains before each round, so every round adds the 250 worktrees again.
constexpr int kMainProjects = 50;
constexpr int kWorktreesEach = 5;

class FakeGitRunner final : public GitWorktreeRunner {
public:
    // Keyed by a main project's canonical path; a folder with no entry gets an empty list from
    // QHash::value.
    QHash<QString, QStringList> listings;
    QStringList getWorktrees(const QString &folder) override { return listings.value(folder); }
};

struct Fixture {
    QTemporaryDir dir;
    SystemClock clock;
    std::shared_ptr<FakeGitRunner> git = std::make_shared<FakeGitRunner>();
    QList<Project> mains;

    Fixture()
    {
        for (int i = 0; i < kMainProjects; ++i) {
            Project project;
            project.id = QUuid::createUuid();
            project.displayName = QStringLiteral("repo-%1").arg(i);
            project.canonicalPath = project.rootPath = dir.path() + "/code/" + project.displayName;
            project.createdAt = project.updatedAt = clock.now();
            QDir().mkpath(project.canonicalPath);
            // The listing starts with the main project's own path, then its 5 worktrees: 6 paths
            // per project.
            QStringList listing{project.canonicalPath};
            for (int w = 0; w < kWorktreesEach; ++w) {
                const QString worktree = project.canonicalPath + QStringLiteral("-wt%1").arg(w);
                QDir().mkpath(worktree);
                listing << worktree;
            }
            git->listings.insert(project.canonicalPath, listing);
            mains << project;
        }
    }
};

// The common case: every launcher activation, nothing changed, nothing saved.
void BM_SyncUnchangedRegistryFile(benchmark::State &state)
{
    Fixture fixture;
    ProjectRegistryStore store(fixture.dir.path() + "/projects.json", fixture.clock);
    if (!store.saveProjects(fixture.mains)) {
        state.SkipWithError("could not write the registry");
        return;
    }
    ProjectWorktreeSyncer syncer(store, fixture.git);
    (void)syncer.sync();
    // 50 mains times (1 + 5) paths each gives the 300 entries the registry must hold.
    if (store.listProjects().size() != kMainProjects * (1 + kWorktreesEach)) {
        state.SkipWithError("the first synchronisation did not add the worktrees");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(syncer.sync());
    }
}

// The first synchronisation: 250 children found, added and saved (list kept in memory).
void BM_SyncAddingEveryWorktree(benchmark::State &state)
{
    Fixture fixture;
    QList<Project> stored;
    // Built from a loader and a saver over the local list, so the sync reads and writes memory
    // instead of projects.json.
    ProjectRegistryStore store([&] { return stored; },
                               [&](const QList<Project> &projects) -> std::expected<void, ProjectRegistryError> {
                                   stored = projects;
                                   return {};
                               },
                               fixture.clock);
    ProjectWorktreeSyncer syncer(store, fixture.git);
    for (auto _ : state) {
        state.PauseTiming();
        // Reset untimed to the 50 mains, so every timed sync finds the 250 worktrees missing and
        // adds them.
        stored = fixture.mains;
        state.ResumeTiming();
        benchmark::DoNotOptimize(syncer.sync());
    }
    // Checked once after the loop: the last sync must have saved all 300 entries.
    if (stored.size() != kMainProjects * (1 + kWorktreesEach)) {
        state.SkipWithError("the synchronisation did not add the worktrees");
    }
}

} // namespace

BENCHMARK(BM_SyncUnchangedRegistryFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncAddingEveryWorktree)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
