// Pictures of the launcher as it shows on the X server, for looking at: with results, with the catalog and with the
// empty state, in the light and the dark palette (see support/screenshots.h).
#include "config/settings_manager.h"
#include "e2e/running_app.h"
#include "launcher/launcher_view_model.h"
#include "search/tools_manager.h"
#include "support/alert_watch.h"
#include "support/event_loop.h"
#include "support/loopback_http_server.h"
#include "support/screenshots.h"
#include "support/temp_home.h"
#include "ui/launcher/launcher_view.h"
#include "ui/launcher/launcher_window.h"
#include "ui/style/window_style.h"

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// A desktop-like backdrop, so that the panel's edges show against something.
class Backdrop final : public QWidget {
public:
    // A frameless top-level window sized to the whole primary screen, shown behind the launcher.
    Backdrop() : QWidget(nullptr, Qt::FramelessWindowHint)
    {
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The gradient runs diagonally from the top-left corner to the bottom-right, so every edge
        // of the panel falls on a different shade.
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(0x4a, 0x6f, 0x8f));
        gradient.setColorAt(1, QColor(0x8f, 0x6a, 0x7a));
        painter.fillRect(rect(), gradient);
    }
};

// The parameters are (dark, composited). Combine of two Bools gives four runs, each saving its own
// set of files.
class LauncherScreenshots : public test::RunningAppTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    void SetUp() override
    {
        m_folder = test::screenshotFolder();
        // Pictures are taken only when a screenshot folder is configured and the platform is xcb,
        // since grabWindow reads the real screen.
        if (m_folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << test::kScreenshotSkipReason;
        }
        // Each row holds a path under .claude, a name and a description. There are eight rows,
        // which is the count the start-up wait below asks for.
        const char *components[][3] = {
            {"skills/review-code", "review-code", "Reviews the staged change for bugs, naming and missing tests"},
            {"skills/release-notes", "release-notes", "Writes release notes from the merged pull requests"},
            {"skills/refactor-module", "refactor-module", "Splits a large module into smaller cohesive files"},
            {"skills/pdf-extract", "pdf-extract", "Pulls tables and text out of PDF documents"},
            {"agents/reviewer", "reviewer", "A careful code reviewer that reads every line"},
            {"agents/test-writer", "test-writer", "Writes focused unit tests for new code"},
            {"commands/deploy", "deploy", "Deploys the current branch to the staging server"},
            {"commands/requirements", "requirements", "Turns a request into a list of requirements"},
        };
        for (const auto &component : components) {
            const QString path = QString::fromLatin1(component[0]);
            // Skills get a folder with a SKILL.md inside, and the rest get a single file. For
            // example, "skills/review-code" becomes ".claude/skills/review-code/SKILL.md", and
            // "agents/reviewer" becomes ".claude/agents/reviewer.md".
            const QString file = path.startsWith(QLatin1String("skills"))
                                     ? QStringLiteral(".claude/%1/SKILL.md").arg(path)
                                     : QStringLiteral(".claude/%1.md").arg(path);
            ASSERT_TRUE(test::writeFile(m_home.path(file),
                                        QStringLiteral("---\nname: %1\ndescription: %2\n---\nBody.\n")
                                            .arg(QString::fromLatin1(component[1]), QString::fromLatin1(component[2]))
                                            .toUtf8()));
        }
        // The style is set before the palette, so the light case uses Fusion's standard palette
        // rather than the platform's.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(dark() ? test::darkScreenshotPalette() : QApplication::style()->standardPalette());

        // A compositor's see-through panel is drawn by the widgets themselves; the picture is then composed here.
        WindowStyle::setCompositingAvailable(composited());
        startApp({}, [this](ServiceContainer &container) {
            container.settingsManager().updateResultsLayout(QStringLiteral("normal"));
            // This provider's URL points at m_models, which refuses every request. That gives the
            // "llm:" search a failing provider to show.
            container.settingsManager().addModelProvider(MivolkSettings::ModelProviderConfig::make(
                QStringLiteral("Local"), QStringLiteral("llm:"), m_models.url(QStringLiteral("/v1/models")).toString(),
                QStringLiteral("sk-wrong")));
            m_backdrop.show();
        });
        // Both waits allow 10 s: first until all eight components are known, then until scanning
        // has stopped, so later searches see a settled catalog.
        ASSERT_TRUE(test::runEventsUntil([&] { return m_container->toolsManager().tools().size() >= 8; }, 10000));
        ASSERT_TRUE(test::runEventsUntil([&] { return !m_container->toolsScanState().isScanning(); }, 10000));
    }

    void TearDown() override
    {
        // The application is stopped first; then compositing and the palette go back to their
        // defaults, so the next parameter run starts clean.
        RunningAppTest::TearDown();
        WindowStyle::setCompositingAvailable(false);
        QApplication::setPalette(QApplication::style()->standardPalette());
        test::processPendingEvents();
    }

    bool dark() const { return std::get<0>(GetParam()); }
    bool composited() const { return std::get<1>(GetParam()); }
    LauncherWindow &launcher() const { return *m_delegate->launcherWindow(); }
    LauncherViewModel &model() const { return launcher().view()->viewModel(); }

    // The file name is built from the case name and the parameters. For example, "results" with
    // dark and composited gives "<folder>/results-dark-composited.png", and with neither gives
    // "<folder>/results-light.png".
    QString fileFor(const QString &name) const
    {
        return m_folder + QLatin1Char('/') + name + (dark() ? QStringLiteral("-dark") : QStringLiteral("-light")) +
               (composited() ? QStringLiteral("-composited") : QString()) + QStringLiteral(".png");
    }

    // Types the text into the launcher's model and waits for its search to answer.
    void searchFor(const QString &text)
    {
        model().setSearchText(text);
        ASSERT_TRUE(test::runEventsUntil([&] { return !model().isAwaitingResults(); }, 10000));
    }

    // Waits for the window to stop changing size, then saves what the screen shows of it.
    void shoot(const QString &name)
    {
        // lastHeight starts at -1, so the first poll always resets stableFor to 0.
        int lastHeight = -1;
        int stableFor = 0;
        test::runEventsUntil(
            [&] {
                // Each poll sleeps 20 ms, and 15 unchanged polls in a row are needed, so the
                // height must hold for at least about 300 ms. After 5000 ms the result is ignored
                // and the picture is taken anyway.
                stableFor = launcher().height() == lastHeight ? stableFor + 1 : 0;
                lastHeight = launcher().height();
                QThread::msleep(20);
                return stableFor >= 15;
            },
            5000);
        // The predicate never holds, so this simply runs events for 200 ms to let the last paint
        // reach the screen.
        test::runEventsUntil([] { return false; }, 200);
        // A 20 px margin on every side keeps the panel's edges visible against the backdrop.
        const QRect frame = launcher().frameGeometry().adjusted(-20, -20, 20, 20);
        QPixmap shot =
            QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        if (composited()) {
            // What a compositor would show: the backdrop, and over it the window's own see-through rendering.
            QPainter painter(&shot);
            // The backdrop is grabbed in its own coordinates, hence the translation by its
            // position. It covers the whole screen grab before the launcher is drawn over it.
            const QPixmap backdrop = m_backdrop.grab(frame.translated(-m_backdrop.pos()));
            painter.drawPixmap(0, 0, backdrop);
            // The launcher's own rendering is drawn at its offset inside the frame, so its
            // translucent parts blend over the backdrop.
            painter.drawPixmap(launcher().geometry().topLeft() - frame.topLeft(), launcher().grab());
        }
        const QString file = fileFor(name);
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }

    QString m_folder;
    // Every request gets a 401 reply with a JSON error body, whatever the path or the key.
    test::LoopbackHttpServer m_models{
        [](const test::RecordedRequest &) { return test::CannedResponse::json(R"({"error":"bad key"})", 401); }};
    Backdrop m_backdrop;
};

} // namespace

