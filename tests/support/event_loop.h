#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>

#include <functional>

namespace mivolk::test {

// Runs the Qt event loop until predicate holds or the deadline passes; answers whether it held. For waiting on
// real events (a child process, a socket, a window being mapped), never for a timer: time-based code takes the
// manual scheduler. The deadline only bounds a failing wait: a loaded machine may take seconds to map a window.
inline bool runEventsUntil(const std::function<bool()> &predicate, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired()) {
            return predicate();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!predicate()) {
            QThread::msleep(1);
        }
    }
    return true;
}

// Delivers whatever is already queued (posted events, queued invocations), without waiting for anything new.
inline void processPendingEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Waits until the global thread pool has finished everything handed to it, then delivers what that work posted back
// (continuations, queued signals). The proof behind "the step ran nothing": had it started work on the pool, the
// outcome of that work has landed by the time this returns.
inline bool runEventsUntilThreadPoolIsIdle(int timeoutMs = 10000)
{
    const bool idle = runEventsUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, timeoutMs);
    processPendingEvents();
    return idle;
}

} // namespace mivolk::test
