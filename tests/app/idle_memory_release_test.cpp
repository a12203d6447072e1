/*
 * Checks when IdleMemoryRelease calls its release callback, driving it through a plain widget's
 * visibility, a ToolsScanState and a manually advanced scheduler. The callback only counts calls
 * into m_releases, so each test reads how many releases a sequence of opens, closes, scans and
 * waits produced.
 */
#include "app/idle_memory_release.h"
#include "search/tools_manager.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

class IdleMemoryReleaseTest : public ::testing::Test {
protected:
    void open()
    {
        m_launcher.show();
        // show() is only seen as visible once the event loop has run, so the test waits for that
        // before any close or timing starts.
        ASSERT_TRUE(test::runEventsUntil([&] { return m_launcher.isVisible(); }));
    }
    void close() { m_launcher.hide(); }
    void wait(std::chrono::milliseconds span) { m_scheduler.advance(span); }

    QWidget m_launcher;
    ToolsScanState m_scanState;
    test::ManualScheduler m_scheduler;
    int m_releases = 0;
    // Members initialise in declaration order, so the widget, scan state, scheduler and counter
    // already exist when the release object is built from them.
    IdleMemoryRelease m_release{m_launcher, m_scanState, m_scheduler, [this] { ++m_releases; }};
    const std::chrono::milliseconds m_delay = IdleMemoryRelease::kDelayAfterClose;
};

TEST_F(IdleMemoryReleaseTest, ReleasesOnceTheLauncherHasBeenClosedForTheDelay)
{
    open();
    close();
    wait(m_delay - 1ms);
    EXPECT_EQ(m_releases, 0);
    wait(1ms);
    EXPECT_EQ(m_releases, 1);
    // Ten more delays still leave one release: a close schedules the release a single time.
    wait(10 * m_delay);
    EXPECT_EQ(m_releases, 1);
}

TEST_F(IdleMemoryReleaseTest, OpeningAgainOrAScanStartingCallsItOff)
{
    open();
    close();
    wait(m_delay / 2);
    open();
    wait(2 * m_delay);
    EXPECT_EQ(m_releases, 0);

    close();
    wait(m_delay / 2);
    // The scan starts halfway through the delay, and the pending release is dropped rather than
    // merely postponed.
    m_scanState.setIsScanning(true);
    wait(2 * m_delay);
    EXPECT_EQ(m_releases, 0);
}

TEST_F(IdleMemoryReleaseTest, AScanRunningWhenTheLauncherClosesIsWaitedFor)
{
    open();
    m_scanState.setIsScanning(true);
    close();
    // A scan that is running when the launcher closes holds the release back, however long the
    // wait.
    wait(2 * m_delay);
    EXPECT_EQ(m_releases, 0);
    m_scanState.setIsScanning(false);
    // The full delay is counted again from the scan's end.
    wait(m_delay);
    EXPECT_EQ(m_releases, 1);

    // A scan that ends while the launcher is open leaves nothing to do until it closes.
    open();
    m_scanState.setIsScanning(true);
    m_scanState.setIsScanning(false);
    wait(2 * m_delay);
    EXPECT_EQ(m_releases, 1);
}

} // namespace
