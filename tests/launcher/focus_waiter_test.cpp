/*
 * Drives FocusWaiter with a fake front-application tracker and a manually advanced scheduler, so
 * time passes only when the test calls advance. One waiter serves three waits in turn, each
 * reading the shared tracker.front that the test rewrites between steps, and each must end in
 * exactly one of its two callbacks.
 */
#include "launcher/focus_waiter.h"
#include "support/fake_front_application_tracker.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

// Only the window id and process id vary between apps here; the two names are the same for every
// app.
RunningApplication app(std::uint32_t window, qint64 pid)
{
    return RunningApplication{window, pid, QStringLiteral("App"), QStringLiteral("app")};
}

struct Outcome {
    int active = 0;
    int timeout = 0;
};

} // namespace

TEST(FocusWaiter, RunsExactlyOneCallback)
{
    test::ManualScheduler scheduler;
    test::FakeFrontApplicationTracker tracker;
    FocusWaiter waiter(tracker, scheduler);

    // Already in front: at once, inside the call.
    tracker.front = app(10, 100);
    Outcome now;
    waiter.waitUntilActive(
        app(10, 100), 300ms, [&] { ++now.active; }, [&] { ++now.timeout; });
    EXPECT_EQ(now.active, 1);
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // Comes to the front after 100 ms: another window of the same process counts.
    tracker.front = app(20, 200);
    Outcome later;
    waiter.waitUntilActive(
        app(10, 100), 300ms, [&] { ++later.active; }, [&] { ++later.timeout; });
    // The front app changes somewhere between 90 and 110 ms, so a check inside that span fires
    // active. The later 1 s shows there is no second call and no late time-out.
    scheduler.advance(90ms);
    EXPECT_EQ(later.active, 0);
    tracker.front = app(11, 100);
    scheduler.advance(20ms);
    EXPECT_EQ(later.active, 1);
    scheduler.advance(1s);
    EXPECT_EQ(later.active, 1);
    EXPECT_EQ(later.timeout, 0);

    // Never: the time-out after 300 ms, once.
    tracker.front.reset();
    Outcome never;
    waiter.waitUntilActive(
        app(10, 100), 300ms, [&] { ++never.active; }, [&] { ++never.timeout; });
    scheduler.advance(299ms);
    EXPECT_EQ(never.timeout, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(never.timeout, 1);
    scheduler.advance(1s);
    EXPECT_EQ(never.timeout, 1);
    EXPECT_EQ(never.active, 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}
