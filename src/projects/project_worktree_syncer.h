#pragma once

#include "projects/project.h"

#include <atomic>
#include <expected>
#include <memory>
#include <stop_token>

namespace mivolk {

class GitWorktreeRunner;
class ProjectRegistryStore;

// Registers the git worktrees of every valid main project as its child projects, re-parents children another main
// project now lists, and drops children no main project lists any more. Blocking (one git run per main project):
// call sync() off the GUI thread. Safe to call from several threads: a call made while another runs returns at once.
// A stop request (the application's quit) ends the git runs, and a synchronisation it cut short changes nothing.
class ProjectWorktreeSyncer {
public:
    // Without git, the real one, ended by stop.
    explicit ProjectWorktreeSyncer(ProjectRegistryStore &store, std::shared_ptr<GitWorktreeRunner> git = nullptr,
                                   std::stop_token stop = {});

    // Saves only when something changed; fails only when that save fails.
    std::expected<void, ProjectRegistryError> sync();
    bool isSyncing() const { return m_isSyncing.load(); }

private:
    ProjectRegistryStore &m_store;
    std::shared_ptr<GitWorktreeRunner> m_git;
    std::stop_token m_stop;
    std::atomic<bool> m_isSyncing = false;
};

} // namespace mivolk
