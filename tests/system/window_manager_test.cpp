/*
 * These tests cover WindowManager::applyWindowPosition using fakes for the window mover, the
 * front-application tracker, accessibility trust and toasts. A PermissionManager sits in between
 * and is given this process's pid. The tests cover frame arithmetic inside the visible frame and
 * falling back to a remembered application while this process is in front. They also cover
 * failures that become toasts and toggling full screen without writing any frame.
 */
#include "platform/window_mover.h"
#include "support/fake_accessibility_trust.h"
#include "support/fake_front_application_tracker.h"
#include "support/log_capture.h"
#include "support/toast_recorder.h"
#include "system/permission_manager.h"
#include "system/window_manager.h"

#include <gtest/gtest.h>

#include <map>

using namespace mivolk;

namespace {

// The pid that the PermissionManager is given as this process's own.
constexpr qint64 kSelfPid = 100;

// A window counts as managed only if it has an entry in frames, and an empty frame there is
// managed but unreadable. isFullScreen answers only for windows listed in fullScreen.
// acceptsFrames sets both results of a frame write and the result of setFullScreen, and written
// records every frame write.
class FakeWindowMover final : public WindowMover {
public:
    QString reason;
    // Visible area 1440 by 870, starting at y 30; reset it to simulate no screen.
    std::optional<QRectF> visible = QRectF(0, 30, 1440, 870);
    std::map<std::uint32_t, QRectF> frames;   // managed windows and their frames
    std::map<std::uint32_t, bool> fullScreen; // windows whose state can be read
    bool acceptsFrames = true;
    QList<std::pair<std::uint32_t, QRectF>> written;

    QString unavailableReason() const override { return reason; }
    bool isManagedWindow(std::uint32_t window) const override { return frames.contains(window); }
    std::optional<QRectF> visibleFrame() const override { return visible; }
    std::optional<QRectF> windowFrame(std::uint32_t window) const override
    {
        const auto it = frames.find(window);
        // An empty stored frame reads as nullopt, which is what makes window 2 unreadable.
        return it == frames.end() || it->second.isEmpty() ? std::nullopt : std::optional(it->second);
    }
    FrameWrite setWindowFrame(std::uint32_t window, const QRectF &frame) override
    {
        written.append({window, frame});
        // Both results are false when acceptsFrames is off, which produces the "Both position and
        // size setting failed" log line.
        return {acceptsFrames, acceptsFrames};
    }
    std::optional<bool> isFullScreen(std::uint32_t window) const override
    {
        const auto it = fullScreen.find(window);
        return it == fullScreen.end() ? std::nullopt : std::optional(it->second);
    }
    bool setFullScreen(std::uint32_t window, bool on) override
    {
        // The requested state is recorded even when acceptsFrames is off.
        fullScreen[window] = on;
        return acceptsFrames;
    }
};

RunningApplication app(std::uint32_t window, qint64 pid, const char *name)
{
    return RunningApplication{window, pid, QString::fromLatin1(name), QString::fromLatin1(name).toLower()};
}

class WindowManagerTest : public ::testing::Test {
protected:
    WindowManagerTest()
    {
        // Window 1 has a readable frame, and window 2 is managed but unreadable. The tracker's
        // table has entries for pids 7 and 8 only, so pid 9 below is the no-windows case.
        m_mover.frames = {{1, QRectF(300, 200, 800, 600)}, {2, QRectF()}};
        m_tracker.windows = {{7, {1}}, {8, {2}}};
    }
    QStringList toasts()
    {
        QStringList messages;
        for (const ToastContent &toast : m_toasts.shown()) {
            messages.append(toast.message);
        }
        return messages;
    }

    test::LogCapture m_log;
    FakeWindowMover m_mover;
    test::FakeFrontApplicationTracker m_tracker;
    test::FakeAccessibilityTrust m_trust;
    test::ToastRecorder m_toasts;
    // Members are built in declaration order, so the fakes exist before m_permissions and
    // m_manager take references to them.
    PermissionManager m_permissions{m_tracker, m_trust, kSelfPid, &m_toasts.manager()};
    WindowManager m_manager{m_mover, m_permissions};
};

} // namespace

