// The launcher opened by its hot key many times in a row while another application takes the focus between the
// openings: every opening is centred on the pointer's screen, takes the keyboard into its search field and stays
// until it is closed. What one showing leaves on its way (the window manager's reports, a click read late, a focus
// change) must not reach the next one, and the other application taking the focus still closes it.
#include "e2e/running_app.h"
#include "launcher/launcher_geometry.h"
#include "search/tools_manager.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QCursor>
#include <QtGui/QMoveEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Notes each hide of the launcher that the test did not ask for, with the opening it ended.
class UnaskedHides final : public QObject {
public:
    explicit UnaskedHides(QWidget &window) { window.installEventFilter(this); }

    QString opening;
    int asked = 0; // hides asked for and not seen yet
    QStringList seen;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            if (asked > 0) {
                --asked;
            } else {
                seen.append(opening);
            }
        }
        return false;
    }
};

// Notes the places Qt reports the launcher moved to.
class MoveReports final : public QObject {
public:
    explicit MoveReports(QWidget &window) { window.installEventFilter(this); }

    QList<QPoint> seen;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Move) {
            seen.append(static_cast<QMoveEvent *>(event)->pos());
        }
        return false;
    }
};

class LauncherOpeningsTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        if (!onXServer()) {
            GTEST_SKIP() << kNeedsX;
        }
        // A few components, so that a typed letter finds results and the panel grows and shrinks between openings.
        for (const char *name : {"review-code", "release-notes", "refactor-module"}) {
            ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral(".claude/skills/%1/SKILL.md").arg(name)),
                                        QStringLiteral("---\nname: %1\ndescription: Does %1\n---\nBody.\n")
                                            .arg(QString::fromLatin1(name))
                                            .toUtf8()));
        }
        startApp();
        ASSERT_TRUE(test::runEventsUntil([&] { return m_container->toolsManager().tools().size() >= 3; }));
    }

    // The launcher's frame as the X server has it (what a person sees), against the centring rule on the screen
    // under the pointer.
    ::testing::AssertionResult centredOnPointerScreen() const
    {
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        const QRect frame = test::windowOnRoot(std::uint32_t(launcher().winId()));
        const QPoint expected =
            LauncherGeometry::centeredOrigin(QRectF(screen->availableGeometry()), QSizeF(frame.size())).toPoint();
        if ((frame.topLeft() - expected).manhattanLength() <= 2) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the frame is at " << frame.x() << "," << frame.y() << " (" << frame.width() << "x" << frame.height()
               << "), not at " << expected.x() << "," << expected.y();
    }
};

} // namespace

