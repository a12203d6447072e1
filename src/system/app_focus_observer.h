#pragma once

#include "base/scheduler.h"
#include "platform/front_application_tracker.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mivolk {

// Ends an observation or a wait. Idempotent.
class FocusObservationToken {
public:
    virtual ~FocusObservationToken() = default;
    virtual void cancel() = 0;
};

// Anything that says whether it is the active application and reports later changes of that.
class FocusObservableApp {
public:
    virtual ~FocusObservableApp() = default;
    virtual bool isActive() const = 0;
    // Reports every later change of isActive with its new value (not the current value), until cancelled.
    virtual std::shared_ptr<FocusObservationToken> observeIsActive(std::function<void(bool)> handler) = 0;
};

// A running application as the front-application tracker sees it: active while it owns the active window.
class RunningApplicationAdapter final : public FocusObservableApp {
public:
    RunningApplicationAdapter(FrontApplicationTracker &tracker, RunningApplication application);

    bool isActive() const override;
    // Replaces (and thereby ends) the adapter's earlier observation.
    std::shared_ptr<FocusObservationToken> observeIsActive(std::function<void(bool)> handler) override;

    const RunningApplication &application() const { return m_application; }

private:
    FrontApplicationTracker &m_tracker;
    RunningApplication m_application;
    std::shared_ptr<FocusObservationToken> m_observation;
};

// The desktop but one window: active while the window manager's active window is another one, or none. What one of
// this application's windows waits for before it leaves on a click elsewhere: a window manager that sees its active
// window go gives the keyboard to a window of its own choosing (kwin: the one before it), not to the window clicked.
class OtherWindowsAdapter final : public FocusObservableApp {
public:
    OtherWindowsAdapter(FrontApplicationTracker &tracker, std::uint32_t windowId);

    bool isActive() const override;
    std::shared_ptr<FocusObservationToken> observeIsActive(std::function<void(bool)> handler) override;

private:
    FrontApplicationTracker &m_tracker;
    std::uint32_t m_windowId;
};

// Waits for an application to become active. Exactly one callback runs: onActive as soon as the application is
// active (at once, inside the call, when it already is), or onTimeout when the time-out passes first. The wait
// watches for activations before it looks at the current state, so an activation between the two is never
// missed. The time-out runs on the scheduler's thread (the GUI thread); activation reports come on the tracker's.
class AppFocusObserver {
public:
    struct Wait;

    AppFocusObserver(FrontApplicationTracker &tracker, Scheduler &scheduler);
    // Waits still running end here without a callback.
    ~AppFocusObserver();
    AppFocusObserver(const AppFocusObserver &) = delete;
    AppFocusObserver &operator=(const AppFocusObserver &) = delete;

    // Dropping the returned token leaves the wait running to its end; cancelling it before either callback ran
    // prevents both. The token must not outlive the scheduler.
    std::shared_ptr<FocusObservationToken> waitUntilActive(FocusObservableApp &app, std::chrono::milliseconds timeout,
                                                           std::function<void()> onActive,
                                                           std::function<void()> onTimeout);
    // The form the launcher uses: the application as the tracker describes it.
    std::shared_ptr<FocusObservationToken> waitUntilActive(const RunningApplication &application,
                                                           std::chrono::milliseconds timeout,
                                                           std::function<void()> onActive,
                                                           std::function<void()> onTimeout);

private:
    FrontApplicationTracker &m_tracker;
    Scheduler &m_scheduler;
    std::vector<std::weak_ptr<Wait>> m_waits;
};

} // namespace mivolk
