#pragma once

#include "support/event_loop.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFuture>
#include <QtCore/QThreadPool>

namespace mivolk::test {

// The global pool cut to `threads`, as on a machine with that many cores, for the object's life. Its work is let
// finish before the width is given back, so that no wait under way widens or narrows the restored pool.
class SmallGlobalPool {
public:
    explicit SmallGlobalPool(int threads) : m_before(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    }
    ~SmallGlobalPool()
    {
        runEventsUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 30'000);
        QThreadPool::globalInstance()->setMaxThreadCount(m_before);
    }
    SmallGlobalPool(const SmallGlobalPool &) = delete;
    SmallGlobalPool &operator=(const SmallGlobalPool &) = delete;

    // True when a task put on the global pool now runs there, as Qt's own work does (it scales images there while
    // painting), within timeoutMs; false while waiting work holds every thread. Events are served meanwhile.
    static bool servesOtherWork(int timeoutMs = 20'000)
    {
        // Polled, not waited for: a wait on the future would run the task on this thread.
        const QFuture<void> other = QtConcurrent::run([] {});
        return runEventsUntil([&other] { return other.isFinished(); }, timeoutMs);
    }

private:
    int m_before;
};

} // namespace mivolk::test
