#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_global_click_monitor.h"
#include "support/event_loop.h"
#include "support/x11_clients.h"

#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

class X11GlobalClickMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qtX11Connection()) {
            GTEST_SKIP() << x11UnavailableReason().toStdString();
        }
    }

    // Clicks with the given button at a point of the xterm.
    void clickXterm(int button)
    {
        test::runXdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(m_xterm.window()),
                          QStringLiteral("20"), QStringLiteral("20"), QStringLiteral("click"),
                          QString::number(button)});
    }

    // A left click on the xterm, then waits until it is reported: X delivers events in order, so every click
    // before it has been seen by then.
    void sentinelClick(int expected)
    {
        clickXterm(1);
        ASSERT_TRUE(test::runEventsUntil([&] { return m_clicks == expected; })) << m_clicks;
    }

    test::XtermWindow m_xterm;
    X11GlobalClickMonitor m_monitor;
    int m_clicks = 0;
};

} // namespace

TEST_F(X11GlobalClickMonitorTest, LeftAndRightClicksInOtherApplicationsAreReported)
{
    ASSERT_TRUE(m_monitor.start([this] { ++m_clicks; }));
    clickXterm(1);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_clicks == 1; }));
    clickXterm(3);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_clicks == 2; }));
    clickXterm(2); // the middle button pastes; it is no click to close on
    sentinelClick(3);
}

TEST_F(X11GlobalClickMonitorTest, ClicksOnTheApplicationsOwnWindowsAreNotReported)
{
    QWidget own;
    own.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    own.setGeometry(600, 400, 200, 100);
    own.show();
    ASSERT_TRUE(test::runEventsUntil([&] { return own.isVisible() && own.windowHandle()->isExposed(); }));

    ASSERT_TRUE(m_monitor.start([this] { ++m_clicks; }));
    const QPoint inside = own.mapToGlobal(QPoint(100, 50));
    test::runXdotool({QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y()),
                      QStringLiteral("click"), QStringLiteral("1")});
    sentinelClick(1);
}

TEST_F(X11GlobalClickMonitorTest, NothingIsReportedWhileStopped)
{
    ASSERT_TRUE(m_monitor.start([this] { ++m_clicks; }));
    m_monitor.stop();
    m_monitor.stop(); // harmless twice
    clickXterm(1);
    test::runXdotool({QStringLiteral("getactivewindow")}); // the click has reached the server
    test::processPendingEvents();

    // A new start reports only what happens from then on, to the new callback.
    int later = 0;
    ASSERT_TRUE(m_monitor.start([&later] { ++later; }));
    clickXterm(1);
    ASSERT_TRUE(test::runEventsUntil([&] { return later == 1; }));
    EXPECT_EQ(m_clicks, 0);
}

TEST_F(X11GlobalClickMonitorTest, AClickMadeBeforeAStartIsNotReportedToIt)
{
    // Still running from an earlier start: a click made before the next start, but not read yet (the event loop was
    // busy), belongs to the earlier one and reaches neither.
    ASSERT_TRUE(m_monitor.start([this] { ++m_clicks; }));
    clickXterm(1);
    test::runXdotool({QStringLiteral("getactivewindow")}); // the click has reached the server
    int later = 0;
    ASSERT_TRUE(m_monitor.start([&later] { ++later; }));
    test::processPendingEvents(); // what has arrived is read: the old click, were it still there, apart from the next
    clickXterm(1);
    ASSERT_TRUE(test::runEventsUntil([&] { return later >= 1; }));
    test::processPendingEvents();
    EXPECT_EQ(later, 1);
    EXPECT_EQ(m_clicks, 0);
}
