// Pictures of the welcome window's two steps and of the settings window's About tab as they show on the X server,
// in the light and the dark palette, at 10 and 12 points, for looking at (see support/screenshots.h).
#include "config/settings_manager.h"
#include "e2e/running_app.h"
#include "preferences/onboarding_view_model.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "support/temp_home.h"
#include "ui/app_font_scope.h"
#include "ui/preferences/about_settings_view.h"
#include "ui/preferences/onboarding_view.h"
#include "ui/preferences/onboarding_window.h"
#include "ui/preferences/settings_window.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

using namespace mivolk;

namespace {

// Returns the first visible top-level widget of type Window in topLevelWidgets order, or null when
// none is visible yet, so callers poll it until the window shows.
template <typename Window>
Window *findWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Window *>(widget); window != nullptr && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// The palette (dark or not) and the application font's point size.
class WelcomeScreenshots : public test::RunningAppTest, public ::testing::WithParamInterface<std::tuple<bool, int>> {
protected:
    // Style, palette and font are set before the app starts, so its windows are built with them;
    // without a screenshot folder or off the xcb platform there is no screen to grab and the test
    // skips.
    void SetUp() override
    {
        m_folder = test::screenshotFolder();
        if (m_folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << test::kScreenshotSkipReason;
        }
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(dark() ? test::darkScreenshotPalette() : QApplication::style()->standardPalette());
        m_font.emplace(points());
        // A first start: the welcome window shows.
        startApp({}, [](ServiceContainer &container) { container.settingsManager().updateOnboardingCompleted(false); });
    }

    // The app is torn down before the font scope and palette are undone, and pending events run
    // last, so the next parameter pair starts from the standard palette and no deferred work of
    // this one is left.
    void TearDown() override
    {
        RunningAppTest::TearDown();
        m_font.reset();
        QApplication::setPalette(QApplication::style()->standardPalette());
        test::processPendingEvents();
    }

    // GetParam() holds the pair (dark palette, point size), so (true, 12) means dark at 12 points.
    bool dark() const { return std::get<0>(GetParam()); }
    int points() const { return std::get<1>(GetParam()); }

    // Saves what the screen shows of the window, its frame included, once it is in front and still.
    void shoot(QWidget *window, const QString &name)
    {
        // The frame counts taller than the client only once the window manager has put its title
        // bar on, so the picture includes it.
        ASSERT_TRUE(test::runEventsUntil(
            [&] { return window->isActiveWindow() && window->frameGeometry().height() > window->height(); }));
        // The predicate is never true: this only runs events for 300 ms so the last repaints land
        // before the grab; the result is ignored on purpose.
        test::runEventsUntil([] { return false; }, 300);
        // The grab reaches 12 pixels past each side of the frame, so a 500 by 430 frame gives a
        // 524 by 454 picture.
        const QRect frame = window->frameGeometry().adjusted(-12, -12, 12, 12);
        const QPixmap shot =
            QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        // The pictures at 10 points keep their plain names.
        const QString size = points() == 10 ? QString() : QStringLiteral("-%1pt").arg(points());
        // For example, "welcome-step1" at 12 points in the dark palette is saved as
        // welcome-step1-12pt-dark.png, and at 10 points in the light one as
        // welcome-step1-light.png.
        const QString file = m_folder + QLatin1Char('/') + name + size +
                             (dark() ? QStringLiteral("-dark") : QStringLiteral("-light")) + QStringLiteral(".png");
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }

    QString m_folder;
    std::optional<test::AppFontScope> m_font;
};

} // namespace

TEST_P(WelcomeScreenshots, BothWelcomeStepsAndTheAboutTab)
{
    OnboardingWindow *welcome = nullptr;
    ASSERT_TRUE(test::runEventsUntil([&] { return (welcome = findWindow<OnboardingWindow>()) != nullptr; }));
    OnboardingView *view = welcome->view();
    // The icon's entrance animation reaches 1.0 when it ends; shooting earlier would catch it half
    // drawn.
    ASSERT_TRUE(test::runEventsUntil([&] { return view->iconEntrance() >= 1.0; }));
    shoot(welcome, QStringLiteral("welcome-step1"));

    // The primary button moves to the second step, which animates both the icon and the step dots
    // again.
    view->primaryButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return view->iconEntrance() >= 1.0 && view->dotsProgress() >= 1.0; }));
    shoot(welcome, QStringLiteral("welcome-step2"));
    // Closed so it no longer shows on the screen that the settings picture is grabbed from.
    welcome->close();

    m_delegate->showSettings();
    SettingsWindow *settings = nullptr;
    ASSERT_TRUE(test::runEventsUntil([&] { return (settings = findWindow<SettingsWindow>()) != nullptr; }));
    settings->settingsView()->setCurrentTab(SettingsTab::about);
    // The About page is made when its tab is chosen and fills its data path label afterwards; the
    // picture waits for that text.
    ASSERT_TRUE(test::runEventsUntil([&] {
        auto *about = qobject_cast<AboutSettingsView *>(settings->settingsView()->page(SettingsTab::about));
        return about != nullptr && !about->dataPathLabel()->text().isEmpty();
    }));
    shoot(settings, QStringLiteral("about-tab"));
}

// Bool() gives false then true, so the four runs are named light_10pt, light_12pt, dark_10pt and
// dark_12pt.
INSTANTIATE_TEST_SUITE_P(PalettesAndFonts, WelcomeScreenshots,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(10, 12)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>> &info) {
                             return std::string(std::get<0>(info.param) ? "dark" : "light") + "_" +
                                    std::to_string(std::get<1>(info.param)) + "pt";
                         });