// rightHalf in the visible frame (0, 30, 1440, 870) gives x = 1440 / 2 = 720 and width 720, with
// the full height: (720, 30, 720, 870).
TEST_F(WindowManagerTest, MovesTheFrontWindowIntoTheWorkAreaAndActivatesIt)
{
    m_tracker.setFront(app(1, 7, "XTerm"));
    EXPECT_TRUE(m_manager.applyWindowPosition(WindowPosition::rightHalf));

    ASSERT_EQ(m_mover.written.size(), 1);
    EXPECT_EQ(m_mover.written[0], (std::pair<std::uint32_t, QRectF>{1, QRectF(720, 30, 720, 870)}));
    EXPECT_EQ(m_tracker.activated, QList{app(1, 7, "XTerm")});
    EXPECT_TRUE(toasts().isEmpty());
    EXPECT_TRUE(m_log.contains(QStringLiteral("Applying window position: right-half")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("Successfully applied window position: Right Half")));

    // Rows that read the current frame use it, or the centred 600 by 400 box when it cannot be read.
    m_tracker.setFront(app(1, 7, "XTerm"));
    m_manager.applyWindowPosition(WindowPosition::larger);
    // larger grows the frame (300, 200, 800, 600) by 25 on each side, giving (275, 175, 850, 650).
    EXPECT_EQ(m_mover.written.value(1).second, QRectF(275, 175, 850, 650));
    m_tracker.setFront(app(2, 8, "XTerm"));
    m_manager.applyWindowPosition(WindowPosition::center);
    // Window 2's frame cannot be read, so the 600 by 400 box is centred: x = (1440 - 600) / 2 =
    // 420 and y = 30 + (870 - 400) / 2 = 265.
    EXPECT_EQ(m_mover.written.value(2).second, QRectF(420, 265, 600, 400));
}

// XTerm was in front before this process, so maximize targets its window 1.
TEST_F(WindowManagerTest, WhileMivolkIsInFrontTheRememberedApplicationIsTheTarget)
{
    m_tracker.setFront(app(1, 7, "XTerm"));
    m_tracker.setFront(app(9, kSelfPid, "Mivolk"));

    EXPECT_TRUE(m_manager.applyWindowPosition(WindowPosition::maximize));
    ASSERT_EQ(m_mover.written.size(), 1);
    EXPECT_EQ(m_mover.written[0].first, 1u);
    EXPECT_FALSE(m_permissions.lastActiveApplication()); // forgotten after a success

    // Nothing remembered any more, and Mivolk in front: no target.
    m_tracker.activated.clear();
    // front is assigned directly instead of through setFront, and no application is remembered any
    // more, so there is no target.
    m_tracker.front = app(9, kSelfPid, "Mivolk");
    EXPECT_FALSE(m_manager.applyWindowPosition(WindowPosition::maximize));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("No Target Application: Please click on another application's "
                                                   "window first, then try the window management command.")});
}

// Pid 9 has no windows, so the first call fails with the no-windows toast.
TEST_F(WindowManagerTest, FailuresBecomeToastsAndKeepTheRememberedApplication)
{
    m_tracker.setFront(app(5, 9, "Gone"));
    EXPECT_FALSE(m_manager.applyWindowPosition(WindowPosition::leftHalf));
    EXPECT_EQ(toasts().value(0),
              QStringLiteral("No Windows Available: The target application doesn't have any windows to manage."));

    m_tracker.setFront(app(1, 7, "XTerm"));
    // Both parts of the frame write fail, which gives the operation-failed toast.
    m_mover.acceptsFrames = false;
    EXPECT_FALSE(m_manager.applyWindowPosition(WindowPosition::leftHalf));
    EXPECT_EQ(toasts().value(1), QStringLiteral("Operation Failed: The window management operation could not be "
                                                "completed. The target window may not support this operation."));
    EXPECT_TRUE(m_log.contains(QStringLiteral("Both position and size setting failed")));
    // After the failures the remembered application is kept and nothing is activated.
    EXPECT_TRUE(m_permissions.lastActiveApplication());
    EXPECT_TRUE(m_tracker.activated.isEmpty());

    m_mover.visible.reset();
    // Without a visible frame the failure is logged and adds a third toast.
    m_manager.applyWindowPosition(WindowPosition::leftHalf);
    EXPECT_TRUE(m_log.contains(QStringLiteral("Could not get main screen")));
    EXPECT_EQ(toasts().size(), 3);

    // No window management on this desktop: logged, no toast.
    m_trust.trusted = false;
    // When trust is refused, the call fails with a log line and no new toast.
    EXPECT_FALSE(m_manager.applyWindowPosition(WindowPosition::leftHalf));
    EXPECT_EQ(toasts().size(), 3);
    EXPECT_TRUE(m_log.contains(QStringLiteral("AXIsProcessTrusted returned false - permissions denied")));
}

TEST_F(WindowManagerTest, FullScreenFlipsTheStateAndSetsNoFrame)
{
    m_tracker.setFront(app(1, 7, "XTerm"));
    // The state of window 1 cannot be read yet, so it is turned on. The next call reads true and
    // turns it off, and no frame is ever written.
    m_manager.applyWindowPosition(WindowPosition::fullScreen); // state unknown: turned on
    EXPECT_EQ(m_mover.fullScreen[1], true);
    m_tracker.setFront(app(1, 7, "XTerm"));
    m_manager.applyWindowPosition(WindowPosition::fullScreen);
    EXPECT_EQ(m_mover.fullScreen[1], false);
    EXPECT_TRUE(m_mover.written.isEmpty());
    EXPECT_TRUE(m_log.contains(QStringLiteral("Successfully applied window position: Full Screen")));
}
