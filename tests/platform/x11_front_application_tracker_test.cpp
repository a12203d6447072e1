#include "launcher/active_application_memory.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_front_application_tracker.h"
#include "support/event_loop.h"
#include "support/x11_clients.h"

#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

class X11FrontApplicationTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qtX11Connection()) {
            GTEST_SKIP() << x11UnavailableReason().toStdString();
        }
    }
    bool frontIs(qint64 pid)
    {
        return test::runEventsUntil([&] {
            const auto front = m_tracker.frontApplication();
            return front && front->processId == pid;
        });
    }

    X11FrontApplicationTracker m_tracker;
};

} // namespace

TEST_F(X11FrontApplicationTrackerTest, ReportsTheActiveWindowsProcessAndClass)
{
    test::XtermWindow xterm;
    ASSERT_NE(xterm.window(), 0u);
    xterm.activate();
    ASSERT_TRUE(frontIs(xterm.pid()));
    const auto front = m_tracker.frontApplication();
    EXPECT_EQ(front->windowId, xterm.window());
    EXPECT_EQ(front->name, QStringLiteral("XTerm"));
    EXPECT_EQ(front->identifier, QStringLiteral("xterm"));
}

TEST_F(X11FrontApplicationTrackerTest, MemoryIgnoresThisApplicationAndActivationRestoresTheOther)
{
    test::XtermWindow xterm;
    ASSERT_NE(xterm.window(), 0u);
    xterm.activate();
    ASSERT_TRUE(frontIs(xterm.pid()));

    ActiveApplicationMemory memory(m_tracker, QCoreApplication::applicationPid());
    memory.updateLastActiveApplication();
    ASSERT_TRUE(memory.lastActiveApplication().has_value());
    EXPECT_EQ(memory.lastActiveApplication()->processId, xterm.pid());

    QWidget own;
    own.setWindowTitle(QStringLiteral("own"));
    own.resize(200, 100);
    own.show();
    // One activation request only: a second one still on its way would take the focus back later.
    ASSERT_TRUE(test::runEventsUntil([&] { return own.isVisible() && own.windowHandle()->isExposed(); }));
    test::runXdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(own.winId())});
    ASSERT_TRUE(frontIs(QCoreApplication::applicationPid()));
    memory.updateLastActiveApplication(); // this application in front: the remembered one stays
    EXPECT_EQ(memory.lastActiveApplication()->processId, xterm.pid());

    ASSERT_TRUE(m_tracker.activate(*memory.lastActiveApplication()));
    EXPECT_TRUE(frontIs(xterm.pid()));
}

TEST_F(X11FrontApplicationTrackerTest, ActivatingAWindowThatIsGoneFails)
{
    RunningApplication gone;
    {
        test::XtermWindow xterm;
        ASSERT_NE(xterm.window(), 0u);
        gone.windowId = xterm.window();
        gone.processId = xterm.pid();
    }
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_tracker.activate(gone); }));
    EXPECT_FALSE(m_tracker.activate(RunningApplication{}));
}
