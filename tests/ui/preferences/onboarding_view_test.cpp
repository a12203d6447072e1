#include "../focus_keys.h"
#include "preferences/onboarding_view_model.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "ui/app_font_scope.h"
#include "ui/preferences/onboarding_view.h"
#include "ui/preferences/onboarding_window.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtGui/QAccessible>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace mivolk;

namespace {

// The view on its own, as the window holds it; runs offscreen as well as on an X server.
class OnboardingViewTest : public ::testing::Test {
protected:
    void SetUp() override { make(); }

    // A new view and model, as each new window makes them.
    void make()
    {
        m_view.reset();
        m_model = std::make_unique<OnboardingViewModel>(m_key, [this] { ++m_completions; });
        m_view = std::make_unique<OnboardingView>(*m_model);
        m_view->show();
        ASSERT_TRUE(test::runEventsUntil([&] { return m_view->isVisible(); }));
    }

    // The texts a person sees, top to bottom.
    QStringList shownTexts() const
    {
        QList<QLabel *> labels;
        for (QLabel *label : m_view->findChildren<QLabel *>()) {
            if (label->isVisibleTo(m_view.get()) && !label->text().isEmpty()) {
                labels.append(label);
            }
        }
        std::sort(labels.begin(), labels.end(), [this](QLabel *a, QLabel *b) {
            return a->mapTo(m_view.get(), QPoint()).y() < b->mapTo(m_view.get(), QPoint()).y();
        });
        QStringList texts;
        for (QLabel *label : labels) {
            texts.append(label->text());
        }
        return texts;
    }
    QStringList buttons() const
    {
        QStringList shown;
        for (QPushButton *button : {m_view->backButton(), m_view->primaryButton()}) {
            if (button->isVisibleTo(m_view.get())) {
                shown.append(button->text());
            }
        }
        return shown;
    }
    QWidget *keyCaps() const { return m_view->findChild<QWidget *>(QStringLiteral("OnboardingKeyCaps")); }
    bool settled() const { return m_view->dotsProgress() >= 1.0 && m_view->iconEntrance() >= 1.0; }

    // How wide a dot is drawn and its colour at its centre, read from the view's picture.
    struct DrawnDot {
        int width;
        QColor centre;
    };
    QList<DrawnDot> drawnDots() const
    {
        auto *row = m_view->findChild<QWidget *>(QStringLiteral("OnboardingDots"));
        const QImage picture = row->grab().toImage();
        const QColor background = picture.pixelColor(0, 0);
        const int y = picture.height() / 2;
        QList<DrawnDot> dots;
        for (int i = 0; i < 2; ++i) {
            // Dots of 8 sit 16 apart, centred in the row.
            const int centre = qRound((row->width() - 24) / 2.0 + 4 + 16 * i);
            int width = 0;
            for (int x = centre - 8; x <= centre + 8; ++x) {
                const QColor c = picture.pixelColor(x, y);
                const int difference = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                                       std::abs(c.blue() - background.blue());
                width += difference > 12 ? 1 : 0;
            }
            dots.append({width, picture.pixelColor(centre, y)});
        }
        return dots;
    }

    KeyCombination m_key = kDefaultLauncherKey;
    int m_completions = 0;
    std::unique_ptr<OnboardingViewModel> m_model;
    std::unique_ptr<OnboardingView> m_view;
};

} // namespace

