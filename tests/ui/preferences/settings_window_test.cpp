/*
 * Tests the settings window and its tab view, and needs an X server to run. A TabJournal hands out
 * tab factories that record, in call order, when each page is built, shown and hidden, so a test
 * can compare that whole sequence with what the view should do. The fixture builds a
 * SettingsWindow from such factories and counts calls to the second callback it gives the window.
 * The tests cover which tabs appear and in what order, when pages are built and told of showing or
 * hiding, the window's size, flags and centring, and how the window makes room for a page that
 * needs more.
 */
#include "support/event_loop.h"
#include "ui/preferences/settings_window.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// What the host told each tab, in order: "General+" shown, "General-" hidden, "General*" built.
struct TabJournal {
    // Each entry is a tab name plus a suffix, appended as the call happens; tests compare the
    // whole list, so order and count both matter.
    QStringList events;

    SettingsTabFactory factory(const QString &name)
    {
        // The factory and the page callbacks capture this, so the journal must outlive them; the
        // fixture member m_journal outlives every window a test builds.
        return [this, name] {
            events.append(name + QLatin1Char('*'));
            SettingsTabPage page;
            page.widget = std::make_unique<QLabel>(name);
            page.shown = [this, name] { events.append(name + QLatin1Char('+')); };
            page.hidden = [this, name] { events.append(name + QLatin1Char('-')); };
            return page;
        };
    }
};

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Other platforms are skipped because the tests depend on real visibility, activation and
        // frame geometry from a window manager.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
    }

    std::unique_ptr<SettingsWindow> makeWindow(SettingsTabFactories factories)
    {
        // Each call to this callback raises m_closes; one close of the window is expected to give
        // exactly one call.
        return std::make_unique<SettingsWindow>(std::move(factories), [this] { ++m_closes; });
    }

    // Reads tab texts from index 0 to count() minus 1, so a view with no tabs gives an empty list.
    static QStringList tabTitles(const SettingsView &view)
    {
        QStringList titles;
        for (int i = 0; i < view.count(); ++i) {
            titles.append(view.tabText(i));
        }
        return titles;
    }

    TabJournal m_journal;
    int m_closes = 0;
};

