// The whole application started in a temp home on the test desktop, and the keys a person would press on it.
#pragma once

#include "app/app_delegate.h"
#include "app/service_container.h"
#include "config/settings_manager.h"
#include "launcher/launcher_view_model.h"
#include "support/event_loop.h"
#include "support/key_press_recorder.h"
#include "support/temp_home.h"
#include "support/x11_clients.h"
#include "ui/launcher/launcher_search_field.h"
#include "ui/launcher/launcher_view.h"
#include "ui/launcher/launcher_window.h"
#include "ui/preferences/settings_window.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivolk::test {

class RunningAppTest : public TempHomeTest {
protected:
    static bool onXServer() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
    static constexpr const char *kNeedsX = "needs an X server: run under scripts/with-desktop.sh";

    // Starts the application as the desktop would, in the temp home, its secrets in memory, onboarding done;
    // prepare sees the services before start-up does.
    void startApp(ServiceContainer::Options options = {}, const std::function<void(ServiceContainer &)> &prepare = {})
    {
        options.useSystemSecretStore = false;
        options.homeDirectory = m_home.home();
        m_container = std::make_unique<ServiceContainer>(options);
        m_container->settingsManager().updateOnboardingCompleted(true);
        if (prepare) {
            prepare(*m_container);
        }
        AppDelegate::Options delegateOptions;
        delegateOptions.openUrl = [](const QUrl &) { return true; };
        delegateOptions.terminate = [] {};
        m_delegate = std::make_unique<AppDelegate>(*m_container, delegateOptions);
        m_delegate->applicationDidFinishLaunching();
        processPendingEvents();
    }

    void TearDown() override
    {
        const std::vector<std::uint32_t> shown = shownWindows();
        if (m_delegate) {
            m_delegate->applicationWillTerminate();
        }
        m_delegate.reset();
        m_container.reset();
        processPendingEvents();
        // The window manager must have seen the windows go: until then its focus fallback for them may still land
        // on a launcher the next start shows, which then hides as if clicked away. Its active window does not tell:
        // a window that went while it had the focus stays named there.
        if (qtX11Connection() && !shown.empty()) {
            EXPECT_TRUE(windowManagerRoundTrip());
        }
    }

    // Whether keys sent now reach the window and it takes them: the X server's input focus is on it, and Qt has
    // taken that focus in. Qt's own idea lags behind a focus that left for a moment (it waits to see whether the
    // focus comes back, then lets go), so a key sent in that moment goes elsewhere, or a deactivation still to come
    // lands on the window.
    static bool hasKeyboardFocus(const QWidget *window)
    {
        const QWindow *focusWindow = QGuiApplication::focusWindow();
        return focusWindow != nullptr && focusWindow == window->windowHandle() &&
               (!qtX11Connection() || x11InputFocus() == window->winId());
    }

    // Waits until the window manager has done what it still owed (a focus fallback for a window that went, a
    // dialog that closed) and the keyboard is on the window; says where the keyboard is when it never got there.
    static ::testing::AssertionResult waitUntilKeysGoTo(const QWidget *window)
    {
        if (!windowManagerRoundTrip()) {
            return ::testing::AssertionFailure() << "the window manager did not answer";
        }
        if (runEventsUntil([&] { return hasKeyboardFocus(window); })) {
            return ::testing::AssertionSuccess();
        }
        const QWindow *focusWindow = QGuiApplication::focusWindow();
        const std::optional<X11Connection> x11 = qtX11Connection();
        const std::optional<std::uint32_t> active = readWindowProperty32(
            x11->connection, x11->root, internAtom(x11->connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        return ::testing::AssertionFailure()
               << "the keys are for " << windowName(std::uint32_t(window->winId()))
               << ", but the X server sends them to " << windowName(x11InputFocus()) << ", Qt's focus window is "
               << (focusWindow != nullptr ? windowName(std::uint32_t(focusWindow->winId())) : std::string("none"))
               << " and the window manager's active window is " << (active ? windowName(*active) : std::string("none"));
    }

    // A window named for a failure message: ours by class and title, the window manager's own, or any other by its
    // X id.
    static std::string windowName(std::uint32_t id)
    {
        for (const QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->testAttribute(Qt::WA_WState_Created) && std::uint32_t(widget->winId()) == id) {
                return std::string(widget->metaObject()->className()) + " \"" + widget->windowTitle().toStdString() +
                       (widget->isVisible() ? "\"" : "\" (hidden)");
            }
        }
        const std::optional<X11Connection> x11 = qtX11Connection();
        if (x11 &&
            readWindowProperty32(x11->connection, x11->root, internAtom(x11->connection, "_NET_SUPPORTING_WM_CHECK"),
                                 XCB_ATOM_WINDOW) == id) {
            return "the window manager's own window";
        }
        return "X window " + std::to_string(id);
    }

    static std::vector<std::uint32_t> shownWindows()
    {
        std::vector<std::uint32_t> windows;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->testAttribute(Qt::WA_WState_Created)) {
                windows.push_back(std::uint32_t(widget->winId()));
            }
        }
        return windows;
    }

    // The settings window on screen; none while it is not shown.
    static SettingsWindow *settingsWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<SettingsWindow *>(widget); window && window->isVisible()) {
                return window;
            }
        }
        return nullptr;
    }

    LauncherWindow &launcher() const { return *m_delegate->launcherWindow(); }
    LauncherViewModel &model() const { return launcher().view()->viewModel(); }

    // The launcher key pressed as a person would.
    static void pressLauncherKey()
    {
        runXdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+space")});
    }

    // The launcher key pressed; answers whether the launcher took the keyboard into its search field.
    bool openLauncher()
    {
        pressLauncherKey();
        return launcherHasTheKeyboard();
    }

    // Waits until the launcher is shown with the keyboard in its search field: the X server sends typing to it, and
    // Qt hands it to the field.
    bool launcherHasTheKeyboard()
    {
        return runEventsUntil([&] {
                   return launcher().isVisible() && launcher().isActiveWindow() &&
                          x11InputFocus() == std::uint32_t(launcher().winId());
               }) &&
               runEventsUntil([&] {
                   return QApplication::focusWidget() ==
                          static_cast<QWidget *>(launcher().view()->searchField()->lineEdit());
               });
    }

    void typeText(const QString &text)
    {
        runXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

    // Types an install command into the launcher and waits until the search for it shows its install row first.
    bool typeInstallCommand(const QString &command)
    {
        typeText(command);
        return runEventsUntil(
            [&] {
                return model().searchText() == command && model().hasResults() &&
                       model().results().first().title == QLatin1String("Install Claude Code");
            },
            10000);
    }

    // Each key with its effects handled before the next one: it has reached the application, and what its handling
    // queued has run.
    void pressKeys(const QStringList &keys)
    {
        KeyPressRecorder recorder;
        for (const QString &key : keys) {
            const qsizetype before = recorder.total();
            runXdotool({QStringLiteral("key"), key});
            ASSERT_TRUE(runEventsUntil([&] { return recorder.total() > before; }))
                << key.toStdString() << " did not reach the application";
            processPendingEvents();
        }
    }

    std::unique_ptr<ServiceContainer> m_container;
    std::unique_ptr<AppDelegate> m_delegate;
};

} // namespace mivolk::test
