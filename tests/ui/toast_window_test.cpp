/*
 * Exercises the toast window and its view, and runs only under an X server. Each window is built
 * on the fixture's manual scheduler, so timed steps such as the auto-close and the slide-out
 * happen only when a test advances it. Showing and hiding still need the event loop, which the
 * tests pump through runEventsUntil. Input is synthesized as mouse events sent straight to the
 * view or its buttons. Outcomes are read back through the view's accessors: slide and drag
 * offsets, showing state, content scale and the message label's visible lines.
 */
#include "base/toast_manager.h"
#include "shown_text.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "ui/components/elided_label.h"
#include "ui/shell/toast_window.h"
#include "ui/style/window_style.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

class ToastWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips on any platform but xcb, since placement, activation and window visibility are
        // checked against a real X server.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
    }

    // The window borrows m_scheduler, so every window must be destroyed before the fixture; each
    // test keeps its windows in locals.
    std::unique_ptr<ToastWindow> makeWindow(ToastContent content)
    {
        auto window = std::make_unique<ToastWindow>(content, m_scheduler);
        return window;
    }

    // Presses at the toast's middle and drags upwards by dy points.
    static void drag(QWidget *view, int dy)
    {
        // The pointer moves on the screen; the toast follows it, so positions are fixed in screen coordinates.
        const QPoint start(view->width() / 2, view->height() / 2);
        const QPoint globalStart = view->mapToGlobal(start);
        auto send = [view, start, globalStart](QEvent::Type type, QPoint local, Qt::MouseButton button,
                                               Qt::MouseButtons buttons) {
            QMouseEvent event(type, local, globalStart + (local - start), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 5; ++step) {
            // Integer division spreads the drag over five moves: for dy = -25 they reach -5, -10,
            // -15, -20 and -25. The release comes at the full dy.
            send(QEvent::MouseMove, start + QPoint(0, dy * step / 5), Qt::NoButton, Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, start + QPoint(0, dy), Qt::LeftButton, Qt::NoButton);
    }

    test::ManualScheduler m_scheduler;
};

// Always builds a success toast; only the message, optional title and optional action vary.
ToastContent content(const QString &message, std::optional<QString> title = std::nullopt,
                     std::function<void()> action = {})
{
    return ToastContent{message, ToastType::success, std::move(title), std::move(action)};
}

} // namespace

