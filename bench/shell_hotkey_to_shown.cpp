// Time from the application having handled the launcher hot key's press (the hot-key backend has read it and
// queued the toggle) to the launcher panel's window being mapped by the window manager. Needs an X server: run
// under scripts/with-desktop.sh.
#include "app/app_delegate.h"
#include "app/service_container.h"
#include "config/settings_manager.h"
#include "desktop_bench.h"
#include "ui/launcher/launcher_window.h"

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

using namespace mivolk;

namespace {

// Notes when the hot key's press has been handled and when the launcher's window is mapped. Installed before the
// hot-key backend's filter, it sees each event after the backend has.
class Stopwatch final : public QAbstractNativeEventFilter {
public:
    Stopwatch(xcb_keycode_t key, xcb_window_t root) : m_key(key), m_root(root) {}
    void watch(xcb_window_t window) { m_window = window; }
    void reset()
    {
        pressAt = -1;
        mappedAt = -1;
    }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const auto kind = event->response_type & 0x7f;
        if (kind == XCB_KEY_PRESS && pressAt < 0) {
            auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
            if (press->detail == m_key && press->event == m_root) {
                pressAt = m_clock.nsecsElapsed();
            }
        } else if (kind == XCB_MAP_NOTIFY && pressAt >= 0 && mappedAt < 0 &&
                   reinterpret_cast<xcb_map_notify_event_t *>(event)->window == m_window) {
            mappedAt = m_clock.nsecsElapsed();
        }
        return false;
    }
    qint64 pressAt = -1;
    qint64 mappedAt = -1;

private:
    QElapsedTimer m_clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    xcb_keycode_t m_key;
    xcb_window_t m_root;
    xcb_window_t m_window = 0;
};

using bench::runEventsUntil;

// Presses Ctrl+Shift+Space through XTest, as a keyboard would.
class Keyboard {
public:
    Keyboard() : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        m_control = first(symbols, 0xffe3);
        m_shift = first(symbols, 0xffe1);
        space = first(symbols, ' ');
        xcb_key_symbols_free(symbols);
        root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Keyboard() { xcb_disconnect(m_connection); }
    void pressHotkey()
    {
        for (xcb_keycode_t key : {m_control, m_shift, space}) {
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        for (xcb_keycode_t key : {space, m_shift, m_control}) {
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(m_connection);
    }
    xcb_keycode_t space = 0;
    xcb_window_t root = 0;

private:
    static xcb_keycode_t first(xcb_key_symbols_t *symbols, xcb_keysym_t sym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sym);
        const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
        std::free(codes);
        return code;
    }
    xcb_connection_t *m_connection;
    xcb_keycode_t m_control = 0;
    xcb_keycode_t m_shift = 0;
};

void BM_HotkeyToLauncherShown(benchmark::State &state)
{
    QTemporaryDir home;
    ServiceContainer container(bench::containerOptionsIn(home));
    container.settingsManager().updateOnboardingCompleted(true);
    Keyboard keyboard;
    Stopwatch stopwatch(keyboard.space, keyboard.root);
    // Native event filters run newest first: this one, installed before the backend's, runs after it.
    QCoreApplication::instance()->installNativeEventFilter(&stopwatch);
    AppDelegate delegate(container);
    delegate.applicationDidFinishLaunching();
    if (!delegate.hotkeyManager() || !delegate.hotkeyManager()->registeredHotkeyId()) {
        QCoreApplication::instance()->removeNativeEventFilter(&stopwatch);
        state.SkipWithError("the launcher hot key could not be registered");
        return;
    }

    LauncherWindow *launcher = delegate.launcherWindow();
    stopwatch.watch(static_cast<xcb_window_t>(launcher->winId()));

    for (auto _ : state) {
        stopwatch.reset();
        keyboard.pressHotkey();
        if (!runEventsUntil([&] { return stopwatch.mappedAt >= 0; })) {
            state.SkipWithError("the launcher did not show");
            break;
        }
        state.SetIterationTime(static_cast<double>(stopwatch.mappedAt - stopwatch.pressAt) / 1e9);

        state.PauseTiming();
        keyboard.pressHotkey(); // hides it again
        runEventsUntil([&] { return !launcher->isLauncherVisible(); });
        // Let the window manager finish with the unmapped window before the next round.
        QThread::msleep(20);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    QCoreApplication::instance()->removeNativeEventFilter(&stopwatch);
    delegate.applicationWillTerminate();
}

BENCHMARK(BM_HotkeyToLauncherShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return bench::runDesktopBenchmarks(argc, argv, "shell_hotkey_to_shown");
}
