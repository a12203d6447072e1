// What the application tells a person when nothing on the desktop opens what they asked for: the real opener on a
// desktop without applications, from a click in the settings window to the warning toast.
#include "app/app_delegate.h"
#include "app/service_container.h"
#include "platform/file_revealer.h"
#include "support/desktop_without_applications.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"
#include "support/toast_recorder.h"
#include "support/widget_clicks.h"
#include "ui/preferences/about_settings_view.h"
#include "ui/preferences/settings_view.h"
#include "ui/preferences/settings_window.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

bool onXServer()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The application's services and delegate as it runs, its toasts recorded; the desktop opens nothing (the case runs
// through runOnDesktopWithoutApplications).
class AppOnEmptyDesktop : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(onXServer());
        ServiceContainer::Options options;
        options.useSystemSecretStore = false;
        options.homeDirectory = m_home.home();
        options.scheduler = &m_scheduler;
        options.toastPresenter = &m_toasts;
        m_container = std::make_unique<ServiceContainer>(options);
        m_container->settingsManager().updateOnboardingCompleted(true);
        AppDelegate::Options delegateOptions;
        delegateOptions.releasePageUrl = QStringLiteral("https://example.invalid/releases");
        delegateOptions.supportPageUrl = QStringLiteral("https://example.invalid/issues/new");
        delegateOptions.terminate = [] {};
        // No openUrl: the pages go to the container's opener, as in the running application.
        m_delegate = std::make_unique<AppDelegate>(*m_container, delegateOptions);
    }

    void TearDown() override
    {
        m_delegate.reset();
        m_container.reset();
        test::processPendingEvents();
    }

    static SettingsView *settingsView()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<SettingsWindow *>(widget); window != nullptr && window->isVisible()) {
                return window->settingsView();
            }
        }
        return nullptr;
    }

    // The warning toasts so far, each as "type: message".
    QStringList toasts()
    {
        QStringList out;
        for (const ToastContent &toast : m_toasts.shown()) {
            out.append(toString(toast.type) + QStringLiteral(": ") + toast.message);
        }
        return out;
    }

    test::ManualScheduler m_scheduler;
    test::ToastRecorder m_toasts{m_scheduler};
    std::unique_ptr<ServiceContainer> m_container;
    std::unique_ptr<AppDelegate> m_delegate;
};

} // namespace

TEST_F(AppOnEmptyDesktop, DISABLED_AboutOpenTheMenusPagesAndAFileRevealSayWhatCouldNotBeOpenedAndWhere)
{
    m_delegate->showSettings();
    ASSERT_TRUE(test::runEventsUntil([] { return settingsView() != nullptr; }));
    settingsView()->setCurrentTab(SettingsTab::about);
    auto *about = qobject_cast<AboutSettingsView *>(settingsView()->page(SettingsTab::about));
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return !about->dataPathLabel()->text().isEmpty(); }));

    ASSERT_TRUE(test::clickWhenPlaced(about->rowButton(QStringLiteral("Data Location"))));
    EXPECT_EQ(toasts(),
              QStringList{QStringLiteral("warning: Could not open the folder: ") + about->dataPathLabel()->text()});

    m_delegate->reportIssue();
    m_delegate->checkForUpdates();
    EXPECT_EQ(toasts().mid(1),
              (QStringList{QStringLiteral("warning: Could not open https://example.invalid/issues/new: no application "
                                          "on this desktop opens it"),
                           QStringLiteral("warning: Could not open https://example.invalid/releases: no application "
                                          "on this desktop opens it")}));

    // "Show in File Manager" asks the session bus's file manager first; where the bus has none to start, the file's
    // folder has nothing to open it either. (A bus that would start a file manager is left alone.)
    const QString fileManager = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (bus == nullptr || bus->isServiceRegistered(fileManager) ||
        bus->activatableServiceNames().value().contains(fileManager)) {
        return;
    }
    const QString exported = m_home.path(QStringLiteral("Documents/mivolk_settings_2026-01-02_03-04-05.json"));
    ASSERT_TRUE(test::writeFile(exported, "{}"));
    EXPECT_FALSE(m_container->fileRevealer().revealInFileManager(exported));
    EXPECT_EQ(toasts().mid(3), QStringList{QStringLiteral("warning: Could not show the file: ") + exported});
}

TEST(OpenFailureToasts, OnADesktopWithoutApplicationsEveryOpenAndRevealNamesWhatCouldNotBeOpened)
{
    if (!onXServer()) {
        GTEST_SKIP() << "needs an X server: run under scripts/with-desktop.sh";
    }
    EXPECT_TRUE(test::runOnDesktopWithoutApplications(QStringLiteral(
        "AppOnEmptyDesktop.DISABLED_AboutOpenTheMenusPagesAndAFileRevealSayWhatCouldNotBeOpenedAndWhere")));
}
