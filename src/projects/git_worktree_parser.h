#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace mivolk {

// Asks git for the worktrees of a repository and reads its porcelain listing.
struct GitWorktreeParser {
    // Runs "/usr/bin/env git -C <folder> worktree list --porcelain" (argument list, standard input closed, standard
    // error dropped) and waits for it. Any failure - git missing, not a repository, a non-zero exit, output that is
    // not UTF-8 - is logged and gives an empty list. Blocking: call it off the GUI thread.
    static QStringList getWorktrees(const QString &folder);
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
    QStringList getWorktrees(const QString &folder) override { return GitWorktreeParser::getWorktrees(folder); }
};

} // namespace mivolk
