// The welcome window as a person meets it: the real program started in a fresh home on the test desktop, read from
// outside with xprop and xwininfo and driven with the mouse through xdotool.
#include "app/app_delegate.h"
#include "app/service_container.h"
#include "config/settings_manager.h"
#include "support/event_loop.h"
#include "support/mivolk_process.h"
#include "support/temp_home.h"
#include "support/x11_clients.h"
#include "ui/preferences/about_settings_view.h"
#include "ui/preferences/settings_view.h"
#include "ui/preferences/settings_window.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The numbers after "<name>(<type>) = " in xprop's answer.
QList<int> xpropNumbers(const QString &answer, const QString &name)
{
    const QRegularExpression line(QRegularExpression::escape(name) + QStringLiteral("\\([A-Z_0-9]+\\) = ([-0-9, ]+)"));
    QList<int> numbers;
    const QRegularExpressionMatch match = line.match(answer);
    if (match.hasMatch()) {
        for (const QString &part : match.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            numbers.append(part.trimmed().toInt());
        }
    }
    return numbers;
}

using test::visibleWindow;

// What the desktop shows of a window: its title, its client rectangle and its frame (title bar included).
struct SeenWindow {
    QString title;
    QRect client;
    QRect frame;
};

SeenWindow readWindow(quint32 window)
{
    const QString id = QString::number(window);
    const QString props = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME"),
                                                        QStringLiteral("_NET_FRAME_EXTENTS")});
    SeenWindow seen;
    const QRegularExpressionMatch title =
        QRegularExpression(QStringLiteral("_NET_WM_NAME\\(UTF8_STRING\\) = \"(.*)\"")).match(props);
    seen.title = title.captured(1);
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    auto field = [&](const QString &name) {
        return QRegularExpression(QRegularExpression::escape(name) + QStringLiteral(":\\s+(-?\\d+)"))
            .match(info)
            .captured(1)
            .toInt();
    };
    seen.client = QRect(field(QStringLiteral("Absolute upper-left X")), field(QStringLiteral("Absolute upper-left Y")),
                        field(QStringLiteral("Width")), field(QStringLiteral("Height")));
    QList<int> extents = xpropNumbers(props, QStringLiteral("_NET_FRAME_EXTENTS")); // left, right, top, bottom
    extents.resize(4);
    seen.frame = seen.client.adjusted(-extents[0], -extents[2], extents[1], extents[3]);
    return seen;
}

QRect workArea()
{
    QList<int> area =
        xpropNumbers(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}),
                     QStringLiteral("_NET_WORKAREA"));
    area.resize(4);
    return QRect(area[0], area[1], area[2], area[3]);
}

// No --sync: it waits for the pointer to move, forever when it is there already.
void clickAt(QPoint point)
{
    test::runXdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                      QStringLiteral("click"), QStringLiteral("1")});
}

// Asks the window manager to close the window, as its close button does (_NET_CLOSE_WINDOW).
void closeThroughWindowManager(quint32 window)
{
    // Source 2: from a pager or taskbar, as a person's request.
    test::askWindowManager(window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2});
}

class WelcomeEndToEndTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        if (const char *reason = test::mivolkCannotRun()) {
            GTEST_SKIP() << reason;
        }
    }

    QJsonObject settingsFile() const
    {
        return QJsonDocument::fromJson(test::readFile(m_home.configHome() + QStringLiteral("/Mivolk/settings.json")))
            .object();
    }

    // Waits for the welcome window of the running program; 0 when it does not come.
    static quint32 waitForWelcome(test::MivolkProcess &mivolk)
    {
        quint32 window = 0;
        test::runEventsUntil([&] { return (window = visibleWindow(mivolk.pid(), kWelcome)) != 0; }, 10000);
        return window;
    }
    // Start-up has gone past the point where the welcome window would open.
    static bool startedUp(test::MivolkProcess &mivolk)
    {
        return test::runEventsUntil(
            [&] { return mivolk.logged(QStringLiteral("InstallFlowCoordinatorHolder initialized")); }, 10000);
    }
    static int quit(test::MivolkProcess &mivolk)
    {
        mivolk.terminate();
        return mivolk.finish();
    }

    static inline const QString kWelcome = QStringLiteral("Welcome to Mivolk");
};

// The picture of a part of the screen, to see a window change without reaching into its process.
QImage screenPart(const QRect &rect)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

} // namespace