TEST_P(LauncherScreenshots, ResultsCatalogAndEmptyState)
{
    // Typed before the catalog has loaded, a query without results shows the empty state.
    m_delegate->showLauncher();
    // The query is set straight away, before the catalog has loaded.
    model().setSearchText(QStringLiteral("zqxjv"));
    ASSERT_TRUE(test::runEventsUntil([&] { return launcher().isActiveWindow(); }));
    // The predicate never holds, so this waits 600 ms for the window to finish painting.
    test::runEventsUntil([] { return false; }, 600);
    // Guards the picture: had the catalog already arrived, the shot would not show the empty
    // state.
    ASSERT_TRUE(model().catalogSections().isEmpty());
    shoot(QStringLiteral("empty"));

    model().setSearchText(QStringLiteral("re"));
    ASSERT_TRUE(test::runEventsUntil([&] { return model().hasResults(); }));
    LauncherKeyPress down;
    down.key = LauncherKey::downArrow;
    model().handleKey(down);
    shoot(QStringLiteral("results"));

    // Clearing the text brings back the catalog, which the test waits for before shooting.
    model().setSearchText(QString());
    ASSERT_TRUE(test::runEventsUntil([&] { return !model().catalogSections().isEmpty(); }));
    shoot(QStringLiteral("catalog"));
}