TEST_F(ToastWindowTest, SitsInsideTheTopRightCornerWithoutTakingFocus)
{
    QLineEdit front;
    front.show();
    front.activateWindow();
    // A normal window is activated first, so the test can show that the toast leaves it active.
    ASSERT_TRUE(test::runEventsUntil([&] { return front.isActiveWindow(); }));

    auto window = makeWindow(content(QStringLiteral("Copied to clipboard")));
    window->showToast();
    ASSERT_TRUE(test::runEventsUntil([&] { return window->isVisible() && window->view()->slideOffset() == 0; }));

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->width(), 400);
    // available.right() + 1 is the exclusive right edge. Subtracting the 400-wide toast and a
    // 20-point margin puts it 20 points in from the right, and 20 points below the top of the
    // available area.
    EXPECT_EQ(window->pos(), QPoint(available.right() + 1 - 400 - 20, available.top() + 20));
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));

    // Clicking its close button leaves the other window active and hides the toast.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10),
                      window->view()->closeButton()->mapToGlobal(QPoint(10, 10)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The press and release both land at (10, 10) inside the close button, so the button sees a
    // complete click.
    QApplication::sendEvent(window->view()->closeButton(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10),
                        window->view()->closeButton()->mapToGlobal(QPoint(10, 10)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(window->view()->closeButton(), &release);
    EXPECT_TRUE(test::runEventsUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(front.isActiveWindow());
}

// Forty words ("word0 " to "word39 ") are far more than three lines at the width used.
TEST_F(ToastWindowTest, LongMessageIsCutToThreeLines)
{
    QString text;
    for (int i = 0; i < 40; ++i) {
        text += QStringLiteral("word%1 ").arg(i);
    }
    auto window = makeWindow(content(text));
    const ElidedLabel *label = window->view()->messageLabel();
    // The label may have no width before the window is shown, so 300 is used as the measuring
    // width in that case.
    const QStringList lines = label->visibleLines(label->width() > 0 ? label->width() : 300);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    const QStringList shortLines = window->view()->messageLabel()->visibleLines(300);
    EXPECT_LE(shortLines.size(), 3);
    // A single short word must stay on one line, with nothing cut.
    EXPECT_EQ(makeWindow(content(QStringLiteral("short")))->view()->messageLabel()->visibleLines(300).size(), 1);
}

TEST_F(ToastWindowTest, AMessageHoldingANameShowsItAsItStands)
{
    // Each name must come out as the single visible line, character for character. None of them
    // may be read as markup, and none may lose its ampersand.
    for (const QString &name : test::markupNames()) {
        SCOPED_TRACE(name.toStdString());
        const QString message = QStringLiteral("Installed ") + name + QStringLiteral(" to api");
        auto window = makeWindow(content(message));
        window->showToast();
        ASSERT_TRUE(test::runEventsUntil([&] { return window->isVisible(); }));
        const ElidedLabel *label = window->view()->messageLabel();
        EXPECT_EQ(label->visibleLines(label->width()), QStringList{message});
    }
}

TEST_F(ToastWindowTest, ActionButtonOnlyWithTitleAndAction)
{
    // A title with no action, or an action with no title, gives no button; only the third window,
    // with both, gets one.
    EXPECT_EQ(makeWindow(content(QStringLiteral("a"), QStringLiteral("Open"), {}))->view()->actionButton(), nullptr);
    EXPECT_EQ(makeWindow(content(QStringLiteral("b"), std::nullopt, [] {}))->view()->actionButton(), nullptr);

    int runs = 0;
    auto window = makeWindow(content(QStringLiteral("c"), QStringLiteral("Open"), [&runs] { ++runs; }));
    ASSERT_NE(window->view()->actionButton(), nullptr);
    window->showToast();
    ASSERT_TRUE(test::runEventsUntil([&] { return window->isVisible(); }));
    window->view()->actionButton()->click();
    // One click runs the action exactly once and starts the dismissal, so the view stops showing
    // at once while the window closes only after the scheduler moves on.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(window->view()->isShowing());
    m_scheduler.advance(200ms); // the slide-out, then the panel fades
    EXPECT_TRUE(test::runEventsUntil([&] { return !window->isVisible(); }));
}

TEST_F(ToastWindowTest, ClosesItselfFourSecondsAfterItIsShown)
{
    auto window = makeWindow(content(QStringLiteral("auto")));
    window->showToast();
    ASSERT_TRUE(test::runEventsUntil([&] { return window->isVisible(); }));
    // 3999 ms keeps it showing and one more millisecond dismisses it, pinning the limit at exactly
    // 4000 ms after showToast.
    m_scheduler.advance(3999ms);
    EXPECT_TRUE(window->view()->isShowing());
    m_scheduler.advance(1ms);
    EXPECT_FALSE(window->view()->isShowing());
    m_scheduler.advance(200ms);
    EXPECT_TRUE(test::runEventsUntil([&] { return !window->isVisible(); }));
    window->hideToast(); // hiding again is harmless
    EXPECT_TRUE(test::runEventsUntil([&] { return !window->isVisible(); }));
}

// Three drags on the same toast. Downward (+30) moves nothing; upward by 15 springs back to a zero
// offset; upward by 25 passes the threshold and dismisses.
TEST_F(ToastWindowTest, OnlyAnUpwardSwipeOfMoreThanTwentyPointsDismisses)
{
    auto window = makeWindow(content(QStringLiteral("swipe")));
    window->showToast();
    ASSERT_TRUE(test::runEventsUntil([&] { return window->view()->slideOffset() == 0; }));

    drag(window->view(), 30); // downwards: ignored
    EXPECT_EQ(window->view()->dragOffset(), 0);
    EXPECT_TRUE(window->view()->isShowing());

    drag(window->view(), -15); // upwards but short: springs back
    EXPECT_TRUE(window->view()->isShowing());
    EXPECT_TRUE(test::runEventsUntil([&] { return window->view()->dragOffset() == 0; }));

    drag(window->view(), -25);
    EXPECT_FALSE(window->view()->isShowing());
}

TEST_F(ToastWindowTest, PresenterPanelsDriveTheirWindowAndReleaseIt)
{
    // The presenter records the window behind each panel it creates. The QPointer shows whether
    // that window still exists after the panel goes.
    ToastWindowPresenter presenter(m_scheduler);
    std::unique_ptr<ToastPanel> panel = presenter.createPanel(content(QStringLiteral("through the port")));
    QPointer<ToastWindow> window = presenter.lastWindow();
    ASSERT_TRUE(window);
    panel->show();
    ASSERT_TRUE(test::runEventsUntil([&] { return window->isVisible(); }));
    // The panel is hidden twice, so a repeated hide must leave the window hidden rather than fail.
    panel->hide();
    panel->hide();
    ASSERT_TRUE(test::runEventsUntil([&] { return !window->isVisible(); }));
    panel.reset();
    // The window may be deleted only after events run, so the check waits for the QPointer to
    // become null rather than testing it at once.
    EXPECT_TRUE(test::runEventsUntil([&] { return window.isNull(); }));
}

TEST_F(ToastWindowTest, ContentGrowsIntoPlaceAndShrinksWhenDismissed)
{
    // Scaling shows only where windows can be see-through.
    struct Compositing {
        // The helper switches compositing on for this test and back off in its destructor, which
        // also runs when an ASSERT returns early.
        Compositing() { WindowStyle::setCompositingAvailable(true); }
        ~Compositing() { WindowStyle::setCompositingAvailable(false); }
    } compositing;

    auto window = makeWindow(content(QStringLiteral("scaled")));
    ToastView *view = window->view();
    // A new view starts at four fifths of full size and grows to 1.0 once shown.
    EXPECT_DOUBLE_EQ(view->contentScale(), 0.8);
    window->showToast();
    ASSERT_TRUE(test::runEventsUntil([&] { return view->contentScale() == 1.0; }));

    // At full size the card reaches the view's left edge; at four fifths, about its centre, it does not.
    const QPoint nearLeftEdge = view->mapTo(window.get(), QPoint(3, view->height() / 2));
    // A point 3 pixels in from the left edge at mid height has opaque pixels at full scale. At 0.8
    // the card shrinks about its centre, so that point becomes fully transparent.
    EXPECT_GT(window->grab().toImage().pixelColor(nearLeftEdge).alpha(), 0);
    view->setContentScale(0.8);
    EXPECT_EQ(window->grab().toImage().pixelColor(nearLeftEdge).alpha(), 0);
    view->setContentScale(1.0);

    view->dismiss();
    // dismiss() returns the scale to the same 0.8 it started from.
    EXPECT_TRUE(test::runEventsUntil([&] { return view->contentScale() == 0.8; }));
}
