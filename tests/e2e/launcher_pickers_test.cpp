// The application's launcher opens the install picker in its modal card when an install is ready, dims the panel
// under it and keeps itself open until the picker is answered.
#include "app/app_delegate.h"
#include "app/service_container.h"
#include "base/notification_center.h"
#include "config/settings_manager.h"
#include "launcher/launcher_view_model.h"
#include "support/event_loop.h"
#include "support/temp_home.h"
#include "ui/launcher/launcher_view.h"
#include "ui/launcher/launcher_window.h"
#include "ui/pickers/install_picker_view.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

class LauncherPickersTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server: run under scripts/with-desktop.sh";
        }
        ServiceContainer::Options options;
        options.useSystemSecretStore = false;
        options.homeDirectory = m_home.home();
        m_container = std::make_unique<ServiceContainer>(options);
        m_container->settingsManager().updateOnboardingCompleted(true);
        AppDelegate::Options delegateOptions;
        delegateOptions.openUrl = [](const QUrl &) { return true; };
        delegateOptions.terminate = [] {};
        m_delegate = std::make_unique<AppDelegate>(*m_container, delegateOptions);
        m_delegate->applicationDidFinishLaunching();
    }
    void TearDown() override
    {
        m_delegate.reset();
        m_container.reset();
        test::processPendingEvents();
    }

    std::unique_ptr<ServiceContainer> m_container;
    std::unique_ptr<AppDelegate> m_delegate;
};

} // namespace

TEST_F(LauncherPickersTest, InstallReadyOpensTheInstallPickerInTheCardUntilItIsCancelled)
{
    m_delegate->showLauncher();
    LauncherWindow &launcher = *m_delegate->launcherWindow();
    LauncherView &view = *launcher.view();
    ASSERT_TRUE(test::runEventsUntil([&] { return launcher.isLauncherVisible(); }));

    InstallPickerSummary summary;
    summary.providerDisplayName = QStringLiteral("Claude Code");
    summary.providerId = QStringLiteral("claude");
    summary.installName = QStringLiteral("review-code");
    InstallCommand command{QStringLiteral("claude"), std::nullopt, QUrl(QStringLiteral("https://example.invalid/x"))};
    auto data = std::make_shared<const InstallReadyData>(summary, QList<InstallTargetOption>{}, command);
    m_container->notificationCenter().post(LauncherNotification::shouldPresentInstallPicker,
                                           {{LauncherNotification::installDataKey, QVariant::fromValue(data)}});
    test::processPendingEvents();

    ASSERT_NE(view.modalCard(), nullptr);
    auto *picker = view.modalCard()->findChild<InstallPickerView *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(view.isDimmed());
    EXPECT_TRUE(launcher.preventAutoClose());
    // The window makes room for the card.
    EXPECT_TRUE(test::runEventsUntil([&] { return launcher.height() >= InstallPickerView::kHeight; }))
        << launcher.height() << " ideal " << view.idealHeight() << " card " << view.modalCard()->height();

    picker->cancelButton()->click();
    test::processPendingEvents();
    EXPECT_EQ(view.modalCard(), nullptr);
    EXPECT_FALSE(view.isDimmed());
    EXPECT_FALSE(launcher.preventAutoClose());
    EXPECT_TRUE(launcher.isLauncherVisible());
}
