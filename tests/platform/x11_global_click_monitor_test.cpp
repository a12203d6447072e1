#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_global_click_monitor.h"
#include "support/event_loop.h"
#include "support/x11_clients.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace mivolk;

namespace {

const char *nameOf(ClickTarget target)
{
    switch (target) {
    case ClickTarget::activatedWindow:
        return "activatedWindow";
    case ClickTarget::nothingActivated:
        return "nothingActivated";
    case ClickTarget::ownWindow:
        return "ownWindow";
    }
    return "?";
}

// Where the pointer is and the window the X server has under it, with its name, for a failure's message.
QString whatIsUnderThePointer()
{
    const QString location = test::runXdotool({QStringLiteral("getmouselocation")});
    const QString window = location.section(QStringLiteral("window:"), 1).trimmed();
    return location + QStringLiteral(" \"") + test::runXdotool({QStringLiteral("getwindowname"), window}) +
           QLatin1Char('"');
}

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
    std::function<void(ClickTarget)> counting()
    {
        return [this](ClickTarget) { ++m_clicks; };
    }

    test::XtermWindow m_xterm;
    X11GlobalClickMonitor m_monitor;
    int m_clicks = 0;
};

} // namespace

TEST_F(X11GlobalClickMonitorTest, LeftAndRightClicksInOtherApplicationsAreReported)
{
    ASSERT_TRUE(m_monitor.start(counting()));
    clickXterm(1);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_clicks == 1; }));
    clickXterm(3);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_clicks == 2; }));
    clickXterm(2); // the middle button pastes; it is no click to close on
    sentinelClick(3);
}

// What is under the pointer tells what the window manager makes of a click: only another application's normal
// window, dialog or utility window that takes the keyboard is made active.
TEST_F(X11GlobalClickMonitorTest, EachClickSaysWhatItLandedOn)
{
    QWidget own;
    own.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    own.setGeometry(600, 400, 200, 100);
    own.show();
    ASSERT_TRUE(test::runEventsUntil([&] { return own.isVisible() && own.windowHandle()->isExposed(); }));

    using Shape = test::ForeignWindow::Shape; // type, input, takeFocus, overrideRedirect
    struct Case {
        const char *name;
        std::optional<Shape> shape; // none: the xterm, the application's own window or the background
        ClickTarget target;
    };
    const Case cases[] = {
        {"an xterm", std::nullopt, ClickTarget::activatedWindow},
        {"a window without a type", Shape{}, ClickTarget::activatedWindow},
        {"a dialog", Shape{"_NET_WM_WINDOW_TYPE_DIALOG", true, false, false}, ClickTarget::activatedWindow},
        {"a utility window", Shape{"_NET_WM_WINDOW_TYPE_UTILITY", std::nullopt, false, false},
         ClickTarget::activatedWindow},
        {"a window that takes the keyboard itself", Shape{nullptr, false, true, false}, ClickTarget::activatedWindow},
        {"a window that takes no keyboard", Shape{"_NET_WM_WINDOW_TYPE_NORMAL", false, false, false},
         ClickTarget::nothingActivated},
        {"a dock", Shape{"_NET_WM_WINDOW_TYPE_DOCK", std::nullopt, false, false}, ClickTarget::nothingActivated},
        {"the desktop's window", Shape{"_NET_WM_WINDOW_TYPE_DESKTOP", std::nullopt, false, false},
         ClickTarget::nothingActivated},
        {"a notification", Shape{"_NET_WM_WINDOW_TYPE_NOTIFICATION", std::nullopt, false, false},
         ClickTarget::nothingActivated},
        {"a pop-up no window manager handles", Shape{nullptr, std::nullopt, false, true},
         ClickTarget::nothingActivated},
        {"the bare background", std::nullopt, ClickTarget::nothingActivated},
        {"the application's own window", std::nullopt, ClickTarget::ownWindow},
    };
    std::vector<ClickTarget> reported;
    ASSERT_TRUE(m_monitor.start([&reported](ClickTarget target) { reported.push_back(target); }));
    int column = 0;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        std::optional<test::ForeignWindow> foreign;
        QStringList click;
        if (each.shape) {
            // Side by side along the bottom, clear of the xterm and the application's window.
            foreign.emplace(*each.shape, QRect(10 + 155 * column++, 600, 140, 100));
            ASSERT_NE(foreign->window(), 0u);
            click = {QStringLiteral("--window"), QString::number(foreign->window()), QStringLiteral("70"),
                     QStringLiteral("50")};
        } else if (each.target == ClickTarget::activatedWindow) {
            click = {QStringLiteral("--window"), QString::number(m_xterm.window()), QStringLiteral("20"),
                     QStringLiteral("20")};
        } else if (each.target == ClickTarget::ownWindow) {
            // Where the X server has it, on top: the toolkit's idea of where the window is can lag behind the window
            // manager's placing of it, and another window may have been placed over it.
            click = {QStringLiteral("--window"), QString::number(own.winId()), QStringLiteral("100"),
                     QStringLiteral("50")};
            test::runXdotool(QStringList{QStringLiteral("mousemove")} + click);
            own.raise();
            ASSERT_TRUE(test::runEventsUntil([&] {
                return QGuiApplication::topLevelAt(QCursor::pos()) == own.windowHandle();
            })) << whatIsUnderThePointer().toStdString();
        } else {
            click = {QStringLiteral("1430"), QStringLiteral("450")};
        }
        const std::size_t before = reported.size();
        test::runXdotool(QStringList{QStringLiteral("mousemove")} + click +
                         QStringList{QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(test::runEventsUntil([&] { return reported.size() == before + 1; }));
        EXPECT_STREQ(nameOf(reported.back()), nameOf(each.target)) << whatIsUnderThePointer().toStdString();
    }
}

TEST_F(X11GlobalClickMonitorTest, NothingIsReportedWhileStopped)
{
    ASSERT_TRUE(m_monitor.start(counting()));
    m_monitor.stop();
    m_monitor.stop(); // harmless twice
    clickXterm(1);
    test::runXdotool({QStringLiteral("getactivewindow")}); // the click has reached the server
    test::processPendingEvents();

    // A new start reports only what happens from then on, to the new callback.
    int later = 0;
    ASSERT_TRUE(m_monitor.start([&later](ClickTarget) { ++later; }));
    clickXterm(1);
    ASSERT_TRUE(test::runEventsUntil([&] { return later == 1; }));
    EXPECT_EQ(m_clicks, 0);
}

TEST_F(X11GlobalClickMonitorTest, AClickMadeBeforeAStartIsNotReportedToIt)
{
    // Still running from an earlier start: a click made before the next start, but not read yet (the event loop was
    // busy), belongs to the earlier one and reaches neither.
    ASSERT_TRUE(m_monitor.start(counting()));
    clickXterm(1);
    test::runXdotool({QStringLiteral("getactivewindow")}); // the click has reached the server
    int later = 0;
    ASSERT_TRUE(m_monitor.start([&later](ClickTarget) { ++later; }));
    test::processPendingEvents(); // what has arrived is read: the old click, were it still there, apart from the next
    clickXterm(1);
    ASSERT_TRUE(test::runEventsUntil([&] { return later >= 1; }));
    test::processPendingEvents();
    EXPECT_EQ(later, 1);
    EXPECT_EQ(m_clicks, 0);
}