TEST_P(LauncherScreenshots, EmptyStateSecondCatalogSectionModelErrorAndQuitAlert)
{
    m_delegate->showLauncher();
    ASSERT_TRUE(test::runEventsUntil([&] { return launcher().isActiveWindow(); }));
    // Here the catalog has loaded before the query is typed, unlike in the first test.
    ASSERT_TRUE(test::runEventsUntil([&] { return !model().catalogSections().isEmpty(); }));
    searchFor(QStringLiteral("zqxjv"));
    shoot(QStringLiteral("empty-after-query"));

    // The catalog scrolled with the arrows until the second section's first row is chosen.
    model().setSearchText(QString());
    ASSERT_TRUE(test::runEventsUntil([&] { return !model().catalogSections().isEmpty(); }));
    LauncherKeyPress down;
    down.key = LauncherKey::downArrow;
    // Presses Down once per row of the first section. For example, three rows means three presses.
    for (qsizetype i = 0; i < model().catalogSections().first().results.size(); ++i) {
        model().handleKey(down);
    }
    shoot(QStringLiteral("catalog-second-section"));

    searchFor(QStringLiteral("llm:"));
    shoot(QStringLiteral("model-error"));

    // The alert runs its own event loop: it is pictured and cancelled from inside it.
    searchFor(QStringLiteral("quit"));
    // The callback runs inside the alert's own event loop. It waits for the box to be active,
    // saves its picture, then rejects it, which lets the loop end.
    test::AlertWatch watch([&](QMessageBox &box) {
        test::runEventsUntil([&] { return box.isActiveWindow(); });
        test::runEventsUntil([] { return false; }, 300); // the window manager draws its frame
        const QRect frame = box.frameGeometry().adjusted(-10, -10, 10, 10);
        const QPixmap shot =
            QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        EXPECT_TRUE(shot.save(fileFor(QStringLiteral("quit-alert"))));
        box.reject();
    });
    LauncherKeyPress enter;
    enter.key = LauncherKey::returnKey;
    // Return on the quit result is what opens the alert. The call does not return until the
    // callback has answered it.
    model().handleKey(enter);
    // Five seconds is the bound for the alert to have been seen and cancelled.
    EXPECT_TRUE(test::runEventsUntil([&] { return watch.answered(); }, 5000));
}

// Names the four runs "light", "light_composited", "dark" and "dark_composited".
INSTANTIATE_TEST_SUITE_P(Palettes, LauncherScreenshots, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>> &info) {
                             return std::string(std::get<0>(info.param) ? "dark" : "light") +
                                    (std::get<1>(info.param) ? "_composited" : "");
                         });