TEST_F(WelcomeEndToEndTest, FirstStartWelcomesThenGetStartedOpensTheLauncherAndTheNextStartDoesNot)
{
    {
        test::MivolkProcess mivolk;
        const quint32 window = waitForWelcome(mivolk);
        ASSERT_NE(window, 0u) << mivolk.log().toStdString();
        const SeenWindow seen = readWindow(window);
        EXPECT_EQ(seen.title, kWelcome);
        EXPECT_EQ(seen.client.size(), QSize(500, 400));
        // Centred across the work area, and 50 below its middle, the title bar counted in.
        const QRect area = workArea();
        EXPECT_NEAR(seen.frame.center().x(), area.center().x(), 2);
        EXPECT_NEAR(seen.frame.center().y(), area.center().y() + 50, 2);

        // "Next" and "Get Started" sit at the right end of the button row, 32 from the edges.
        const QPoint primary = seen.client.topLeft() + QPoint(500 - 32 - 20, 400 - 32 - 12);
        const QRect backArea(seen.client.topLeft() + QPoint(32, 400 - 32 - 40), QSize(120, 40));
        const QImage before = screenPart(backArea);
        clickAt(primary);
        // The second step shows "Back" at the left of the row.
        ASSERT_TRUE(test::runEventsUntil([&] { return screenPart(backArea) != before; }));

        // Timed from before the click, so that the half second can only look longer.
        QElapsedTimer sinceGetStarted;
        sinceGetStarted.start();
        clickAt(primary);
        ASSERT_TRUE(test::runEventsUntil([&] { return visibleWindow(mivolk.pid(), kWelcome) == 0; }))
            << mivolk.log().toStdString();
        ASSERT_TRUE(test::runEventsUntil([&] { return visibleWindow(mivolk.pid(), QStringLiteral("Mivolk")) != 0; }))
            << mivolk.log().toStdString();
        // The launcher comes half a second after finishing.
        EXPECT_GE(sinceGetStarted.elapsed(), 500);
        EXPECT_LT(sinceGetStarted.elapsed(), 5000);
        EXPECT_EQ(settingsFile().value(QStringLiteral("hasCompletedOnboarding")), QJsonValue(true));
        // Its stderr comes through a pipe read in the event loop: the line may land after the window it preceded.
        EXPECT_TRUE(test::runEventsUntil([&] { return mivolk.logged(QStringLiteral("✅ Onboarding completed")); }));
        EXPECT_EQ(quit(mivolk), 0);
    }
    test::MivolkProcess again;
    ASSERT_TRUE(startedUp(again)) << again.log().toStdString();
    test::processPendingEvents();
    EXPECT_EQ(visibleWindow(again.pid(), kWelcome), 0u);
    EXPECT_FALSE(again.logged(QStringLiteral("Onboarding window shown")));
    EXPECT_EQ(quit(again), 0);
}

TEST_F(WelcomeEndToEndTest, TheCloseButtonLeavesTheFlagClearedAndTheNextStartWelcomesAgain)
{
    {
        test::MivolkProcess mivolk;
        const quint32 window = waitForWelcome(mivolk);
        ASSERT_NE(window, 0u) << mivolk.log().toStdString();
        closeThroughWindowManager(window);
        ASSERT_TRUE(test::runEventsUntil([&] { return visibleWindow(mivolk.pid(), kWelcome) == 0; }));
        EXPECT_EQ(quit(mivolk), 0);
        // Not finished: no flag, and no launcher was asked for.
        EXPECT_FALSE(mivolk.logged(QStringLiteral("Onboarding completed")));
    }
    EXPECT_EQ(settingsFile().value(QStringLiteral("hasCompletedOnboarding")), QJsonValue(false));
    test::MivolkProcess again;
    EXPECT_NE(waitForWelcome(again), 0u) << again.log().toStdString();
    EXPECT_EQ(quit(again), 0);
}

TEST_F(WelcomeEndToEndTest, ResetOnboardingOnTheAboutTabWelcomesAtTheNextStartOnly)
{
    {
        // The application after its first run, in this process, so its settings window can be found.
        ServiceContainer::Options options;
        options.useSystemSecretStore = false;
        options.homeDirectory = m_home.home();
        ServiceContainer container(options);
        container.settingsManager().updateOnboardingCompleted(true);
        AppDelegate::Options delegateOptions;
        delegateOptions.openUrl = [](const QUrl &) { return true; };
        delegateOptions.terminate = [] {};
        AppDelegate delegate(container, delegateOptions);
        delegate.applicationDidFinishLaunching();
        test::processPendingEvents();

        delegate.showSettings();
        SettingsWindow *settings = nullptr;
        ASSERT_TRUE(test::runEventsUntil([&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *found = qobject_cast<SettingsWindow *>(widget); found && found->isActiveWindow()) {
                    settings = found;
                }
            }
            return settings != nullptr;
        }));
        SettingsView *tabs = settings->settingsView();
        ASSERT_TRUE(tabs->hasTab(SettingsTab::about));
        int aboutIndex = -1;
        for (int i = 0; i < tabs->count(); ++i) {
            aboutIndex = tabs->tabText(i) == QStringLiteral("About") ? i : aboutIndex;
        }
        clickAt(tabs->tabBar()->mapToGlobal(tabs->tabBar()->tabRect(aboutIndex).center()));
        ASSERT_TRUE(test::runEventsUntil([&] { return tabs->page(SettingsTab::about) != nullptr; }));
        QWidget *page = tabs->page(SettingsTab::about);
        auto *about = qobject_cast<AboutSettingsView *>(page);
        if (about == nullptr) {
            about = page->findChild<AboutSettingsView *>();
        }
        ASSERT_NE(about, nullptr);
        ASSERT_TRUE(test::runEventsUntil([&] { return about->isVisible(); }));
        QPushButton *reset = about->rowButton(QStringLiteral("Reset Onboarding"));
        clickAt(reset->mapToGlobal(reset->rect().center()));

        ASSERT_TRUE(test::runEventsUntil([&] { return about->presentedAlert() != nullptr; }));
        EXPECT_EQ(about->presentedAlert()->text(), QStringLiteral("Onboarding Reset"));
        EXPECT_FALSE(container.settingsManager().settings().hasCompletedOnboarding);
        EXPECT_EQ(settingsFile().value(QStringLiteral("hasCompletedOnboarding")), QJsonValue(false));
        about->presentedAlert()->buttons().value(0)->click();
        test::processPendingEvents();
        // Not in this run.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(widget->isVisible() && widget->windowTitle() == kWelcome);
        }
        delegate.applicationWillTerminate();
    }
    test::processPendingEvents();

    test::MivolkProcess restarted;
    EXPECT_NE(waitForWelcome(restarted), 0u) << restarted.log().toStdString();
    EXPECT_EQ(quit(restarted), 0);
}
