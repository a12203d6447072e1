#pragma once

#include <functional>
#include <thread>

namespace mivolk {

// SIGTERM and SIGINT, taken on a thread of their own: the desktop may ask the application to quit while its GUI
// thread waits (on a Secret Service that does not answer, say), and only another thread can end that wait. One
// instance at a time.
class TerminationSignals {
public:
    // Calls onSignal on the watching thread at each signal, from now until destruction.
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

private:
    std::function<void()> m_onSignal;
    std::thread m_watcher;
};

} // namespace mivolk
