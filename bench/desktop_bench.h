#pragma once

// What the benchmarks that run the application on a desktop share: turning the event loop, a container whose
// files live in a temp folder, and a main() that needs an X display.
#include "app/service_container.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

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

// Runs the registered benchmarks inside a Qt application on the X display; beforeExit releases what must go
// before the application object.
inline int runDesktopBenchmarks(int argc, char **argv, const char *name, const std::function<void()> &beforeExit = {})
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "%s needs an X display: run it under scripts/with-desktop.sh\n", name);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (beforeExit) {
        beforeExit();
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace mivolk::bench
