#include "base/child_process.h"

#include <QtCore/QProcess>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace mivolk::ChildProcess {

namespace {

// How often a wait for the child looks whether a stop was requested.
constexpr int kStopCheckMs = 50;

} // namespace

bool start(QProcess &process, const std::stop_token &stop, const std::function<void()> &childSetup, Errors errors)
{
    if (stop.stop_requested()) {
        return false;
    }
    process.setStandardInputFile(QProcess::nullDevice());
    if (errors == Errors::discarded) {
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, childSetup] {
        ::setsid();
        // The kernel ends the child when the thread that started it ends, and that thread waits until the child has
        // ended. Mivolk ended before this took hold is no longer the parent, and the child does not run.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        if (childSetup) {
            childSetup();
        }
    });
    process.start();
    return process.waitForStarted(-1);
}

void end(QProcess &process)
{
    // Not yet reaped while it is running (it is reaped only in a wait on it), so its pid still names its group.
    if (const qint64 pid = process.processId(); pid > 0 && process.state() != QProcess::NotRunning) {
        ::kill(-pid_t(pid), SIGKILL);
    }
    process.kill();
    process.waitForFinished(-1);
}

bool endOnStop(QProcess &process, const std::stop_token &stop)
{
    if (!stop.stop_requested()) {
        return false;
    }
    end(process);
    return true;
}

bool waitToEnd(QProcess &process, const std::stop_token &stop, const std::function<void()> &whileWaiting)
{
    while (process.state() != QProcess::NotRunning) {
        if (endOnStop(process, stop)) {
            return false;
        }
        process.waitForFinished(kStopCheckMs);
        if (whileWaiting) {
            whileWaiting();
        }
    }
    if (whileWaiting) {
        whileWaiting();
    }
    return true;
}

} // namespace mivolk::ChildProcess