TEST_F(OnboardingViewTest, NextAndBackMoveBetweenTheTwoStepsWithTheirTextsDotsAndButtons)
{
    const QString description =
        QStringLiteral("Your AI coding tools launcher. Invoke skills, agents, commands, and workflows instantly.");
    const QColor blue = SystemColors::named(QStringLiteral("blue"));
    const QColor green = SystemColors::named(QStringLiteral("green"));
    auto expectFirstStep = [&] {
        ASSERT_TRUE(test::runEventsUntil([&] { return settled(); }));
        EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("What Mivolk Does"), description}));
        EXPECT_EQ(buttons(), QStringList{QStringLiteral("Next")});
        EXPECT_FALSE(keyCaps()->isVisibleTo(m_view.get()));
        // The current dot larger and blue; the one ahead smaller and grey.
        const QList<DrawnDot> dots = drawnDots();
        EXPECT_GT(dots[0].width, dots[1].width);
        EXPECT_EQ(dots[0].centre, blue);
        EXPECT_NE(dots[1].centre.rgb(), blue.rgb());
        EXPECT_NE(dots[1].centre.rgb(), green.rgb());
    };
    expectFirstStep();
    // "Next" sits at the right of its row.
    EXPECT_GE(m_view->primaryButton()->geometry().right(), OnboardingView::kWidth - 33);

    QTest::mouseClick(m_view->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::runEventsUntil([&] { return settled(); }));
    EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("Your Hotkey"), QStringLiteral("Press"),
                                         QStringLiteral("anywhere to open Mivolk"),
                                         QStringLiteral("You can customize this hotkey in settings")}));
    EXPECT_EQ(buttons(), (QStringList{QStringLiteral("Back"), QStringLiteral("Get Started")}));
    ASSERT_TRUE(keyCaps()->isVisibleTo(m_view.get()));
    EXPECT_EQ(keyCaps()->accessibleName(), QStringLiteral("Ctrl+Shift+Space"));
    // The caps sit between "Press" and "anywhere".
    const QList<QLabel *> labels = m_view->findChildren<QLabel *>();
    const auto labelY = [&](const QString &text) {
        for (QLabel *label : labels) {
            if (label->text() == text) {
                return label->mapTo(m_view.get(), QPoint()).y();
            }
        }
        return -1;
    };
    const int capsY = keyCaps()->mapTo(m_view.get(), QPoint()).y();
    EXPECT_LT(labelY(QStringLiteral("Press")), capsY);
    EXPECT_GT(labelY(QStringLiteral("anywhere to open Mivolk")), capsY);
    // Both dots green, the second one larger.
    const QList<DrawnDot> dots = drawnDots();
    EXPECT_LT(dots[0].width, dots[1].width);
    EXPECT_EQ(dots[0].centre, green);
    EXPECT_EQ(dots[1].centre, green);

    QTest::mouseClick(m_view->backButton(), Qt::LeftButton);
    expectFirstStep();
    EXPECT_EQ(m_completions, 0);
}

TEST_F(OnboardingViewTest, EachStepChangeReplaysTheIconsEntrance)
{
    ASSERT_TRUE(test::runEventsUntil([&] { return m_view->iconEntrance() >= 1.0; }));
    QTest::mouseClick(m_view->primaryButton(), Qt::LeftButton);
    EXPECT_LT(m_view->iconEntrance(), 1.0); // back to its waiting state at once
    EXPECT_LT(m_view->dotsProgress(), 1.0);
    EXPECT_TRUE(test::runEventsUntil([&] { return m_view->iconEntrance() >= 1.0 && m_view->dotsProgress() >= 1.0; }));
}

TEST_F(OnboardingViewTest, GetStartedAndEscapeOnEitherStepFinish)
{
    // Escape on the first step finishes without showing the second.
    QTest::keyClick(m_view->primaryButton(), Qt::Key_Escape);
    EXPECT_EQ(m_completions, 1);
    EXPECT_EQ(m_model->currentStep(), 0);

    make();
    QTest::mouseClick(m_view->primaryButton(), Qt::LeftButton);
    QTest::keyClick(m_view->backButton(), Qt::Key_Escape);
    EXPECT_EQ(m_completions, 2);

    make();
    QTest::mouseClick(m_view->primaryButton(), Qt::LeftButton);
    QTest::mouseClick(m_view->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(m_completions, 3);
    EXPECT_EQ(m_model->currentStep(), 1);
}

TEST_F(OnboardingViewTest, TheCapsShowTheLauncherKeyTheSettingsHold)
{
    m_key = {40, 0x100 | 0x800}; // Command+Option+K: Ctrl+Alt+K here
    make();
    EXPECT_EQ(keyCaps()->accessibleName(), QStringLiteral("Ctrl+Alt+K"));
}

TEST_F(OnboardingViewTest, TheOutlineIsThePrimaryColourAtPointTwoInDarkAndPointOneFiveInLight)
{
    const QPalette light = QApplication::style()->standardPalette();
    for (const auto &[palette, opacity] : {std::pair{light, 0.15}, std::pair{test::darkScreenshotPalette(), 0.2}}) {
        m_view->setPalette(palette);
        const QImage picture = m_view->grab().toImage();
        // The middle of the top edge: the 1-point line over the material.
        const QColor material = WindowStyle::materialColor(palette);
        const QColor text = palette.color(QPalette::WindowText);
        const QColor drawn = picture.pixelColor(OnboardingView::kWidth / 2, 0);
        const auto expected = [&](int m, int t) { return m * (1 - opacity) + t * opacity; };
        EXPECT_NEAR(drawn.red(), expected(material.red(), text.red()), 3) << opacity;
        EXPECT_NEAR(drawn.green(), expected(material.green(), text.green()), 3) << opacity;
        EXPECT_NEAR(drawn.blue(), expected(material.blue(), text.blue()), 3) << opacity;
    }
}

// The window around the view: it needs a window manager to be framed and placed.
class OnboardingWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
    }
    int m_completions = 0;
    int m_closes = 0;
};

