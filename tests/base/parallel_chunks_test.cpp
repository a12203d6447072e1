#include "base/parallel_chunks.h"

#include "support/event_loop.h"
#include "support/small_pool.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace mivolk {
namespace {

// Counts how often each item of [0, count) was visited, splitting it in chunks of chunkSize; each visited item of
// the outer split is split once more, as a provider's chunk that scans a folder in chunks of its own.
std::vector<int> visits(qsizetype count, qsizetype chunkSize)
{
    std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count));
    forEachChunk(count, chunkSize, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            std::atomic<int> inner = 0;
            forEachChunk(4, 1, [&](qsizetype b, qsizetype e) { inner += int(e - b); });
            seen[static_cast<std::size_t>(i)] += inner == 4 ? 1 : 100;
        }
    });
    return {seen.begin(), seen.end()};
}

// Every item is visited once, whatever the split, and called from a task of a pool as small as one thread (a task
// waiting for chunks that only the pool could run would wait for good).
TEST(ParallelChunksTest, EveryItemOnceWhateverTheSplitAndFromAFullPool)
{
    const test::SmallGlobalPool oneCore(1);
    const struct {
        qsizetype count;
        qsizetype chunkSize;
    } splits[] = {{0, 4}, {1, 4}, {4, 4}, {5, 4}, {1000, 7}, {9, 1}, {3, 0}};
    for (const auto &split : splits) {
        SCOPED_TRACE(testing::Message() << split.count << " by " << split.chunkSize);
        const std::vector<int> once(static_cast<std::size_t>(split.count), 1);
        EXPECT_EQ(visits(split.count, split.chunkSize), once);
        QFuture<std::vector<int>> onPool = QtConcurrent::run([&] { return visits(split.count, split.chunkSize); });
        const bool ended = test::runEventsUntil([&] { return onPool.isFinished(); }, 20'000);
        if (!ended) {
            QThreadPool::globalInstance()->setMaxThreadCount(8); // lets the stuck wait end
        }
        ASSERT_TRUE(ended) << "a task on the full pool waits for the pool";
        EXPECT_EQ(onPool.result(), once);
    }
}

} // namespace
} // namespace mivolk
