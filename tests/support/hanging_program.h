#pragma once

#include "support/temp_home.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace mivolk::test {

// True while the process is there and not a zombie that only waits to be reaped.
inline bool processIsRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < line.size() && line.at(state) != 'Z' && line.at(state) != 'X';
}

// The shell lines that start a child of the running script's own, which waits in the background as a helper it
// started would (and so stays in its process group), and note its pid in pidFile.
inline QByteArray startGrandchild(const QString &pidFile)
{
    return "sleep 600 </dev/null >/dev/null 2>&1 &\necho $! >> '" + QFile::encodeName(pidFile) + "'\n";
}

// The pids noted in a file, one a line, in order.
inline QList<qint64> notedPids(const QString &file)
{
    QList<qint64> pids;
    QFile noted(file);
    if (noted.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : noted.readAll().split('\n')) {
            if (const qint64 pid = line.trimmed().toLongLong(); pid > 0) {
                pids.append(pid);
            }
        }
    }
    return pids;
}

// A program that never answers, as a git does on a network mount that hangs: each run starts a child of its own that
// waits in the background, notes its pid and stops itself (SIGSTOP), so a test acts while it certainly runs, however
// loaded the machine. Put its folder first in PATH.
class HangingProgram {
public:
    HangingProgram(const QString &folder, const QString &name)
        : m_path(folder + u'/' + name), m_pidFile(folder + u'/' + name + QStringLiteral(".pids")),
          m_childPidFile(folder + u'/' + name + QStringLiteral(".children"))
    {
        EXPECT_TRUE(writeFile(m_path, "#!/bin/sh\n" + startGrandchild(m_childPidFile) + "echo $$ >> '" +
                                          QFile::encodeName(m_pidFile) + "'\nkill -STOP $$\n"));
        EXPECT_TRUE(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // Ends the runs a failed test left hanging, and their children.
    ~HangingProgram()
    {
        for (const qint64 pid : startedPids() + notedPids(m_childPidFile)) {
            if (processIsRunning(pid)) {
                ::kill(pid_t(pid), SIGKILL);
            }
        }
    }
    HangingProgram(const HangingProgram &) = delete;
    HangingProgram &operator=(const HangingProgram &) = delete;

    // The runs started so far, in order.
    QList<qint64> startedPids() const { return notedPids(m_pidFile); }

    // Waits up to ms for every run started so far, and every child a run started, to end; true when none runs.
    bool waitUntilNoneRuns(int ms) const
    {
        const QDeadlineTimer deadline(ms);
        const auto anyRuns = [this] {
            const QList<qint64> pids = startedPids() + notedPids(m_childPidFile);
            return std::any_of(pids.cbegin(), pids.cend(), processIsRunning);
        };
        while (anyRuns() && !deadline.hasExpired()) {
            QThread::msleep(10);
        }
        return !anyRuns();
    }

private:
    QString m_path;
    QString m_pidFile;
    QString m_childPidFile;
};

} // namespace mivolk::test
