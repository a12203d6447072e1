#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <stop_token>
#include <utility>

namespace mivolk {

// Asks git for the worktrees of a repository and reads its porcelain listing.
struct GitWorktreeParser {
    // Runs "/usr/bin/env git -C <folder> worktree list --porcelain" (argument list, standard input closed, standard
    // error dropped, no terminal) and waits for it; a stop request ends git at once (the application's quit), and none
    // is started after it. Any failure - git missing, not a repository, a non-zero exit, output that is not UTF-8, a
    // stop - is logged and gives an empty list. Blocking: call it off the GUI thread.
    static QStringList getWorktrees(const QString &folder, const std::stop_token &stop = {});
    // The paths of the "worktree " lines, in order, untrimmed.
    static QStringList parse(const QString &output);
};

// Where the worktree synchroniser gets its listings; the real one runs git.
class GitWorktreeRunner {
public:
    virtual ~GitWorktreeRunner() = default;
    // The worktree paths git lists for the repository that holds folder, in git's order; empty on any failure.
    virtual QStringList getWorktrees(const QString &folder) = 0;
};

class ProcessGitWorktreeRunner final : public GitWorktreeRunner {
public:
    // stop: the application's quit, which ends git's runs.
    explicit ProcessGitWorktreeRunner(std::stop_token stop = {}) : m_stop(std::move(stop)) {}
    QStringList getWorktrees(const QString &folder) override { return GitWorktreeParser::getWorktrees(folder, m_stop); }

private:
    std::stop_token m_stop;
};

} // namespace mivolk
