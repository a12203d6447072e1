#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace mivolk {

// SIGTERM and SIGINT, taken on a thread of their own: the handler only notes the signal, and the watching thread acts
// on it outside the handler, whatever the GUI thread is doing at that moment. One instance at a time.
class TerminationSignals {
public:
    // Calls onSignal on the watching thread at each signal (once for signals that come together), from now until
    // destruction.
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

private:
    std::function<void()> m_onSignal;
    std::atomic_bool m_watching{true};
    std::thread m_watcher;
};

} // namespace mivolk
