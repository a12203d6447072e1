#pragma once

#include <QtCore/QtGlobal>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

class QThreadPool;

namespace mivolk {

// Runs work(begin, end) over [0, count) in chunks of chunkSize, in parallel on the pool (the global one when none is
// given) when there is more than one chunk, else on the calling thread. Returns when every chunk is done. The caller
// takes part, with as many threads as the pool has free, up to its size in all; with none free, it runs the chunks
// alone, helped by the pool once a thread frees. So a caller that is itself a pool task never waits for the pool to
// make room: overlapping searches of a long tool list no longer hold each other's threads for good. Each
// chunk should write only its own slots, so that the caller finds the results in their order without merging.
void forEachChunk(qsizetype count, qsizetype chunkSize, const std::function<void(qsizetype begin, qsizetype end)> &work,
                  QThreadPool *pool = nullptr);

// Counts down pieces of work that other threads may end; a waiter wakes once all have ended. The last count wakes
// the waiter after letting go of the lock, so whoever counts down shares the object (a shared_ptr) with the waiter.
class Countdown {
public:
    explicit Countdown(qsizetype count) : m_left(count) {}

    void countDown();
    // True once every piece has ended; false when `bound` passed first. Without a bound it waits as long as it takes.
    bool waitFor(std::optional<std::chrono::milliseconds> bound = std::nullopt);

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    qsizetype m_left;
};

} // namespace mivolk
