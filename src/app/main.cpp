#include "app/app_delegate.h"
#include "app/service_container.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"
#include "base/memory_tuning.h"
#include "platform/linux/x11_connection.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtGui/QSessionManager>
#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    mivolk::tuneAllocatorForInteractiveUse();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            std::fputs("Mivolk needs X11: this Wayland session offers no X server (DISPLAY is not set). Enable "
                       "XWayland and start Mivolk again.\n",
                       stderr);
        } else {
            std::fputs("Mivolk needs an X11 display: DISPLAY is not set.\n", stderr);
        }
        return 1;
    }
    // Global hot keys, the front window and pasting need X11: under XWayland too, talk to the X server.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // Qt aborts when its display does not answer; say so plainly instead.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !mivolk::x11DisplayAnswers()) {
        std::fprintf(stderr, "Mivolk could not open the X11 display %s.\n", qgetenv("DISPLAY").constData());
        return 1;
    }

    QApplication app(argc, argv);
    if (!mivolk::qtX11Connection()) {
        std::fprintf(stderr, "Mivolk could not open the X11 display %s.\n", qgetenv("DISPLAY").constData());
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Mivolk"));
    QApplication::setOrganizationDomain(QStringLiteral("ostrane.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.ostrane.mivolk"));
    QApplication::setWindowIcon(mivolk::SymbolIcons::applicationIcon());
    // A tray application: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    mivolk::SingleInstance instance;
    switch (instance.claim()) {
    case mivolk::SingleInstance::Role::primary:
        break;
    case mivolk::SingleInstance::Role::handedToRunning:
        std::fputs("Mivolk is already running; its launcher was asked to show.\n", stderr);
        return 0;
    case mivolk::SingleInstance::Role::alreadyRunning:
        std::fputs("Mivolk is already running.\n", stderr);
        return 0;
    }

    mivolk::WindowStyle::setCompositingAvailable(mivolk::x11CompositingActive());

    mivolk::ServiceContainer &container = mivolk::ServiceContainer::shared();
    // SIGTERM and SIGINT quit as the menu does, open sheets or not, so the hot keys are released and files flushed;
    // what waits on the keyring ends as part of that quit. A quit asked for before the loop runs is taken when it
    // starts.
    const mivolk::TerminationSignals terminationSignals(
        [&app] { QMetaObject::invokeMethod(&app, mivolk::quitApplication, Qt::QueuedConnection); });
    mivolk::AppDelegate delegate(container);
    delegate.setSingleInstance(&instance);
    QObject::connect(&instance, &mivolk::SingleInstance::showLauncherRequested, &delegate,
                     &mivolk::AppDelegate::applicationShouldHandleReopen);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, [&delegate](QSessionManager &manager) {
        // The session is ending: ask, as for any quit that did not come from the menu.
        if (manager.allowsInteraction()) {
            const bool quit = delegate.applicationShouldTerminate();
            manager.release();
            if (!quit) {
                manager.cancel();
            }
        }
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &mivolk::AppDelegate::applicationWillTerminate);

    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
