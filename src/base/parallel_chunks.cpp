#include "base/parallel_chunks.h"

#include <QtCore/QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace mivolk {

namespace {

// The chunks of one call, shared with the tasks put on the pool for them. A task that starts once every chunk has
// been claimed ends at once: only a claimed chunk touches the work, which lives with the caller.
class Chunks {
public:
    Chunks(qsizetype count, qsizetype chunkSize, const std::function<void(qsizetype, qsizetype)> &work)
        : m_count(count), m_chunkSize(chunkSize), m_work(work), m_done((count + chunkSize - 1) / chunkSize)
    {
    }

    bool allClaimed() const { return m_next >= m_count; }
    Countdown &done() { return m_done; }

    void runUnclaimed()
    {
        for (qsizetype begin = m_next.fetch_add(m_chunkSize); begin < m_count; begin = m_next.fetch_add(m_chunkSize)) {
            m_work(begin, std::min(begin + m_chunkSize, m_count));
            m_done.countDown();
        }
    }

private:
    const qsizetype m_count;
    const qsizetype m_chunkSize;
    std::atomic<qsizetype> m_next = 0;
    const std::function<void(qsizetype, qsizetype)> &m_work;
    Countdown m_done;
};

} // namespace

void Countdown::countDown()
{
    {
        const std::lock_guard lock(m_mutex);
        if (--m_left > 0) {
            return;
        }
    }
    m_ended.notify_all(); // unlocked: the woken waiter does not wait for the lock again
}

bool Countdown::waitFor(std::optional<std::chrono::milliseconds> bound)
{
    std::unique_lock lock(m_mutex);
    const auto allEnded = [this] { return m_left <= 0; };
    if (!bound) {
        m_ended.wait(lock, allEnded);
        return true;
    }
    return m_ended.wait_for(lock, *bound, allEnded);
}

void forEachChunk(qsizetype count, qsizetype chunkSize, const std::function<void(qsizetype begin, qsizetype end)> &work,
                  QThreadPool *pool)
{
    if (count <= 0) {
        return;
    }
    chunkSize = std::max<qsizetype>(1, chunkSize);
    if (count <= chunkSize) {
        work(0, count);
        return;
    }
    pool = pool ? pool : QThreadPool::globalInstance();
    const auto chunks = std::make_shared<Chunks>(count, chunkSize, work);
    // The caller takes part, as one of the threads the machine has for the split.
    const qsizetype helpers =
        std::min<qsizetype>((count + chunkSize - 1) / chunkSize, std::max(1, pool->maxThreadCount())) - 1;
    // One task wakes the others where the pool has threads free, as Qt's own map does, so that the caller wakes one
    // thread only: a woken thread may take the waker's processor.
    const std::function<void()> wakeHelpers = [chunks, pool, helpers] {
        for (qsizetype started = 1; started < helpers && !chunks->allClaimed(); ++started) {
            if (!pool->tryStart([chunks] { chunks->runUnclaimed(); })) {
                break;
            }
        }
        chunks->runUnclaimed();
    };
    // The caller never waits for the pool to make room: with no thread free now (the caller, and others like it, may
    // hold every one), it runs the chunks alone, and the task helps once a thread frees.
    if (helpers > 0) {
        pool->start(wakeHelpers);
    }
    chunks->runUnclaimed();
    chunks->done().waitFor();
}

} // namespace mivolk
