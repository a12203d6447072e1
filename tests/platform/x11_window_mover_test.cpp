/*
 * Exercises the X11 window mover against a live X server, with a real xterm as the window to move.
 * The fixture wires the mover, the front-application tracker and the accessibility trust into a
 * PermissionManager and a WindowManager, so each placement takes the same route the app uses.
 * SetUp waits for three things in order: the mover to become usable, the window manager to list
 * the xterm, and the xterm to be active. Only then does the front window mean this xterm. Each
 * placement is asked of WindowManager and then polled through the mover until the frame it reads
 * back settles within closeTo's tolerance.
 */
#include "platform/linux/x11_accessibility_trust.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_front_application_tracker.h"
#include "platform/linux/x11_window_mover.h"
#include "support/event_loop.h"
#include "support/x11_clients.h"
#include "system/permission_manager.h"
#include "system/window_manager.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cmath>

using namespace mivolk;

namespace {

// xterm sizes itself in whole character cells, so a frame may come out up to one cell smaller than asked.
constexpr double kCell = 20;

// Position must match to within 1 pixel either way. Size may be up to 1 pixel larger but must stay
// less than one cell smaller. For an expected width of 720, any width above 700 and up to 721
// passes.
bool closeTo(const QRectF &actual, const QRectF &expected)
{
    return std::abs(actual.x() - expected.x()) <= 1 && std::abs(actual.y() - expected.y()) <= 1 &&
           actual.width() <= expected.width() + 1 && actual.width() > expected.width() - kCell &&
           actual.height() <= expected.height() + 1 && actual.height() > expected.height() - kCell;
}

std::string text(const std::optional<QRectF> &rect)
{
    // No frame was read at all, for example when the window could not be queried; the failure
    // message then says "none".
    if (!rect) {
        return "none";
    }
    return QStringLiteral("(%1, %2, %3 x %4)")
        .arg(rect->x())
        .arg(rect->y())
        .arg(rect->width())
        .arg(rect->height())
        .toStdString();
}

// A dock on its own connection that reserves a strip along the top of the screen, as a panel does.
class TopPanel {
public:
    // Uses its own connection so the panel is a separate client from Qt's, as a real panel would
    // be, and the window manager treats it that way.
    explicit TopPanel(std::uint32_t height) : m_connection(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, screen->width_in_pixels,
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
                          nullptr);
        const std::uint32_t dock = internAtom(m_connection, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window,
                            internAtom(m_connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
        // Per EWMH the twelve values are left, right, top and bottom widths followed by start/end
        // pairs. Here only the top strip is reserved: height pixels deep, running from x 0 to the
        // last column of the screen.
        const std::uint32_t strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, screen->width_in_pixels - 1u, 0, 0};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window,
                            internAtom(m_connection, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
        // The flush sends the requests now; otherwise the window manager might not see the dock
        // before the test starts waiting for the visible frame to shrink.
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    // Destroying the dock frees the reserved strip again, so later tests see the full visible
    // frame.
    ~TopPanel()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }
    // Copying is deleted because a copy would destroy the window and close the connection a second
    // time.
    TopPanel(const TopPanel &) = delete;
    TopPanel &operator=(const TopPanel &) = delete;

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_window = 0;
};

// Members are built in declaration order, which matters here: m_permissions needs m_tracker and
// m_trust already built, and m_manager needs m_mover and m_permissions.
class X11WindowMoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without an X11 connection in Qt there is nothing to test, so the test is skipped rather
        // than failed.
        if (!qtX11Connection()) {
            GTEST_SKIP() << x11UnavailableReason().toStdString();
        }
        // On a busy machine the window manager may still be starting.
        ASSERT_TRUE(test::runEventsUntil([this] { return m_mover.unavailableReason().isEmpty(); }, 10000))
            << m_mover.unavailableReason().toStdString();
        // A zero id means the xterm never produced a window.
        ASSERT_NE(m_xterm.window(), 0u);
        // Window ids come back after a client quits: until the window manager lists this window, an active
        // window with the same id may still be the previous xterm's.
        ASSERT_TRUE(test::runEventsUntil([this] { return m_mover.isManagedWindow(m_xterm.window()); }));
        // WindowManager places the front window, so the xterm must be active before any placement
        // is asked for.
        m_xterm.activate();
        ASSERT_TRUE(test::runEventsUntil([this] { return m_xterm.isActive(); }));
    }

    // Applies the placement to the front window and waits until the window manager has placed it.
    ::testing::AssertionResult place(WindowPosition position, const QRectF &expected)
    {
        // A false return means WindowManager refused or could not apply the placement, so there is
        // no frame worth waiting for.
        if (!m_manager.applyWindowPosition(position)) {
            return ::testing::AssertionFailure() << toString(position).toStdString() << " was not applied";
        }
        std::optional<QRectF> frame;
        // frame keeps the last value read, so that a timeout reports where the window actually
        // ended up.
        const bool placed = test::runEventsUntil([&] {
            frame = m_mover.windowFrame(m_xterm.window());
            return frame && closeTo(*frame, expected);
        });
        if (!placed) {
            return ::testing::AssertionFailure()
                   << toString(position).toStdString() << ": " << text(frame) << ", expected " << text(expected);
        }
        return ::testing::AssertionSuccess();
    }

    test::XtermWindow m_xterm;
    X11WindowMover m_mover;
    X11FrontApplicationTracker m_tracker;
    X11AccessibilityTrust m_trust;
    PermissionManager m_permissions{m_tracker, m_trust, QCoreApplication::applicationPid()};
    WindowManager m_manager{m_mover, m_permissions};
};

} // namespace