TEST_F(OnboardingWindowTest, AFixedTitledWindowBelowTheCentreWhoseCloseButtonDoesNotFinish)
{
    OnboardingWindow window(
        kDefaultLauncherKey, [this] { ++m_completions; }, [this] { ++m_closes; });
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Welcome to Mivolk"));
    EXPECT_EQ(window.minimumSize(), QSize(500, 400));
    EXPECT_EQ(window.maximumSize(), QSize(500, 400));
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    window.showWindow();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred as framed, title bar included: the frame is known once the window manager has framed it.
    ASSERT_TRUE(test::runEventsUntil([&] {
        const QPoint middle = window.frameGeometry().center();
        return window.isActiveWindow() && window.frameGeometry().height() > window.height() &&
               std::abs(middle.x() - screen.center().x()) <= 2 &&
               std::abs(middle.y() - (screen.center().y() + 50)) <= 2;
    })) << "frame "
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.frameGeometry().width()
        << "x" << window.frameGeometry().height();

    window.close();
    ASSERT_TRUE(test::runEventsUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(m_closes, 1);
    EXPECT_EQ(m_completions, 0);
    EXPECT_FALSE(window.model().isFinished());
}

// The keyboard alone gets through the steps: Return (or the keypad's Enter) takes "Next" and "Get Started" wherever
// the focus is but on "Back", which takes it itself; Tab reaches the button, and it holds the focus on each step.
TEST_F(OnboardingWindowTest, ReturnTakesNextAndGetStartedWhichHoldsTheFocus)
{
    OnboardingWindow window(
        kDefaultLauncherKey, [this] { ++m_completions; }, [this] { ++m_closes; });
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    QPushButton *primary = window.view()->primaryButton();
    QPushButton *back = window.view()->backButton();
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == primary; }));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(primary);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Next"));
    EXPECT_TRUE(accessible->state().focused);
    EXPECT_TRUE(accessible->state().defaultButton);

    test::key(Qt::Key_Return);
    EXPECT_EQ(window.model().currentStep(), 1);
    EXPECT_EQ(QApplication::focusWidget(), primary);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Get Started"));

    test::key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), back);
    test::key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), primary);
    test::key(Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), back);
    test::key(Qt::Key_Return);
    EXPECT_EQ(window.model().currentStep(), 0);
    EXPECT_EQ(QApplication::focusWidget(), primary); // "Back" went: the focus is on "Next" again

    // The window's background holds the focus (a click there takes it): the keypad's Enter still goes on.
    window.view()->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), window.view());
    test::key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(window.model().currentStep(), 1);
    EXPECT_EQ(m_completions, 0);
    test::key(Qt::Key_Return);
    EXPECT_EQ(m_completions, 1);
}

// The focused button wears a ring around it, apart from its fill, that stands out from the panel (3:1) in either
// appearance; without the focus there is none.
TEST_F(OnboardingWindowTest, TheFocusedButtonWearsARingThatStandsOutFromThePanel)
{
    OnboardingWindow window(
        kDefaultLauncherKey, [this] { ++m_completions; }, [this] { ++m_closes; });
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    OnboardingView *view = window.view();
    QPushButton *primary = view->primaryButton();
    ASSERT_TRUE(test::runEventsUntil([&] { return primary->hasFocus(); }));

    const std::pair<const char *, QPalette> appearances[] = {{"light", QApplication::style()->standardPalette()},
                                                             {"dark", test::darkScreenshotPalette()}};
    for (const auto &[appearance, palette] : appearances) {
        window.setPalette(palette);
        primary->setFocus(Qt::TabFocusReason);
        const QColor material = WindowStyle::materialColor(palette);
        const QRect button = primary->geometry();
        // Past the two-pixel gap beyond each edge's middle: the ring, where the panel would be without it.
        const auto ringPixels = [&] {
            const QImage picture = view->grab().toImage();
            return QList<QColor>{picture.pixelColor(button.center().x(), button.top() - 3),
                                 picture.pixelColor(button.center().x(), button.bottom() + 3),
                                 picture.pixelColor(button.left() - 3, button.center().y()),
                                 picture.pixelColor(button.right() + 3, button.center().y())};
        };
        for (const QColor &pixel : ringPixels()) {
            EXPECT_GE(WindowStyle::contrastRatio(pixel, material), 3.0)
                << appearance << ' ' << pixel.name().toStdString();
        }
        view->setFocus(Qt::MouseFocusReason);
        for (const QColor &pixel : ringPixels()) {
            EXPECT_LT(WindowStyle::contrastRatio(pixel, material), 1.05)
                << appearance << ' ' << pixel.name().toStdString();
        }
    }
}

namespace {

QString describe(const QWidget *widget, const QRect &place)
{
    QString text = widget->objectName();
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        text = label->text();
    } else if (const auto *button = qobject_cast<const QPushButton *>(widget)) {
        text = button->text();
    }
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text)
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height());
}

