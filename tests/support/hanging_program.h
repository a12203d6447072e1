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

// A program that never answers, as a git does on a network mount that hangs: each run notes its pid and stops itself
// (SIGSTOP), so a test acts while it certainly runs, however loaded the machine. Put its folder first in PATH.
class HangingProgram {
public:
    HangingProgram(const QString &folder, const QString &name)
        : m_path(folder + u'/' + name), m_pidFile(folder + u'/' + name + QStringLiteral(".pids"))
    {
        EXPECT_TRUE(writeFile(m_path, "#!/bin/sh\necho $$ >> '" + QFile::encodeName(m_pidFile) + "'\nkill -STOP $$\n"));
        EXPECT_TRUE(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // Ends the runs a failed test left hanging.
    ~HangingProgram()
    {
        for (const qint64 pid : startedPids()) {
            if (processIsRunning(pid)) {
                ::kill(pid_t(pid), SIGKILL);
            }
        }
    }
    HangingProgram(const HangingProgram &) = delete;
    HangingProgram &operator=(const HangingProgram &) = delete;

    // The runs started so far, in order.
    QList<qint64> startedPids() const
    {
        QList<qint64> pids;
        QFile file(m_pidFile);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (const qint64 pid = line.trimmed().toLongLong(); pid > 0) {
                    pids.append(pid);
                }
            }
        }
        return pids;
    }

    // Waits up to ms for every run started so far to end; true when none runs.
    bool waitUntilNoneRuns(int ms) const
    {
        const QDeadlineTimer deadline(ms);
        const auto anyRuns = [this] {
            const QList<qint64> pids = startedPids();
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
};

} // namespace mivolk::test
