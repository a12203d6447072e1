// The welcome window and the About tab on the X server (run under scripts/with-desktop.sh):
// - start-up to the welcome window painted: from making the services of a first start to the welcome view's first
//   paint having been handled (target: under 300 ms); and, for the whole program, from starting the mivolk process
//   in a fresh home to its welcome window mapped by the window manager;
// - a step change: from "Next" or "Back" being clicked to the view painted with the other step (target: under 16 ms);
// - opening the About tab: from choosing the tab in an open settings window to its page painted, the page built on
//   that first opening (target: under 30 ms).
#include "app/about_tab_assembly.h"
#include "app/app_delegate.h"
#include "app/service_container.h"
#include "desktop_bench.h"
#include "ui/preferences/onboarding_view.h"
#include "ui/preferences/onboarding_window.h"
#include "ui/preferences/settings_window.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

using namespace mivolk;

namespace {

using bench::PaintWatch;
using bench::runEventsUntil;

// Gives the first visible welcome window among the top-level widgets, or nullptr when none shows;
// the start-up benchmark waits on it to know the last iteration's window has gone.
OnboardingWindow *shownWelcomeWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<OnboardingWindow *>(widget); window != nullptr && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

void BM_StartupToWelcomePainted(benchmark::State &state)
{
    PaintWatch watch;
    for (auto _ : state) {
        // A fresh directory per iteration makes each start a first start; declared before the
        // container and delegate, it outlives both.
        QTemporaryDir home;
        // Armed before the clock starts and before the delegate exists, so the first paint of the
        // welcome view can't happen before the watch looks for it.
        watch.armFor<OnboardingView>();
        QElapsedTimer clock;
        clock.start();
        auto container = std::make_unique<ServiceContainer>(bench::containerOptionsIn(home));
        auto delegate = std::make_unique<AppDelegate>(*container);
        delegate->applicationDidFinishLaunching();
        // A missing paint ends the run at once rather than recording a bogus time.
        if (!watch.wait()) {
            state.SkipWithError("the welcome window was not painted");
            break;
        }
        // The manual time is in seconds: 120,000,000 ns elapsed gives 0.12, reported as 120 ms by
        // the millisecond unit.
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);

        // The teardown is left out of the time: applicationWillTerminate runs before the delegate
        // goes, then the loop runs until no welcome window shows and deferred deletions are
        // delivered, so the next iteration starts with none left over.
        state.PauseTiming();
        delegate->applicationWillTerminate();
        delegate.reset();
        container.reset();
        runEventsUntil([] { return shownWelcomeWindow() == nullptr; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
// One iteration per repetition makes each repetition a single timed start; only the aggregates
// over the 15 are reported.
BENCHMARK(BM_StartupToWelcomePainted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// Watches the root window for windows the window manager maps, and tells whether one holds the welcome window.
class MapWatch {
public:
    // Connects to the display named by DISPLAY and asks for substructure notifications on the
    // first screen's root, so a map of any top-level window or window manager frame arrives as
    // MapNotify; the flush sends the request at once.
    MapWatch() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~MapWatch() { xcb_disconnect(m_connection); }

    // Waits up to ms for a mapped window (a frame or the window itself) holding the title; true when it came.
    bool waitForTitle(const QByteArray &title, int ms)
    {
        QElapsedTimer waited;
        waited.start();
        // The poll does not block: an empty queue sleeps 200 µs, so the bound is checked about
        // that often.
        while (waited.elapsed() < ms) {
            xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
            if (event == nullptr) {
                QThread::usleep(200);
                continue;
            }
            bool found = false;
            // The top bit of response_type marks an event sent by another client; masking it
            // accepts those too.
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                found = holdsTitle(reinterpret_cast<xcb_map_notify_event_t *>(event)->window, title);
            }
            // Every polled event, mapped or not, was allocated by xcb and is freed here.
            std::free(event);
            if (found) {
                return true;
            }
        }
        return false;
    }

private:
    // A reparenting window manager maps its frame, not the client window, so the frame's direct
    // children are checked too; only one level is searched.
    bool holdsTitle(xcb_window_t window, const QByteArray &title)
    {
        if (nameOf(window) == title) {
            return true;
        }
        // A round trip to the server; a null reply, as for a window already gone, counts as not
        // found.
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        bool found = false;
        if (tree != nullptr) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
                found = nameOf(children[i]) == title;
            }
            std::free(tree);
        }
        return found;
    }
    // Reads WM_NAME of any type, at most 64 32-bit units (256 bytes); a failed request gives an
    // empty name.
    QByteArray nameOf(xcb_window_t window)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        QByteArray name;
        if (reply != nullptr) {
            name = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                              xcb_get_property_value_length(reply));
            std::free(reply);
        }
        return name;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
};

// The program is looked for next to the benchmark's directory; without it the whole benchmark is
// skipped.
void BM_ProgramStartToWelcomeMapped(benchmark::State &state)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/mivolk");
    if (!QFileInfo::exists(program)) {
        state.SkipWithError("the mivolk program is not built");
        return;
    }
    // The setup is untimed: HOME and the three XDG directories point into a fresh directory, so
    // each run is a first start, and the map watch is connected before the process starts, so its
    // map can't be missed.
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
        QProcess mivolk;
        mivolk.setProcessEnvironment(environment);
        mivolk.setStandardErrorFile(QProcess::nullDevice());
        MapWatch watch;
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        mivolk.start(program, {});
        const bool shown = watch.waitForTitle("Welcome to Mivolk", 10000);
        // Read before the teardown, which stays out of the measured time.
        const qint64 elapsed = clock.nsecsElapsed();

