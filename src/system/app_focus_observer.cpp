#include "system/app_focus_observer.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace mivolk {

namespace {

class EmptyToken final : public FocusObservationToken {
public:
    void cancel() override {}
};

// One observer registered with the tracker.
class TrackerObservationToken final : public FocusObservationToken {
public:
    TrackerObservationToken(FrontApplicationTracker &tracker, FrontApplicationTracker::ObserverId id)
        : m_tracker(tracker), m_id(id)
    {
    }
    ~TrackerObservationToken() override { cancel(); }
    void cancel() override
    {
        if (m_id != 0) {
            m_tracker.removeActivationObserver(std::exchange(m_id, 0));
        }
    }

private:
    FrontApplicationTracker &m_tracker;
    FrontApplicationTracker::ObserverId m_id;
};

// The states of the front application (none: no window is active) the adapters observe.
bool ownsFront(const RunningApplication &application, const std::optional<RunningApplication> &front)
{
    return front && isSameApplication(*front, application);
}

bool isOtherThan(std::uint32_t window, const std::optional<RunningApplication> &front)
{
    return !front || front->windowId != window;
}

using FrontState = std::function<bool(const std::optional<RunningApplication> &front)>;

// Reports every later change of the state. The tracker reports every change of the active window; only changes of
// the state count.
std::shared_ptr<FocusObservationToken> observeFrontState(FrontApplicationTracker &tracker, FrontState state,
                                                         std::function<void(bool)> handler)
{
    auto last = std::make_shared<bool>(state(tracker.frontApplication()));
    const FrontApplicationTracker::ObserverId id = tracker.addActivationObserver(
        [state, last, handler = std::move(handler)](const std::optional<RunningApplication> &front) {
            const bool now = state(front);
            if (now != *last) {
                *last = now;
                handler(now);
            }
        });
    return std::make_shared<TrackerObservationToken>(tracker, id);
}

// Completes a wait exactly once: the test and the set happen under one hold of the lock, so that an activation
// that coincides with the time-out still gives one callback. Cancelling completes it without a callback.
class CompletionState {
public:
    bool complete()
    {
        std::lock_guard lock(m_lock);
        return !std::exchange(m_isCompleted, true);
    }
    bool isCompleted() const
    {
        std::lock_guard lock(m_lock);
        return m_isCompleted;
    }

private:
    mutable std::mutex m_lock;
    bool m_isCompleted = false;
};

} // namespace

// One wait that has not ended: its observation and its time-out. The time-out task holds it until it runs.
struct AppFocusObserver::Wait {
    std::shared_ptr<CompletionState> state;
    std::shared_ptr<FocusObservationToken> observation;
    Scheduler &scheduler;
    Scheduler::TaskId timeoutTask = 0;

    void cancel()
    {
        state->complete();
        observation->cancel();
        scheduler.cancel(timeoutTask);
    }
};

namespace {

class TaskToken final : public FocusObservationToken {
public:
    explicit TaskToken(std::shared_ptr<AppFocusObserver::Wait> wait) : m_wait(std::move(wait)) {}
    void cancel() override { m_wait->cancel(); }

private:
    std::shared_ptr<AppFocusObserver::Wait> m_wait;
};

} // namespace

RunningApplicationAdapter::RunningApplicationAdapter(FrontApplicationTracker &tracker, RunningApplication application)
    : m_tracker(tracker), m_application(std::move(application))
{
}

bool RunningApplicationAdapter::isActive() const
{
    return ownsFront(m_application, m_tracker.frontApplication());
}

std::shared_ptr<FocusObservationToken> RunningApplicationAdapter::observeIsActive(std::function<void(bool)> handler)
{
    if (m_observation) {
        m_observation->cancel();
    }
    m_observation = observeFrontState(
        m_tracker,
        [application = m_application](const std::optional<RunningApplication> &front) {
            return ownsFront(application, front);
        },
        std::move(handler));
    return m_observation;
}

OtherWindowsAdapter::OtherWindowsAdapter(FrontApplicationTracker &tracker, std::uint32_t windowId)
    : m_tracker(tracker), m_windowId(windowId)
{
}

bool OtherWindowsAdapter::isActive() const
{
    return isOtherThan(m_windowId, m_tracker.frontApplication());
}

std::shared_ptr<FocusObservationToken> OtherWindowsAdapter::observeIsActive(std::function<void(bool)> handler)
{
    return observeFrontState(
        m_tracker,
        [window = m_windowId](const std::optional<RunningApplication> &front) { return isOtherThan(window, front); },
        std::move(handler));
}

AppFocusObserver::AppFocusObserver(FrontApplicationTracker &tracker, Scheduler &scheduler)
    : m_tracker(tracker), m_scheduler(scheduler)
{
}

AppFocusObserver::~AppFocusObserver()
{
    // Waits still running end here, while the tracker and the scheduler they use are still there.
    for (const std::weak_ptr<Wait> &known : m_waits) {
        if (const std::shared_ptr<Wait> wait = known.lock()) {
            wait->cancel();
        }
    }
}

std::shared_ptr<FocusObservationToken> AppFocusObserver::waitUntilActive(FocusObservableApp &app,
                                                                         std::chrono::milliseconds timeout,
                                                                         std::function<void()> onActive,
                                                                         std::function<void()> onTimeout)
{
    auto state = std::make_shared<CompletionState>();
    auto activeCallback = std::make_shared<std::function<void()>>(std::move(onActive));

    // Watch first, then look: an activation that lands between the two is seen by one or the other.
    std::shared_ptr<FocusObservationToken> observation = app.observeIsActive([state, activeCallback](bool active) {
        if (active && state->complete() && *activeCallback) {
            (*activeCallback)();
        }
    });
    if (app.isActive()) {
        if (state->complete()) {
            observation->cancel();
            if (*activeCallback) {
                (*activeCallback)();
            }
        }
        return std::make_shared<EmptyToken>();
    }

    auto wait = std::make_shared<Wait>(Wait{state, observation, m_scheduler});
    wait->timeoutTask = m_scheduler.schedule(std::max(timeout, std::chrono::milliseconds::zero()),
                                             [wait, onTimeout = std::move(onTimeout)] {
                                                 // Once the wait is over nothing needs the reports any more.
                                                 wait->observation->cancel();
                                                 if (wait->state->complete() && onTimeout) {
                                                     onTimeout();
                                                 }
                                             });
    std::erase_if(m_waits, [](const std::weak_ptr<Wait> &known) { return known.expired(); });
    m_waits.push_back(wait);
    return std::make_shared<TaskToken>(wait);
}

std::shared_ptr<FocusObservationToken> AppFocusObserver::waitUntilActive(const RunningApplication &application,
                                                                         std::chrono::milliseconds timeout,
                                                                         std::function<void()> onActive,
                                                                         std::function<void()> onTimeout)
{
    RunningApplicationAdapter adapter(m_tracker, application);
    return waitUntilActive(adapter, timeout, std::move(onActive), std::move(onTimeout));
}

} // namespace mivolk
