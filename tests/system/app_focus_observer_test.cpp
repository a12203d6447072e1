/*
 * Tests AppFocusObserver::waitUntilActive, which calls exactly one of two callbacks: onActive when
 * the target becomes active, or onTimeout when the delay runs out. Time is driven by a
 * ManualScheduler. Activity comes from two sources: a ScriptedApp that the test switches by hand,
 * or RunningApplication targets whose state follows FakeFrontApplicationTracker. Each test also
 * checks that nothing is left behind once a wait ends: no pending timer, no registered handler and
 * no tracker observer. Destroying the observer ends any waits still running.
 */
#include "support/fake_front_application_tracker.h"
#include "support/manual_scheduler.h"
#include "system/app_focus_observer.h"

#include <gtest/gtest.h>

#include <map>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

// Builds a RunningApplication from a window id and a process id; the tests treat two values with
// the same process id and different windows as the same application.
RunningApplication app(std::uint32_t window, qint64 pid)
{
    return RunningApplication{window, pid, QStringLiteral("App"), QStringLiteral("app")};
}

// An application whose activity the test reports by hand.
class ScriptedApp final : public FocusObservableApp {
public:
    // Reads the state before a possible self-activation, so with activatesWhileAsked the caller
    // gets false back. The report(true) has by then gone only to handlers registered earlier, so a
    // wait sees it only if it was already observing.
    bool isActive() const override
    {
        const bool answer = active;
        if (activatesWhileAsked) {
            // Becomes active just after answering: a wait that only then starts watching misses it.
            const_cast<ScriptedApp *>(this)->report(true);
        }
        return answer;
    }
    // Each registration takes a fresh id from lastId. The returned token erases only that id, so
    // cancelling twice, or after the handler is gone, leaves the map unchanged.
    std::shared_ptr<FocusObservationToken> observeIsActive(std::function<void(bool)> handler) override
    {
        struct Token final : FocusObservationToken {
            ScriptedApp *app;
            int id;
            Token(ScriptedApp *a, int i) : app(a), id(i) {}
            void cancel() override { app->handlers.erase(id); }
        };
        handlers.emplace(++lastId, std::move(handler));
        return std::make_shared<Token>(this, lastId);
    }
    // Stores the state before notifying, so a handler that calls isActive sees the new value. It
    // loops over a copy of the map because a handler may cancel a token and erase from handlers in
    // the middle of the loop.
    void report(bool value)
    {
        active = value;
        const auto current = handlers;
        for (const auto &[id, handler] : current) {
            handler(value);
        }
    }

    bool active = false;
    bool activatesWhileAsked = false;
    // Ordered by id, so handlers run in the order they were registered.
    std::map<int, std::function<void(bool)>> handlers;
    int lastId = 0;
};

// Counts how often each callback ran; a correct wait leaves exactly one of the two at 1, or both
// at 0 if it was cancelled.
struct Outcome {
    int active = 0;
    int timeout = 0;
};

class AppFocusObserverTest : public ::testing::Test {
protected:
    // Wraps waitUntilActive with two counting callbacks and returns the token, which the caller
    // may keep or drop.
    std::shared_ptr<FocusObservationToken> wait(FocusObservableApp &target, std::chrono::milliseconds timeout,
                                                Outcome &outcome)
    {
        return m_observer.waitUntilActive(
            target, timeout, [&outcome] { ++outcome.active; }, [&outcome] { ++outcome.timeout; });
    }

    test::ManualScheduler m_scheduler;
    test::FakeFrontApplicationTracker m_tracker;
    // Declared after the scheduler and tracker it is given, so it is built after them and
    // destroyed before them.
    AppFocusObserver m_observer{m_tracker, m_scheduler};
};

} // namespace

TEST_F(AppFocusObserverTest, AlreadyActiveCallsBackInsideTheCallWithNothingLeftRunning)
{
    ScriptedApp target;
    target.active = true;
    Outcome outcome;
    const auto token = wait(target, 300ms, outcome);
    EXPECT_EQ(outcome.active, 1);
    EXPECT_EQ(m_scheduler.pendingCount(), 0u);
    EXPECT_TRUE(target.handlers.empty());
    // Cancelling a wait that has already finished must neither call anything nor bring back the
    // timer; the 1 s advance would expose a late onTimeout.
    token->cancel();
    m_scheduler.advance(1s);
    EXPECT_EQ(outcome.active, 1);
    EXPECT_EQ(outcome.timeout, 0);
}