// How the welcome window's current step lies: what of it is cut or crowded, one line each (a text that does not fit
// its label, a button smaller than its text needs, two widgets on top of each other, a widget or the focus ring
// outside the window), and the panel between the step and the button row, the focus ring counted with its button.
struct StepLayout {
    QStringList faults;
    int gapAboveButtons = 0;
};

StepLayout stepLayout(OnboardingWindow &window)
{
    QList<QWidget *> shown;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        const auto children = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        const bool leaf = std::none_of(children.begin(), children.end(), [](QWidget *c) { return c->isVisible(); });
        if (widget->isVisible() && leaf) {
            shown.append(widget);
        }
    }
    const auto placeOf = [&](const QWidget *widget) { return QRect(widget->mapTo(&window, QPoint()), widget->size()); };
    QPushButton *primary = window.view()->primaryButton();
    // The ring around the focused button: 2 px of panel, then a 2 px stroke.
    const QRect ring = placeOf(primary).adjusted(-4, -4, 4, 4);

    StepLayout layout;
    int contentBottom = 0;
    int buttonsTop = window.height();
    for (QWidget *widget : std::as_const(shown)) {
        const QRect place = placeOf(widget);
        if (!window.rect().contains(place)) {
            layout.faults.append(describe(widget, place) + QStringLiteral(" lies outside the window"));
        }
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            const QRect box = label->contentsRect();
            const QRect text =
                label->fontMetrics().boundingRect(box, int(label->alignment()) | Qt::TextWordWrap, label->text());
            if (text.width() > box.width() || text.height() > box.height()) {
                layout.faults.append(describe(widget, place) +
                                     QStringLiteral(" needs %1x%2 for its text").arg(text.width()).arg(text.height()));
            }
        }
        if (const auto *button = qobject_cast<const QPushButton *>(widget)) {
            const QSize needed = button->sizeHint();
            if (needed.width() > button->width() || needed.height() > button->height()) {
                layout.faults.append(describe(widget, place) +
                                     QStringLiteral(" needs %1x%2").arg(needed.width()).arg(needed.height()));
            }
            buttonsTop = std::min(buttonsTop, button == primary ? ring.top() : place.top());
        } else {
            contentBottom = std::max(contentBottom, place.bottom());
        }
        for (QWidget *other : std::as_const(shown)) {
            if (other < widget && placeOf(other).intersects(place)) {
                layout.faults.append(describe(widget, place) + QStringLiteral(" overlaps ") +
                                     describe(other, placeOf(other)));
            }
        }
    }
    if (!window.rect().contains(ring)) {
        layout.faults.append(QStringLiteral("the focus ring lies outside the window"));
    }
    layout.gapAboveButtons = buttonsTop - contentBottom - 1;
    return layout;
}

} // namespace

// At the desktop's font size each step shows its texts whole, apart from each other and at least 8 px above the
// button row, inside a window that opens at 500 x 400 at 10 points and is never smaller; where the buttons need more
// (20 points) it grows by only that much, and keeps its size from step to step.
TEST(OnboardingWindowFontsTest, EachStepFitsTheWindowAtEachFontSize)
{
    for (const qreal points : {9.0, 10.0, 12.0, 14.0, 20.0}) {
        SCOPED_TRACE(testing::Message() << points << " pt");
        const test::AppFontScope font(points);
        OnboardingWindow window(
            kDefaultLauncherKey, [] {}, [] {});
        window.showWindow();
        ASSERT_TRUE(test::runEventsUntil([&] { return window.isVisible(); }));
        QSize firstStep;
        for (int step = 0; step < 2; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step + 1);
            if (step == 1) {
                window.view()->primaryButton()->click();
            }
            ASSERT_TRUE(test::runEventsUntil([&] { return window.model().currentStep() == step; }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            test::processPendingEvents();
            const StepLayout layout = stepLayout(window);
            EXPECT_EQ(layout.faults.join(QLatin1Char('\n')).toStdString(), "");
            EXPECT_GE(layout.gapAboveButtons, 8);
            EXPECT_EQ(window.view()->geometry(), window.rect());
            EXPECT_EQ(window.minimumSize(), window.maximumSize());
            if (step == 0) {
                firstStep = window.size();
            } else {
                EXPECT_EQ(window.size(), firstStep);
            }
            if (points == 20.0) {
                EXPECT_GT(window.height(), OnboardingView::kHeight);
            } else {
                EXPECT_EQ(window.size(), QSize(OnboardingView::kWidth, OnboardingView::kHeight));
            }
            if (step == 1 && window.height() > OnboardingView::kHeight) {
                // Grown by what it needs, no more: the least gap and the ring's room, whichever button is taller.
                EXPECT_LE(layout.gapAboveButtons, 8 + 4);
            }
        }
    }
}