TEST_F(X11WindowMoverTest, MovesARealWindowToPlacementsAndReadsItBack)
{
    // Every expected frame below is computed from this area, using the same calculateFrame the app
    // uses.
    const std::optional<QRectF> visible = m_mover.visibleFrame();
    ASSERT_TRUE(visible);
    // The frame counts the window manager's title bar: a placement puts the frame, not the client, in place.
    xcb_connection_t *c = qtX11Connection()->connection;
    std::vector<std::uint32_t> extents;
    ASSERT_TRUE(test::runEventsUntil([&] {
        // Per EWMH the property holds left, right, top and bottom frame widths. It may appear only
        // after the window manager has framed the window, hence the wait.
        extents = readWindowProperty32List(c, m_xterm.window(), internAtom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
        return extents.size() == 4;
    })) << extents.size();
    // The top extent is the title bar, so a nonzero value shows the frame is larger than the
    // client area.
    EXPECT_GT(extents[2], 0u);
    for (const WindowPosition position : {WindowPosition::leftHalf, WindowPosition::bottomRight,
                                          WindowPosition::centerProminently, WindowPosition::lastThird}) {
        // Passing no current frame is fine for these placements, because their size comes from the
        // visible area alone.
        EXPECT_TRUE(place(position, *calculateFrame(position, *visible, std::nullopt)));
    }
    // "center" keeps the current size.
    const QRectF current = *m_mover.windowFrame(m_xterm.window());
    EXPECT_TRUE(place(WindowPosition::center, *calculateFrame(WindowPosition::center, *visible, current)));
}

TEST_F(X11WindowMoverTest, PlacementsStayOutOfAPanelsReservedStrip)
{
    const TopPanel panel(40);
    // The visible frame updates asynchronously once the window manager notices the strut, so the
    // test waits until its top reaches the panel's 40-pixel height.
    ASSERT_TRUE(test::runEventsUntil([&] { return m_mover.visibleFrame() && m_mover.visibleFrame()->y() == 40; }))
        << text(m_mover.visibleFrame());
    const QRectF visible = *m_mover.visibleFrame();
    EXPECT_LE(visible.y() + visible.height(), 900);
    // The panel may have taken the focus as it appeared.
    m_xterm.activate();
    ASSERT_TRUE(test::runEventsUntil([this] { return m_xterm.isActive(); }));

    EXPECT_TRUE(place(WindowPosition::maximize, visible));
    // The top half starts just below the panel at y 40 and takes half the reduced visible height.
    EXPECT_TRUE(place(WindowPosition::topHalf, QRectF(visible.x(), 40, visible.width(), visible.height() / 2)));
}

TEST_F(X11WindowMoverTest, AMaximisedWindowIsReleasedBeforeItIsPlaced)
{
    const std::uint32_t window = m_xterm.window();
    // Maximised the way a pager asks for it.
    xcb_connection_t *c = qtX11Connection()->connection;
    // Per EWMH the data is: action 1 (add), the two maximised states, and source indication 2 (a
    // pager).
    test::askWindowManager(
        window, "_NET_WM_STATE",
        {1, internAtom(c, "_NET_WM_STATE_MAXIMIZED_VERT"), internAtom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"), 2});
    const QRectF visible = *m_mover.visibleFrame();
    // The test waits until the window manager has actually maximised the window, judged by a width
    // within one cell of the visible width.
    ASSERT_TRUE(test::runEventsUntil([&] {
        const auto frame = m_mover.windowFrame(window);
        return frame && frame->width() > visible.width() - kCell;
    }));

    // Reaching the right half shows that the maximised state no longer holds the window at full
    // size.
    EXPECT_TRUE(place(WindowPosition::rightHalf, *calculateFrame(WindowPosition::rightHalf, visible, std::nullopt)));
}

TEST_F(X11WindowMoverTest, FullScreenIsToggledAndReadBack)
{
    const std::uint32_t window = m_xterm.window();
    // Starting out not full screen makes the first apply a switch on.
    ASSERT_EQ(m_mover.isFullScreen(window), false);

    ASSERT_TRUE(m_manager.applyWindowPosition(WindowPosition::fullScreen));
    ASSERT_TRUE(test::runEventsUntil([&] { return m_mover.isFullScreen(window) == true; }));
    EXPECT_TRUE(test::runEventsUntil([&] {
        const auto frame = m_mover.windowFrame(window);
        // A width of at least 1440 less one cell counts as having gone full screen.
        return frame && frame->width() >= 1440 - kCell;
    })) << text(m_mover.windowFrame(window));

    // Applying fullScreen a second time toggles it off again.
    ASSERT_TRUE(m_manager.applyWindowPosition(WindowPosition::fullScreen));
    EXPECT_TRUE(test::runEventsUntil([&] { return m_mover.isFullScreen(window) == false; }));
}

TEST_F(X11WindowMoverTest, AWindowThatIsGoneIsNotManaged)
{
    // Neither 0 nor 0x7fffffff is listed by the window manager, so each call must answer
    // negatively rather than act.
    EXPECT_FALSE(m_mover.isManagedWindow(0));
    EXPECT_FALSE(m_mover.isManagedWindow(0x7fffffff));
    EXPECT_FALSE(m_mover.isFullScreen(0x7fffffff));
    EXPECT_FALSE(m_mover.setFullScreen(0x7fffffff, true));
    // The FrameWrite result reports position and size separately; for this window neither was set.
    const WindowMover::FrameWrite written = m_mover.setWindowFrame(0x7fffffff, QRectF(0, 0, 100, 100));
    EXPECT_FALSE(written.positionSet || written.sizeSet);
}