        state.PauseTiming();
        ::kill(static_cast<pid_t>(mivolk.processId()), SIGTERM);
        // SIGTERM asks for an ordinary exit; a process still running after 10 s is killed and
        // waited for up to 5 s more.
        if (!mivolk.waitForFinished(10000)) {
            mivolk.kill();
            mivolk.waitForFinished(5000);
        }
        state.ResumeTiming();
        // Checked only after the process is ended, so a failed run leaves nothing running.
        if (!shown) {
            state.SkipWithError("the welcome window did not show");
            break;
        }
        state.SetIterationTime(static_cast<double>(elapsed) / 1e9);
    }
}
BENCHMARK(BM_ProgramStartToWelcomeMapped)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// Each repetition builds its own window, shows it and waits for it to become active, so the click
// goes to a shown, active window.
void BM_WelcomeStepChange(benchmark::State &state)
{
    OnboardingWindow window(
        kDefaultLauncherKey, [] {}, [] {});
    window.showWindow();
    runEventsUntil([&] { return window.isActiveWindow(); });
    OnboardingView *view = window.view();
    PaintWatch watch;
    for (auto _ : state) {
        // Only paints of the view itself count, not of its children.
        watch.arm([view](QWidget *widget) { return widget == view; });
        // The button follows Back's visibility: a step where Back shows goes back, any other goes
        // forward.
        QPushButton *button = view->backButton()->isVisible() ? view->backButton() : view->primaryButton();
        QElapsedTimer clock;
        clock.start();
        button->click();
        if (!watch.wait()) {
            state.SkipWithError("the view was not painted");
            break;
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        // Untimed: waits for the dots and icon animations to reach 1.0, so the next click starts
        // from a settled view.
        runEventsUntil([&] { return view->dotsProgress() >= 1.0 && view->iconEntrance() >= 1.0; });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WelcomeStepChange)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

// The container is built once per repetition and shared; each iteration makes a new settings
// window.
void BM_OpenAboutTab(benchmark::State &state)
{
    QTemporaryDir home;
    ServiceContainer container(bench::containerOptionsIn(home));
    PaintWatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        // A window on another tab, its About page not built yet, as at the first opening.
        SettingsTabFactories factories;
        // The General page is an empty widget, so the window opens on a cheap tab and the About
        // page is built only when chosen.
        factories.general = [] { return SettingsTabPage{std::make_unique<QWidget>(), {}, {}}; };
        factories.about = makeAboutTabFactory(container);
        SettingsWindow window(factories, [] {});
        window.showWindow();
        runEventsUntil([&] { return window.isActiveWindow(); });
        // Events still pending after activation are handled here, outside the time.
        QCoreApplication::processEvents();
        state.ResumeTiming();

        // The page is looked up at each paint because it is made only when the tab first opens; a
        // paint of the page or of any widget inside it ends the wait.
        watch.arm([&window](QWidget *widget) {
            QWidget *page = window.settingsView()->page(SettingsTab::about);
            return page != nullptr && (widget == page || page->isAncestorOf(widget));
        });
        QElapsedTimer clock;
        clock.start();
        window.settingsView()->setCurrentTab(SettingsTab::about);
        if (!watch.wait()) {
            state.SkipWithError("the About page was not painted");
            break;
        }
        // With manual time, the window's destruction at the end of the body is not counted.
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_OpenAboutTab)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return bench::runDesktopBenchmarks(argc, argv, "welcome_window");
}
