#include "app/termination_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace mivolk {

namespace {

// The handler's only safe way out: a byte into a pipe. Opened once and kept open for the life of the process, so a
// signal that comes while the watcher goes never writes into a descriptor reused for something else.
int g_signalPipe[2] = {-1, -1};

constexpr char kSignalled = 1;
constexpr char kStopWatching = 0;

void onTerminationSignal(int)
{
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &kSignalled, 1);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : m_onSignal(std::move(onSignal))
{
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC) != 0) {
        return;
    }
    m_watcher = std::thread([this] {
        for (;;) {
            char byte = kStopWatching;
            const auto got = ::read(g_signalPipe[0], &byte, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got != 1 || byte != kSignalled) {
                return;
            }
            m_onSignal();
        }
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_watcher.joinable()) {
        return;
    }
    // From here on a signal ends the process as it would have before.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &kStopWatching, 1);
    m_watcher.join();
}

} // namespace mivolk
