#include "launcher/active_application_memory.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_front_application_tracker.h"
#include "support/event_loop.h"

#include <QtCore/QProcess>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// A real X client in its own process.
class Xterm {
public:
    Xterm()
    {
        m_process.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("40x10")});
        m_process.waitForStarted(5000);
        // Wait for its window to be managed.
        test::runEventsUntil(
            [this] {
                m_window =
                    xdotool({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(m_process.processId())})
                        .section(QLatin1Char('\n'), 0, 0)
                        .toUInt();
                return m_window != 0;
            },
            10000);
    }
    ~Xterm()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    qint64 pid() const { return m_process.processId(); }
    std::uint32_t window() const { return m_window; }
    void activate()
    {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(m_window)});
    }

private:
    QProcess m_process;
    std::uint32_t m_window = 0;
};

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
    Xterm xterm;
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
    Xterm xterm;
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
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(own.winId())});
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
        Xterm xterm;
        ASSERT_NE(xterm.window(), 0u);
        gone.windowId = xterm.window();
        gone.processId = xterm.pid();
    }
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_tracker.activate(gone); }));
    EXPECT_FALSE(m_tracker.activate(RunningApplication{}));
}
