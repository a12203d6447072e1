// The application's launcher opens the install picker in its modal card when an install is ready, dims the panel
// under it and keeps itself open until the picker is answered.
#include "base/notification_center.h"
#include "e2e/running_app.h"
#include "ui/pickers/install_picker_view.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

class LauncherPickersTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        // Without an X server the launcher window cannot be shown, so the test is skipped before
        // the application is started.
        if (!onXServer()) {
            GTEST_SKIP() << kNeedsX;
        }
        startApp();
    }
};

} // namespace

TEST_F(LauncherPickersTest, InstallReadyOpensTheInstallPickerInTheCardUntilItIsCancelled)
{
    m_delegate->showLauncher();
    LauncherWindow &launcher = *m_delegate->launcherWindow();
    LauncherView &view = *launcher.view();
    // Waits until the launcher is visible, so the picker request below reaches a launcher that is
    // already showing.
    ASSERT_TRUE(test::runEventsUntil([&] { return launcher.isLauncherVisible(); }));

    InstallPickerSummary summary;
    summary.providerDisplayName = QStringLiteral("Claude Code");
    summary.providerId = QStringLiteral("claude");
    summary.installName = QStringLiteral("review-code");
    InstallCommand command{QStringLiteral("claude"), std::nullopt, QUrl(QStringLiteral("https://example.invalid/x"))};
    // The target list is empty; the summary and the install command are all the picker gets. The
    // data is shared and const because it travels inside a QVariant.
    auto data = std::make_shared<const InstallReadyData>(summary, QList<InstallTargetOption>{}, command);
    // The notification center is the only route to the picker here: the launcher reads the data
    // under installDataKey and builds the card from it.
    m_container->notificationCenter().post(LauncherNotification::shouldPresentInstallPicker,
                                           {{LauncherNotification::installDataKey, QVariant::fromValue(data)}});
    // The card is created asynchronously, so the test polls for it rather than checking right
    // after the post.
    ASSERT_TRUE(test::runEventsUntil([&] { return view.modalCard() != nullptr; }));
    auto *picker = view.modalCard()->findChild<InstallPickerView *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(view.isDimmed());
    // While the picker waits for an answer, the launcher must not close itself.
    EXPECT_TRUE(launcher.preventAutoClose());
    // The window makes room for the card.
    EXPECT_TRUE(test::runEventsUntil([&] { return launcher.height() >= InstallPickerView::kHeight; }))
        << launcher.height() << " ideal " << view.idealHeight() << " card " << view.modalCard()->height();

    // Cancelling is the answer that must remove the card and restore the launcher.
    picker->cancelButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return view.modalCard() == nullptr; }));
    // Lets any events queued behind the card's removal run before the dimming and auto-close state
    // are read.
    test::processPendingEvents();
    EXPECT_FALSE(view.isDimmed());
    EXPECT_FALSE(launcher.preventAutoClose());
    // Cancelling closes only the card; the launcher itself stays on screen.
    EXPECT_TRUE(launcher.isLauncherVisible());
}