TEST_F(AppFocusObserverTest, ExactlyOneCallbackWhicheverComesFirst)
{
    // Active after 0.1 s of 0.3: onActive once; the time-out still wakes at 0.3 s and finds the wait done.
    ScriptedApp later;
    Outcome laterOutcome;
    const auto laterToken = wait(later, 300ms, laterOutcome);
    m_scheduler.advance(100ms);
    // At 100 ms the target turns active. The repeated report(true) checks that a second activation
    // does not call onActive again.
    later.report(false); // a change to inactive is ignored
    EXPECT_EQ(laterOutcome.active, 0);
    later.report(true);
    later.report(true);
    EXPECT_EQ(laterOutcome.active, 1);
    // The timer is not withdrawn on activation; it stays queued until 300 ms.
    EXPECT_EQ(m_scheduler.pendingCount(), 1u);
    m_scheduler.advance(200ms);
    EXPECT_EQ(m_scheduler.pendingCount(), 0u);
    EXPECT_EQ(laterOutcome.timeout, 0);

    // Never active: onTimeout once at 0.3 s; later activations call nothing. The token was dropped at once:
    // that does not end the wait.
    ScriptedApp never;
    Outcome neverOutcome;
    // The returned token is a temporary and is destroyed at once; the wait must keep running
    // regardless.
    wait(never, 300ms, neverOutcome);
    // 299 ms is one short of the time-out, and the next 1 ms reaches exactly 300 ms.
    m_scheduler.advance(299ms);
    EXPECT_EQ(neverOutcome.timeout, 0);
    m_scheduler.advance(1ms);
    EXPECT_EQ(neverOutcome.timeout, 1);
    // When the wait times out it drops its observation, so the later report(true) reaches no
    // handler.
    EXPECT_TRUE(never.handlers.empty());
    never.report(true);
    EXPECT_EQ(neverOutcome.active, 0);
    EXPECT_EQ(neverOutcome.timeout, 1);

    // A time-out of 0: the first run of the scheduler ends the wait.
    ScriptedApp zero;
    Outcome zeroOutcome;
    wait(zero, 0ms, zeroOutcome);
    // Even a zero time-out does not fire inside the call; it waits for the scheduler to run.
    EXPECT_EQ(zeroOutcome.timeout, 0);
    m_scheduler.advance(0ms);
    EXPECT_EQ(zeroOutcome.timeout, 1);
}

TEST_F(AppFocusObserverTest, CancellingBeforeEitherEventPreventsBoth)
{
    ScriptedApp target;
    Outcome outcome;
    const auto token = wait(target, 300ms, outcome);
    // Cancelled before anything happens, so neither the activation nor the 1 s advance past the
    // time-out may call back, and the handler must be gone.
    token->cancel();
    target.report(true);
    m_scheduler.advance(1s);
    EXPECT_EQ(outcome.active, 0);
    EXPECT_EQ(outcome.timeout, 0);
    EXPECT_TRUE(target.handlers.empty());
    token->cancel(); // a second cancel is harmless
}

TEST_F(AppFocusObserverTest, AnActivationWhileTheCurrentStateIsReadIsNotMissed)
{
    ScriptedApp target;
    target.activatesWhileAsked = true;
    Outcome outcome;
    // onActive counts 1 even though isActive answered false. That shows the handler was already
    // registered when the state was read.
    wait(target, 300ms, outcome);
    EXPECT_EQ(outcome.active, 1);
    m_scheduler.advance(1s);
    EXPECT_EQ(outcome.timeout, 0);
}

// Front starts at process 200. Process 300 coming to the front changes nothing; window 11 of
// process 100 counts as the awaited application, so onActive fires once.
TEST_F(AppFocusObserverTest, RunningApplicationsAreActiveWhileTheyOwnTheActiveWindow)
{
    // Another window of the same process counts; the observation reports changes of this application only.
    m_tracker.front = app(20, 200);
    Outcome outcome;
    m_observer.waitUntilActive(
        app(10, 100), 300ms, [&] { ++outcome.active; }, [&] { ++outcome.timeout; });
    m_tracker.setFront(app(30, 300));
    EXPECT_EQ(outcome.active, 0);
    m_tracker.setFront(app(11, 100));
    EXPECT_EQ(outcome.active, 1);
    m_scheduler.advance(1s);
    EXPECT_EQ(outcome.timeout, 0);
    EXPECT_EQ(m_tracker.observerCount(), 0u);

    // Already in front: at once, and nothing stays registered.
    Outcome now;
    m_observer.waitUntilActive(
        app(11, 100), 300ms, [&] { ++now.active; }, [&] { ++now.timeout; });
    EXPECT_EQ(now.active, 1);
    EXPECT_EQ(m_tracker.observerCount(), 0u);
    EXPECT_EQ(m_scheduler.pendingCount(), 0u);

    // An adapter keeps only its latest observation.
    RunningApplicationAdapter adapter(m_tracker, app(10, 100));
    QList<bool> firstReports;
    QList<bool> reports;
    adapter.observeIsActive([&](bool active) { firstReports.append(active); });
    const auto second = adapter.observeIsActive([&](bool active) { reports.append(active); });
    EXPECT_EQ(m_tracker.observerCount(), 1u);
    // The move to process 300 makes it inactive and reports false once; 300 to 300 again is no
    // change for this application and is not reported.
    m_tracker.setFront(app(30, 300));
    m_tracker.setFront(app(31, 300)); // still not this application: no report
    EXPECT_TRUE(firstReports.isEmpty());
    EXPECT_EQ(reports, (QList<bool>{false}));
    second->cancel();
    EXPECT_EQ(m_tracker.observerCount(), 0u);
}

// The wait is left running when the observer goes out of scope. The tracker observer and the
// pending timer must disappear with it, and later events must call neither callback.
TEST(AppFocusObserver, WaitsStillRunningEndWithTheObserver)
{
    test::ManualScheduler scheduler;
    test::FakeFrontApplicationTracker tracker;
    Outcome outcome;
    {
        AppFocusObserver observer(tracker, scheduler);
        observer.waitUntilActive(
            app(10, 100), 300ms, [&] { ++outcome.active; }, [&] { ++outcome.timeout; });
        EXPECT_EQ(tracker.observerCount(), 1u);
        EXPECT_EQ(scheduler.pendingCount(), 1u);
    }
    EXPECT_EQ(tracker.observerCount(), 0u);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    tracker.setFront(app(10, 100));
    scheduler.advance(1s);
    EXPECT_EQ(outcome.active, 0);
    EXPECT_EQ(outcome.timeout, 0);
}