TEST_F(LauncherOpeningsTest, FiftyOpeningsWhileAnotherApplicationTakesTheFocusAreCentredFocusedAndStay)
{
    test::XtermWindow terminal;
    ASSERT_NE(terminal.window(), 0u);
    UnaskedHides hides(launcher());
    QLineEdit *field = launcher().view()->searchField()->lineEdit();

    for (int i = 0; i < 50; ++i) {
        hides.opening = QStringLiteral("opening %1").arg(i + 1);
        SCOPED_TRACE(hides.opening.toStdString());
        // Between two openings the other application takes the focus: asked through the window manager as a pager
        // does, or clicked into, with the launcher key pressed once it is in front or at once after the click. Every
        // fourth time the launcher is closed with Escape and opened again in one go, as a quick hand on a busy
        // machine does: the closing's window manager work and focus changes are still on their way.
        switch (i % 4) {
        case 0:
            terminal.activate();
            ASSERT_TRUE(test::runEventsUntil([&] { return terminal.isActive(); }));
            pressLauncherKey();
            break;
        case 1:
            terminal.click();
            ASSERT_TRUE(test::runEventsUntil([&] { return terminal.isActive(); }));
            pressLauncherKey();
            break;
        case 2:
            terminal.click();
            pressLauncherKey();
            break;
        default:
            hides.asked = 1;
            test::runXdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Escape"),
                              QStringLiteral("ctrl+shift+space")});
            ASSERT_TRUE(test::runEventsUntil([&] { return hides.asked == 0; })) << "Escape did not close it";
            break;
        }
        ASSERT_TRUE(launcherHasTheKeyboard())
            << "the launcher did not take the keyboard; hidden unasked: " << hides.seen.join(u", ").toStdString();
        EXPECT_TRUE(centredOnPointerScreen()) << "as it took the keyboard";

        // A letter typed goes into the field, and the launcher stays where it is.
        const QString letter(QChar(u'a' + i % 26));
        test::runXdotool({QStringLiteral("type"), letter});
        ASSERT_TRUE(test::runEventsUntil([&] { return field->text() == letter; }))
            << "typed \"" << letter.toStdString() << "\", the field has \"" << field->text().toStdString() << "\"";
        EXPECT_TRUE(centredOnPointerScreen()) << "after typing";
        ASSERT_TRUE(hides.seen.isEmpty()) << "hidden unasked: " << hides.seen.join(u", ").toStdString();

        // Closed by Escape or by the launcher key; every tenth time by the other application taking the focus,
        // which closes it as a click elsewhere does. Before an opening that closes it itself, it stays.
        if (i % 4 == 2) {
            continue;
        }
        hides.asked = 1;
        if (i % 10 == 9) {
            terminal.activate();
        } else if (i % 2 == 0) {
            test::runXdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        } else {
            pressLauncherKey();
        }
        ASSERT_TRUE(test::runEventsUntil([&] { return !launcher().isLauncherVisible(); })) << "it did not close";
    }
}

TEST_F(LauncherOpeningsTest, HeightChangesKeepThePlaceShowChoseWhenQtHeardOfAnother)
{
    // Waits until no height animation runs, neither before nor after the window manager has answered every request
    // made before it: then no report of the window manager's is still on its way to Qt. (A showing can start a
    // second animation while the first round trip runs.) Qt keeps only the last of the ConfigureNotify events it has
    // queued for a window, so a report arriving behind the test's own would drop it unseen.
    const auto animating = [&] {
        const auto animations = launcher().findChildren<QPropertyAnimation *>();
        return std::any_of(animations.begin(), animations.end(),
                           [](auto *a) { return a->state() == QAbstractAnimation::Running; });
    };
    const auto settled = [&] {
        return test::runEventsUntil([&] { return !animating() && test::windowManagerRoundTrip() && !animating(); });
    };

    ASSERT_TRUE(openLauncher());
    ASSERT_TRUE(test::runEventsUntil([&] { return centredOnPointerScreen(); }));
    ASSERT_TRUE(settled());
    const std::optional<X11Connection> x11 = qtX11Connection();
    const auto window = std::uint32_t(launcher().winId());
    MoveReports moves(launcher());

    // Results come and go while Qt has last heard that the panel is in the corner, as it reads it while the window
    // manager is still framing a just-mapped panel. The panel keeps its place through each change of height.
    for (const long long count : {5, 0, 3}) {
        SCOPED_TRACE(count);
        xcb_configure_notify_event_t corner{};
        corner.response_type = XCB_CONFIGURE_NOTIFY;
        corner.event = window;
        corner.window = window;
        corner.width = std::uint16_t(launcher().width());
        corner.height = std::uint16_t(launcher().height());
        xcb_send_event(x11->connection, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&corner));
        moves.seen.clear();
        test::x11RoundTrip(x11->connection);
        ASSERT_TRUE(test::runEventsUntil([&] { return moves.seen.contains(QPoint(0, 0)); }));

        launcher().updateWindowHeight(count);
        ASSERT_TRUE(settled());
        EXPECT_TRUE(centredOnPointerScreen());
    }

    pressLauncherKey();
    EXPECT_TRUE(test::runEventsUntil([&] { return !launcher().isLauncherVisible(); }));
}
