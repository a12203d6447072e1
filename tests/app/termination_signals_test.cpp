// SIGTERM and SIGINT are noted by a handler that may interrupt any code at any point: it must neither block nor leave
// errno changed, however many signals come while the watching thread is still busy with the first.
#include "app/termination_signals.h"
#include "support/child_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <future>

using namespace mivolk;

// Run by the test below in a child, which a handler that blocks would hold for good.
TEST(TerminationSignalsTest, DISABLED_ChildRaisesAFloodWhileTheWatcherIsBusy)
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic_int calls = 0;
    {
        const TerminationSignals signals([&] {
            ++calls;
            released.wait();
        });
        // More signals than a pipe holds bytes, while the watcher waits in its first call.
        for (int i = 0; i < 100'000; ++i) {
            errno = EDOM;
            ASSERT_EQ(::raise(i % 2 == 0 ? SIGTERM : SIGINT), 0);
            ASSERT_EQ(errno, EDOM) << "after signal " << i;
        }
        release.set_value();
    }
    EXPECT_GE(calls.load(), 1);
}

TEST(TerminationSignalsTest, AFloodOfSignalsNeverBlocksTheHandlerNorChangesErrno)
{
    EXPECT_TRUE(
        test::runChildTest(QStringLiteral("TerminationSignalsTest.DISABLED_ChildRaisesAFloodWhileTheWatcherIsBusy"),
                           QProcessEnvironment::systemEnvironment()));
}
