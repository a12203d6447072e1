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

#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
        // The window manager has seen the windows go once the active window is none of them; until then its focus
        // fallback for them may still land on a launcher the next start shows, which then hides as if clicked away.
        if (const std::optional<X11Connection> x11 = qtX11Connection(); x11 && !shown.empty()) {
            const std::uint32_t active = internAtom(x11->connection, "_NET_ACTIVE_WINDOW");
            runEventsUntil([&] {
                const std::optional<std::uint32_t> window =
                    readWindowProperty32(x11->connection, x11->root, active, XCB_ATOM_WINDOW);
                return !window || std::ranges::find(shown, *window) == shown.end();
            });
        }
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
