// The settings window as Settings opens it (the tray menu, Ctrl+comma, the launcher's command all call
// AppDelegate::showSettings): built, shown and painted with its General tab.
// - first opening in a running application (targets: under 150 ms), measured in a fresh process per repetition,
//   after start-up has run, as a person meets it;
// - a later opening of the kept window (target: under 30 ms);
// - memory the open window adds to the process (target: under 25 MB resident), in the same fresh processes.
// Needs an X server: run under scripts/with-desktop.sh.
#include "desktop_bench.h"
#include "ui/preferences/shortcut_recorder_button.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

using namespace mivolk;

namespace {

constexpr const char *kColdOpeningFlag = "--settings-cold-opening";

QWidget *settingsWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QLatin1String("Mivolk Settings")) {
            return widget;
        }
    }
    return nullptr;
}

// The application after start-up, secrets in memory, files in a temp home.
struct RunningApplication {
    bench::StartedApplication started;

    RunningApplication()
    {
        bench::runEventsUntil([] { return false; }, 300);
    }

    // Opens Settings and turns the event loop until the General tab's recorder is painted (the form has been laid
    // out and drawn on the mapped window); answers the nanoseconds taken.
    qint64 openSettings()
    {
        bench::PaintWatch watch;
        watch.armFor<ShortcutRecorderButton>();
        QElapsedTimer clock;
        clock.start();
        started.delegate->showSettings();
        const bool painted = watch.wait();
        const qint64 elapsed = clock.nsecsElapsed();
        return painted ? elapsed : -1;
    }
};

// In a fresh process: start-up, then the first opening; prints "<ns> <resident kB added>".
int coldOpening(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    int result = 1;
    {
        RunningApplication application;
        const long before = bench::residentKilobytes();
        const qint64 elapsed = application.openSettings();
        // Whatever the opening left queued (the permission test coming back) is part of the open window.
        bench::runEventsUntil([] { return false; }, 200);
        const long after = bench::residentKilobytes();
        if (elapsed >= 0) {
            std::printf("%lld %ld\n", static_cast<long long>(elapsed), after - before);
            result = 0;
        }
    }
    return result;
}

void BM_SettingsFirstOpening(benchmark::State &state)
{
    double addedKbTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kColdOpeningFlag)});
        if (!child.waitForFinished(30000) || child.exitCode() != 0) {
            state.SkipWithError("the settings window did not open in the child process");
            break;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 2) {
            state.SkipWithError("the child process printed no figures");
            break;
        }
        state.SetIterationTime(figures[0].toDouble() / 1e9);
        addedKbTotal += figures[1].toDouble();
        ++runs;
    }
    if (runs > 0) {
        state.counters["resident_added_MB"] = addedKbTotal / runs / 1024.0;
    }
}

void BM_SettingsLaterOpening(benchmark::State &state)
{
    RunningApplication application;
    if (application.openSettings() < 0) {
        state.SkipWithError("the settings window did not open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        settingsWindow()->close();
        bench::runEventsUntil([] { return !settingsWindow()->isVisible(); });
        // Let the window manager finish with the unmapped window before the next round.
        QThread::msleep(20);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const qint64 elapsed = application.openSettings();
        if (elapsed < 0) {
            state.SkipWithError("the settings window did not open again");
            break;
        }
        state.SetIterationTime(double(elapsed) / 1e9);
    }
}

BENCHMARK(BM_SettingsFirstOpening)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SettingsLaterOpening)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kColdOpeningFlag) == 0) {
        return coldOpening(argc, argv);
    }
    return bench::runDesktopBenchmarks(argc, argv, "settings_window");
}
