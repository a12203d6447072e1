#pragma once

// What the benchmarks of widgets share: turning the event loop, watching for a paint, a container whose files live in
// a temp folder and the application started over it, toasts that show nothing, and a main() on the X display or
// offscreen.
#include "app/app_delegate.h"
#include "app/service_container.h"
#include "base/toast_manager.h"
#include "config/settings_manager.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace mivolk::bench {

inline bool runEventsUntil(const std::function<bool()> &done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The process's resident set in kB (VmRSS), -1 when it cannot be read.
inline long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

// Settings, providers and projects in home; secrets in memory.
inline ServiceContainer::Options containerOptionsIn(const QTemporaryDir &home)
{
    ServiceContainer::Options options;
    options.settingsLocations = {home.path() + QStringLiteral("/Mivolk/"), home.path()};
    options.useSystemSecretStore = false;
    options.homeDirectory = home.path();
    options.providersFilePath = home.path() + QStringLiteral("/providers.json");
    return options;
}

// The application after start-up with onboarding done, its files in a temp home (containerOptionsIn); prepare sees
// the options before the container is made (to write files into the home or hand in a service).
struct StartedApplication {
    explicit StartedApplication(const std::function<void(ServiceContainer::Options &)> &prepare = {})
    {
        ServiceContainer::Options options = containerOptionsIn(home);
        if (prepare) {
            prepare(options);
        }
        container = std::make_unique<ServiceContainer>(options);
        container->settingsManager().updateOnboardingCompleted(true);
        delegate = std::make_unique<AppDelegate>(*container);
        delegate->applicationDidFinishLaunching();
    }
    ~StartedApplication() { delegate->applicationWillTerminate(); }
    StartedApplication(const StartedApplication &) = delete;
    StartedApplication &operator=(const StartedApplication &) = delete;

    QTemporaryDir home;
    std::unique_ptr<ServiceContainer> container;
    std::unique_ptr<AppDelegate> delegate;
};

// Notes when a widget the armed matcher accepts first receives a paint event, on a clock of its own; it watches the
// whole application while it lives. Arming again starts a new watch; an unarmed watch notes nothing.
class PaintWatch final : public QObject {
public:
    PaintWatch()
    {
        m_clock.start();
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    void arm(std::function<bool(QWidget *)> matches)
    {
        m_matches = std::move(matches);
        m_paintedAt = -1;
    }
    // Any widget of the kind W.
    template <typename W>
    void armFor()
    {
        arm([](QWidget *widget) { return qobject_cast<W *>(widget) != nullptr; });
    }
    // The widget inside, or any widget within it.
    void armInside(QWidget *inside)
    {
        arm([inside](QWidget *widget) { return widget == inside || inside->isAncestorOf(widget); });
    }
    void disarm() { arm({}); }

    bool painted() const { return m_paintedAt >= 0; }
    // Nanoseconds on the watch's clock: now, and when the paint came (-1 before it).
    qint64 now() const { return m_clock.nsecsElapsed(); }
    qint64 paintedAt() const { return m_paintedAt; }
    // Turns the event loop until the paint has been handled.
    bool wait(int ms = 5000) const
    {
        return runEventsUntil([this] { return painted(); }, ms);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_paintedAt < 0 && m_matches && event->type() == QEvent::Paint) {
            if (auto *widget = qobject_cast<QWidget *>(watched); widget != nullptr && m_matches(widget)) {
                m_paintedAt = m_clock.nsecsElapsed();
            }
        }
        return false;
    }

private:
    QElapsedTimer m_clock;
    std::function<bool(QWidget *)> m_matches;
    qint64 m_paintedAt = -1;
};

// Toasts that are queued as usual and shown nowhere.
class NoToastPanels final : public ToastPresenter {
public:
    std::unique_ptr<ToastPanel> createPanel(const ToastContent &) override { return std::make_unique<Panel>(); }

private:
    struct Panel final : ToastPanel {
        void show() override {}
        void hide() override {}
    };
};

// Runs the registered benchmarks inside a Qt application (Application: QApplication or one made from it) on the X
// display; beforeExit releases what must go before the application object.
template <typename Application = QApplication>
int runDesktopBenchmarks(int argc, char **argv, const char *name, const std::function<void()> &beforeExit = {})
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "%s needs an X display: run it under scripts/with-desktop.sh\n", name);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (beforeExit) {
        beforeExit();
    }
    benchmark::Shutdown();
    return 0;
}

// Runs the registered benchmarks inside a QApplication that draws offscreen, unless QT_QPA_PLATFORM names another.
inline int runOffscreenBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace mivolk::bench