TEST_F(SettingsWindowTest, OnlyRegisteredTabsAreInTheBarInTheirOrderStartingOnTheFirst)
{
    struct Case {
        std::vector<SettingsTab> registered;
        QStringList titles;
    };
    // The second case registers About before General yet expects General first, so the bar order
    // follows the tab kind, not the order of registration; the empty case expects no tabs.
    const Case cases[] = {
        {{SettingsTab::general, SettingsTab::providers, SettingsTab::projects, SettingsTab::about},
         {QStringLiteral("General"), QStringLiteral("Providers"), QStringLiteral("Projects"), QStringLiteral("About")}},
        {{SettingsTab::about, SettingsTab::general}, {QStringLiteral("General"), QStringLiteral("About")}},
        {{SettingsTab::projects}, {QStringLiteral("Projects")}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        SettingsTabFactories factories;
        for (SettingsTab tab : c.registered) {
            // The expected titles are the strings SettingsView::title returns, so the journal
            // names match the tab texts.
            SettingsTabFactory factory = m_journal.factory(SettingsView::title(tab));
            switch (tab) {
            case SettingsTab::general:
                factories.general = factory;
                break;
            case SettingsTab::providers:
                factories.providers = factory;
                break;
            case SettingsTab::projects:
                factories.projects = factory;
                break;
            case SettingsTab::about:
                factories.about = factory;
                break;
            }
        }
        // The view is built without a window and never shown, which is why no factory may have run
        // by the end.
        SettingsView view(factories);
        EXPECT_EQ(tabTitles(view), c.titles);
        // The current index is -1 when there are no tabs, otherwise the first tab.
        EXPECT_EQ(view.currentIndex(), c.titles.isEmpty() ? -1 : 0);
        for (int i = 0; i < view.count(); ++i) {
            EXPECT_FALSE(view.tabIcon(i).isNull()) << view.tabText(i).toStdString();
        }
    }
    // Nothing is built before the view comes on screen.
    EXPECT_TRUE(m_journal.events.isEmpty());
}

TEST_F(SettingsWindowTest, PagesAreBuiltOnceAndHearEachShowingAndHiding)
{
    // The factories are positional; here General and Projects are set and the other two are left
    // empty.
    auto window = makeWindow(
        {m_journal.factory(QStringLiteral("General")), {}, m_journal.factory(QStringLiteral("Projects")), {}});
    SettingsView &view = *window->settingsView();

    // Every page is built as the window opens, so that it opens at the size they need; only the chosen one is shown.
    window->showWindow();
    ASSERT_TRUE(test::runEventsUntil([&] { return window->isVisible(); }));
    // Both pages are built before anything is shown, and only General, the first tab, is told it
    // is shown.
    EXPECT_EQ(m_journal.events,
              (QStringList{QStringLiteral("General*"), QStringLiteral("Projects*"), QStringLiteral("General+")}));
    ASSERT_NE(view.page(SettingsTab::projects), nullptr);
    EXPECT_FALSE(view.page(SettingsTab::projects)->isVisible());

    // Switching while open adds General- then Projects+, and closing adds Projects-.
    view.setCurrentTab(SettingsTab::projects);
    window->close();
    ASSERT_TRUE(test::runEventsUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(m_closes, 1);

    // A later opening shows the window as it was left, and the page on screen hears of it again.
    window->showWindow();
    ASSERT_TRUE(test::runEventsUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(view.currentTab(), SettingsTab::projects);
    view.setCurrentTab(SettingsTab::general);
    // Reopening adds Projects+ again and switching back adds Projects- and General+, nine entries
    // with no second build.
    EXPECT_EQ(m_journal.events,
              (QStringList{QStringLiteral("General*"), QStringLiteral("Projects*"), QStringLiteral("General+"),
                           QStringLiteral("General-"), QStringLiteral("Projects+"), QStringLiteral("Projects-"),
                           QStringLiteral("Projects+"), QStringLiteral("Projects-"), QStringLiteral("General+")}));
    // The label text shows the page is still the widget the factory first built.
    EXPECT_EQ(qobject_cast<QLabel *>(view.page(SettingsTab::projects))->text(), QStringLiteral("Projects"));
}

TEST_F(SettingsWindowTest, ResizableWindowWithOnlyACloseButtonCentredAgainAtEveryOpening)
{
    auto window = makeWindow({m_journal.factory(QStringLiteral("General")), {}, {}, {}});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Mivolk Settings"));
    // 720x650 is both the opening size and the minimum; the last test treats it as the default.
    EXPECT_EQ(window->size(), QSize(720, 650));
    EXPECT_EQ(window->minimumSize(), QSize(720, 650));
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::Tool));

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto centred = [&] {
        const QPoint middle = window->frameGeometry().center();
        // Two pixels of slack allow for rounding when the frame centre is computed.
        return std::abs(middle.x() - screen.center().x()) <= 2 && std::abs(middle.y() - screen.center().y()) <= 2;
    };
    window->showWindow();
    ASSERT_TRUE(test::runEventsUntil([&] { return window->isVisible() && centred(); }));

    // Moving the window off centre before closing makes the next opening re-centre it, and the
    // pointer check shows the same object is reused.
    window->move(screen.topLeft() + QPoint(10, 10));
    ASSERT_TRUE(test::runEventsUntil([&] { return !centred(); }));
    QWidget *before = window.get();
    window->close();
    window->showWindow();
    EXPECT_EQ(window.get(), before);
    EXPECT_TRUE(test::runEventsUntil([&] { return window->isVisible() && centred(); }));
}

// A page that needs more room than the opening size has it from the opening on, so that choosing its tab moves
// nothing; one that comes to need more later grows the window about its middle. Either way within the screen.
TEST_F(SettingsWindowTest, APageThatNeedsMoreRoomHasItFromTheOpeningOrGrowsTheWindowAboutItsMiddle)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // 900x700 is beyond the opening size; 3000x2000 is meant not to fit, which makes fits false so
    // only the screen bound is checked.
    for (const QSize needed : {QSize(900, 700), QSize(3000, 2000)}) {
        for (const bool atOpening : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << needed.width() << "x" << needed.height() << (atOpening ? " at the opening" : " later"));
            // This Projects factory records nothing in the journal, and it sets the needed size at
            // build time only when atOpening.
            SettingsTabFactories factories{m_journal.factory(QStringLiteral("General")),
                                           {},
                                           [needed, atOpening] {
                                               SettingsTabPage page;
                                               page.widget = std::make_unique<QLabel>(QStringLiteral("Projects"));
                                               if (atOpening) {
                                                   page.widget->setMinimumSize(needed);
                                               }
                                               return page;
                                           },
                                           {}};
            auto window = makeWindow(std::move(factories));
            window->showWindow();
            // Sized before it is on screen, so that it never grows there.
            EXPECT_EQ(window->width() > 720 && window->height() > 650, atOpening)
                << window->width() << "x" << window->height();
            // Waits until the window is active and its frame is taller than its client area,
            // meaning it has been decorated, so frame comparisons are meaningful.
            ASSERT_TRUE(test::runEventsUntil(
                [&] { return window->isActiveWindow() && window->frameGeometry().height() > window->height(); }));
            const bool fits = needed.width() < screen.width() && needed.height() < screen.height();
            QWidget *page = window->settingsView()->page(SettingsTab::projects);
            ASSERT_NE(page, nullptr);
            const auto roomy = [&] {
                // Roomy means the window sits at a minimum that has grown past 720x650 and its
                // frame lies inside the available screen area.
                return window->size() == window->minimumSize() && window->width() > 720 && window->height() > 650 &&
                       screen.contains(window->frameGeometry());
            };
            if (atOpening) {
                EXPECT_TRUE(test::runEventsUntil(roomy)) << window->width() << "x" << window->height();
                const QRect opened = window->frameGeometry();
                window->settingsView()->setCurrentTab(SettingsTab::projects);
                test::processPendingEvents();
                // expandedTo(needed) equals the size only when the page is at least the needed
                // size in both directions; this is skipped when the size cannot fit.
                EXPECT_TRUE(!fits || page->size().expandedTo(needed) == page->size());
                // Choosing the tab must neither move nor resize the window.
                EXPECT_EQ(window->frameGeometry(), opened);
                continue;
            }
            // With no minimum set at build time, the window opens at its default size.
            EXPECT_EQ(window->size(), QSize(720, 650));
            const QPoint middle = window->frameGeometry().center();
            window->settingsView()->setCurrentTab(SettingsTab::projects);
            // The minimum is set after the tab is chosen, so the window must grow while open and
            // keep its centre within two pixels of where it was.
            page->setMinimumSize(needed);
            const auto grown = [&] {
                const QPoint now = window->frameGeometry().center();
                return roomy() &&
                       (!fits || (std::abs(now.x() - middle.x()) <= 2 && std::abs(now.y() - middle.y()) <= 2 &&
                                  page->size().expandedTo(needed) == page->size()));
            };
            EXPECT_TRUE(test::runEventsUntil(grown))
                << window->width() << "x" << window->height() << " at " << window->x() << "," << window->y();
        }
    }
}

} // namespace
