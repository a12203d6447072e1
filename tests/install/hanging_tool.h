#pragma once

#include "support/hanging_program.h"
#include "support/temp_home.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <chrono>
#include <csignal>
#include <future>
#include <optional>
#include <stop_token>

namespace mivolk::test {

// A stand-in for the unzip tool that starts a child of its own waiting in the background, writes its pid to a file
// and stops itself (SIGSTOP) in one of the extractor's runs, told apart by their first argument: the listing one
// ("-Z"), the counting one ("-p") or the extracting one ("-q"), before it would run the real tool; the other runs are
// the real tool. So a test acts while the tool is certainly running, however loaded the machine.
class HangingTool {
public:
    enum class Run { listing, counting, extracting };

    HangingTool(const QString &folder, Run run)
        : m_path(folder + QStringLiteral("/hanging-unzip")), m_pidFile(folder + QStringLiteral("/hanging-unzip.pid")),
          m_childPidFile(folder + QStringLiteral("/hanging-unzip.child"))
    {
        const QByteArray first = run == Run::listing ? "-Z" : run == Run::counting ? "-p" : "-q";
        EXPECT_TRUE(writeFile(m_path, "#!/bin/sh\nif [ \"$1\" = " + first + " ]; then\n" +
                                          startGrandchild(m_childPidFile) + "  echo $$ > '" +
                                          QFile::encodeName(m_pidFile) + ".new'\n  mv '" +
                                          QFile::encodeName(m_pidFile) + ".new' '" + QFile::encodeName(m_pidFile) +
                                          "'\n  kill -STOP $$\nfi\nexec /usr/bin/unzip \"$@\"\n"));
        EXPECT_TRUE(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // Ends what a failed test left hanging.
    ~HangingTool()
    {
        for (const qint64 pid : {startedPid(), childPid()}) {
            if (pid > 0 && isRunning(pid)) {
                ::kill(pid_t(pid), SIGKILL);
            }
        }
    }

    const QString &path() const { return m_path; }

    // The tool's pid once it has started, waiting for it up to the deadline; 0 when it did not start.
    qint64 waitForStart(int ms = 60'000) const
    {
        const QDeadlineTimer deadline(ms);
        while (startedPid() == 0 && !deadline.hasExpired()) {
            QThread::msleep(10);
        }
        return startedPid();
    }

    // Runs work on a thread of its own and, once the tool has started, requests stop. The work's result when it then
    // ended within ms; none when the tool never started or the work went on waiting (the tool is then ended, so that
    // the work can end).
    template <typename Work>
    auto stopOnceStarted(std::stop_source &stop, Work work, int ms = 10'000) const -> std::optional<decltype(work())>
    {
        auto pending = std::async(std::launch::async, std::move(work));
        const qint64 pid = waitForStart();
        stop.request_stop();
        if (pending.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready) {
            if (pid > 0) {
                ::kill(pid_t(pid), SIGKILL);
            }
            return std::nullopt;
        }
        return pid > 0 ? std::optional(pending.get()) : std::nullopt;
    }

    // True while the process is there and not a zombie that only waits to be reaped.
    static bool isRunning(qint64 pid) { return processIsRunning(pid); }

    // Waits up to ms for the process to end; true when it has.
    static bool waitUntilEnded(qint64 pid, int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (isRunning(pid) && !deadline.hasExpired()) {
            QThread::msleep(10);
        }
        return !isRunning(pid);
    }

    // The pid the tool wrote; 0 before it started.
    qint64 startedPid() const
    {
        QFile file(m_pidFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }

    // The pid of the child the tool started, noted before the tool's own; 0 before it started.
    qint64 childPid() const
    {
        const QList<qint64> pids = notedPids(m_childPidFile);
        return pids.isEmpty() ? 0 : pids.last();
    }

private:
    QString m_path;
    QString m_pidFile;
    QString m_childPidFile;
};

// Archives the real tool fails on, made from `whole`, whose first entry is stored and holds "checked data": that
// entry's local header lost, so the tool cannot find it (status 2); its data changed under its checksum (2); its
// compression method, in both headers, one the tool does not know (81).
struct ArchivesTheToolFailsOn {
    QByteArray lostEntry;
    QByteArray badChecksum;
    QByteArray unknownMethod;

    explicit ArchivesTheToolFailsOn(const QByteArray &whole)
        : lostEntry(whole), badChecksum(whole), unknownMethod(whole)
    {
        lostEntry.replace(0, 4, "XXXX");
        badChecksum.replace("checked data", "checked date");
        unknownMethod[8] = 99;
        unknownMethod[unknownMethod.indexOf("PK\x01\x02") + 10] = 99;
    }
};

// A stand-in for an unzip that cannot list archives, as BusyBox's, which has no "-Z": it refuses that option as
// BusyBox's does, saying so on its error output only, and is the real tool otherwise. Its path, in `folder`.
inline QString listlessUnzip(const QString &folder)
{
    const QString path = folder + QStringLiteral("/unzip");
    EXPECT_TRUE(writeFile(path,
                          "#!/bin/sh\nfor a; do\n  case \"$a\" in -Z*) echo \"unzip: invalid option -- 'Z'\" >&2\n"
                          "    echo 'Usage: unzip [-lnojpq] FILE[.zip] [FILE]... [-x FILE]... [-d DIR]' >&2\n"
                          "    exit 1;;\n  esac\ndone\nexec /usr/bin/unzip \"$@\"\n"));
    EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    return path;
}

} // namespace mivolk::test
