// Time from the paste being asked for (the launcher hides with focus restoration and a paste step) to the first
// key event of the paste key stroke reaching the front window: a Qt text window in a process of its own, which
// reports the steady-clock time of each key press it receives. Covers handing the focus back, the wait for the
// activation, the wait for the clipboard to be readable (the target never asks for its formats, as xterm: the first
// repetition waits the short bound for a window nothing is known of, the others know it does not ask and send at
// once), the key stroke through XTest and its delivery. Needs an X server: run under scripts/with-desktop.sh.
#include "app/app_delegate.h"
#include "app/service_container.h"
#include "desktop_bench.h"
#include "platform/front_application_tracker.h"
#include "platform/pasteboard.h"
#include "system/paste_simulator.h"
#include "system/permission_manager.h"
#include "ui/launcher/launcher_window.h"

#include <QtCore/QProcess>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

using namespace mivolk;

namespace {

using bench::runEventsUntil;

qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The application, a target window and the launcher, made once for every repetition.
struct Desktop {
    bench::StartedApplication started;
    QProcess target;
    std::optional<RunningApplication> targetApp;
    std::string error; // kept here: the benchmark library keeps the text's pointer

    Desktop()
    {
        target.start(QStringLiteral(MIVOLK_PASTE_TARGET_WINDOW),
                     {started.home.filePath(QStringLiteral("received.txt"))});
        FrontApplicationTracker &tracker = started.container->frontApplicationTracker();
        runEventsUntil([&] {
            for (const RunningApplication &app : tracker.runningApplications()) {
                if (app.processId == target.processId()) {
                    targetApp = app;
                }
            }
            return targetApp.has_value();
        });
        if (!targetApp) {
            error = "the target window did not appear";
        }
    }
    ~Desktop()
    {
        target.kill();
        target.waitForFinished(5000);
    }

    // The steady-clock time of the first key press the target reports after since; -1 when none came in time.
    qint64 keyPressAfter(qint64 since)
    {
        qint64 at = -1;
        runEventsUntil(
            [&] {
                while (target.canReadLine()) {
                    const QByteArray line = target.readLine().trimmed();
                    if (line.startsWith("key ")) {
                        const qint64 time = line.mid(4).toLongLong();
                        if (time >= since && at < 0) {
                            at = time;
                        }
                    }
                }
                target.waitForReadyRead(1);
                return at >= 0;
            },
            3000);
        return at;
    }
};

// Made by the first repetition, released before the application object.
std::unique_ptr<Desktop> g_desktop;

void BM_PasteAskedToKeystrokeInFrontWindow(benchmark::State &state)
{
    if (!g_desktop) {
        g_desktop = std::make_unique<Desktop>();
    }
    Desktop &desktop = *g_desktop;
    if (!desktop.error.empty()) {
        state.SkipWithError(desktop.error.c_str());
        return;
    }
    ServiceContainer &container = *desktop.started.container;
    FrontApplicationTracker &tracker = container.frontApplicationTracker();
    LauncherWindow *launcher = desktop.started.delegate->launcherWindow();
    const auto frontIs = [&](qint64 pid) {
        return runEventsUntil([&] {
            const auto front = tracker.frontApplication();
            return front && front->processId == pid;
        });
    };

    for (auto _ : state) {
        state.PauseTiming();
        tracker.activate(*desktop.targetApp);
        if (!frontIs(desktop.target.processId())) {
            state.SkipWithError("the target did not come to the front");
            break;
        }
        container.permissionManager().updateLastActiveApplication();
        launcher->show();
        if (!frontIs(QCoreApplication::applicationPid())) {
            state.SkipWithError("the launcher did not take the focus");
            break;
        }
        container.pasteboard().clearContents();
        container.pasteboard().setString(QStringLiteral("/review-code "), PasteboardType::string);
        state.ResumeTiming();

        const qint64 askedAt = steadyNanoseconds();
        launcher->hide(true, container.pasteStep(std::nullopt));
        const qint64 receivedAt = desktop.keyPressAfter(askedAt);
        if (receivedAt < 0) {
            state.SkipWithError("the key stroke did not reach the target");
            break;
        }
        state.SetIterationTime(static_cast<double>(receivedAt - askedAt) / 1e9);
    }
}

BENCHMARK(BM_PasteAskedToKeystrokeInFrontWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return bench::runDesktopBenchmarks(argc, argv, "launcher_paste_to_front", [] { g_desktop.reset(); });
}
