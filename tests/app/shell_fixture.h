#pragma once

#include "app/app_delegate.h"
#include "app/service_container.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"
#include "support/x11_clients.h"
#include "ui/launcher/launcher_window.h"

#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

namespace mivolk::test {

// The application as it starts after its first run, in a temp home, on the test's X server, with a scheduler moved by
// hand.
class ShellTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
        ServiceContainer::Options options;
        options.useSystemSecretStore = false;
        options.homeDirectory = m_home.home();
        options.scheduler = &m_scheduler;
        m_container = std::make_unique<ServiceContainer>(options);
        // The welcome window would take the focus at every start; the tests of the first start clear this again.
        m_container->settingsManager().updateOnboardingCompleted(true);
    }

    void TearDown() override
    {
        m_delegate.reset();
        m_container.reset();
        processPendingEvents();
    }

    AppDelegate &start()
    {
        AppDelegate::Options options;
        options.releasePageUrl = m_releasePageUrl;
        options.supportPageUrl = QStringLiteral("https://example.invalid/support");
        options.openUrl = [this](const QUrl &url) {
            m_openedUrls.append(url);
            return true;
        };
        options.terminate = [this] { ++m_terminations; };
        options.startDetached = m_startDetached;
        m_delegate = std::make_unique<AppDelegate>(*m_container, options);
        m_delegate->applicationDidFinishLaunching();
        processPendingEvents();
        return *m_delegate;
    }

    LauncherWindow *launcher() const { return m_delegate->launcherWindow(); }
    bool waitForLauncher(bool visible, int ms = 10000)
    {
        return runEventsUntil([&] { return launcher()->isLauncherVisible() == visible; }, ms);
    }

    ManualScheduler m_scheduler;
    std::unique_ptr<ServiceContainer> m_container;
    std::unique_ptr<AppDelegate> m_delegate;
    QString m_releasePageUrl;
    QList<QUrl> m_openedUrls;
    int m_terminations = 0;
    // How a restart starts the program again; none: a real detached process.
    std::function<std::expected<void, QString>(const QString &, const QStringList &)> m_startDetached;
};

} // namespace mivolk::test
