/*
 * Polls the front-application tracker until a given application is in front or a time budget runs
 * out. Between checks it reschedules itself on the scheduler in steps of at most kPollInterval. A
 * shared Wait holds the target, both callbacks and the remaining time across steps.
 */
#include "launcher/focus_waiter.h"

#include <memory>

namespace mivolk {

FocusWaiter::FocusWaiter(FrontApplicationTracker &tracker, Scheduler &scheduler)
    : m_tracker(tracker), m_scheduler(scheduler)
{
}

bool FocusWaiter::isSameApplication(const RunningApplication &front, const RunningApplication &application)
{
    // A non-zero process id identifies the application by its process; a zero id falls back to
    // comparing window ids.
    if (application.processId != 0) {
        return front.processId == application.processId;
    }
    return front.windowId == application.windowId;
}

void FocusWaiter::waitUntilActive(const RunningApplication &application, std::chrono::milliseconds timeout,
                                  std::function<void()> onActive, std::function<void()> onTimeout)
{
    struct Wait {
        RunningApplication application;
        std::function<void()> onActive;
        std::function<void()> onTimeout;
        std::chrono::milliseconds remaining;
    };
    auto wait = std::make_shared<Wait>(Wait{application, std::move(onActive), std::move(onTimeout), timeout});

    auto poll = std::make_shared<std::function<void()>>();
    // The poll holds itself only weakly; each scheduled step holds it strongly until it has run.
    *poll = [this, wait, weakPoll = std::weak_ptr<std::function<void()>>(poll)]() {
        const std::optional<RunningApplication> front = m_tracker.frontApplication();
        if (front && isSameApplication(*front, wait->application)) {
            if (wait->onActive) {
                wait->onActive();
            }
            return;
        }
        // The front check runs before the time check, so a zero time-out still tests once and runs
        // onActive if the application is already in front.
        if (wait->remaining <= std::chrono::milliseconds::zero()) {
            if (wait->onTimeout) {
                wait->onTimeout();
            }
            return;
        }
        // The last step is shortened so the waiting adds up to the time-out exactly. Example: 50
        // ms gives checks at 0, 20, 40 and 50 ms, with steps of 20, 20 and 10; the check at 0
        // remaining runs onTimeout.
        const auto step = std::min(kPollInterval, wait->remaining);
        wait->remaining -= step;
        if (auto next = weakPoll.lock()) {
            m_scheduler.schedule(step, [next] { (*next)(); });
        }
    };
    (*poll)();
}

} // namespace mivolk
