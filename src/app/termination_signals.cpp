#include "app/termination_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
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
    // The interrupted code may be about to read errno: a failed write here must not change it. The write end does not
    // block, so a pipe the watcher has not emptied (it already holds a signal to act on) cannot hang the handler.
    const int interrupted = errno;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &kSignalled, 1);
    errno = interrupted;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : m_onSignal(std::move(onSignal))
{
    if (g_signalPipe[0] < 0) {
        if (::pipe2(g_signalPipe, O_CLOEXEC) != 0) {
            g_signalPipe[0] = g_signalPipe[1] = -1;
            return;
        }
        ::fcntl(g_signalPipe[1], F_SETFL, ::fcntl(g_signalPipe[1], F_GETFL) | O_NONBLOCK);
    }
    m_watcher = std::thread([this] {
        for (;;) {
            char bytes[64];
            const auto got = ::read(g_signalPipe[0], bytes, sizeof bytes);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                m_watching = false;
                return;
            }
            // Signals that came together are acted on once.
            bool signalled = false;
            for (ssize_t i = 0; i < got; ++i) {
                if (bytes[i] == kStopWatching) {
                    m_watching = false;
                    return;
                }
                signalled = true;
            }
            if (signalled) {
                m_onSignal();
            }
        }
    });
    setHandler(onTerminationSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_watcher.joinable()) {
        return;
    }
    // From here on a signal ends the process as it would have before.
    setHandler(SIG_DFL);
    // The watcher empties the pipe, so room for the last byte comes while it watches.
    while (m_watching && ::write(g_signalPipe[1], &kStopWatching, 1) != 1) {
        if (errno == EAGAIN) {
            pollfd writable{g_signalPipe[1], POLLOUT, 0};
            ::poll(&writable, 1, 100);
        } else if (errno != EINTR) {
            break;
        }
    }
    m_watcher.join();
}

} // namespace mivolk
