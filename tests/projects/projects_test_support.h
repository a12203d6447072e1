/*
 * Shared helpers for the project tests: one reads the error out of a std::expected result, one
 * runs the real git with a fixed identity and no system configuration, and two build a repository
 * with one commit and add linked worktrees to it.
 */
#pragma once

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <expected>
#include <optional>

namespace mivolk::test {

// The error of a result, or nothing when it succeeded.
template <typename T, typename E>
std::optional<E> errorOf(const std::expected<T, E> &result)
{
    if (result) {
        return std::nullopt;
    }
    return result.error();
}

// Runs the real git tool for test set-up, with no system configuration and a fixed identity.
inline QString git(const QStringList &arguments, const QString &workingDirectory = QString())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // An empty directory argument means the process's current directory.
    process.setWorkingDirectory(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
    // Standard input comes from the null device, so git cannot stall waiting for input.
    process.setStandardInputFile(QProcess::nullDevice());
    // The identity and default branch are set per call, so commits work and the first branch is
    // named main whatever the user's configuration says.
    QStringList full = {QStringLiteral("-c"), QStringLiteral("user.name=Mivolk Test"),
                        QStringLiteral("-c"), QStringLiteral("user.email=test@example.invalid"),
                        QStringLiteral("-c"), QStringLiteral("init.defaultBranch=main")};
    full << arguments;
    process.start(QStringLiteral("git"), full);
    const bool finished = process.waitForFinished(60000);
    // A failure or a timeout after 60 seconds is a non-fatal expectation that reports stderr; the
    // output is returned either way.
    EXPECT_TRUE(finished && process.exitCode() == 0)
        << "git " << arguments.join(' ').toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A repository with one commit at path (created with its parents).
inline void makeRepository(const QString &path)
{
    QDir().mkpath(path);
    git({QStringLiteral("init"), QStringLiteral("-q"), path});
    // The empty commit gives worktree add a commit to branch from.
    git({QStringLiteral("-C"), path, QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
         QStringLiteral("-m"), QStringLiteral("init")});
}

inline void addWorktree(const QString &repository, const QString &worktreePath, const QString &branch)
{
    // Each worktree gets a new branch, because git lets a branch be checked out in only one
    // worktree.
    git({QStringLiteral("-C"), repository, QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
         QStringLiteral("-b"), branch, worktreePath});
}

} // namespace mivolk::test
