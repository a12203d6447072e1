#pragma once

#include "base/scheduler.h"
#include "platform/front_application_tracker.h"

#include <chrono>
#include <functional>

namespace mivolk {

// Waits for an application to come to the front. Exactly one callback runs: onActive at once when the
// application is already in front, or as soon as it is; onTimeout when it is not in front within the time-out.
// The window manager gives no event for "this application became active" that is cheaper than asking, so the
// wait asks every few milliseconds.
class FocusWaiter {
public:
    static constexpr std::chrono::milliseconds kPollInterval{20};

    FocusWaiter(FrontApplicationTracker &tracker, Scheduler &scheduler);

    void waitUntilActive(const RunningApplication &application, std::chrono::milliseconds timeout,
                         std::function<void()> onActive, std::function<void()> onTimeout);

    static bool isSameApplication(const RunningApplication &front, const RunningApplication &application);

private:
    FrontApplicationTracker &m_tracker;
    Scheduler &m_scheduler;
};

} // namespace mivolk
