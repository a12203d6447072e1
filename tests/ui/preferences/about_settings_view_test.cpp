/*
 * Checks the About preferences tab: the texts it lays out, the data folder it fills in once the
 * tab is shown, and how its actions report through alerts. The fixture builds the view on a model
 * from the shared about-services fixture, shows it and waits until it is visible. texts reads
 * every label and push button in on-screen order. answerAlert waits for the presented message box,
 * records its three texts and clicks its single button. Alerts are queued, so a second one raised
 * while another is shown appears only after the first is answered.
 */
#include "base/app_constants.h"
#include "preferences/about_services_fixture.h"
#include "support/event_loop.h"
#include "ui/app_font_scope.h"
#include "ui/message_box_fit_checks.h"
#include "ui/preferences/about_settings_view.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

class AboutSettingsViewTest : public test::AboutServicesTest {
protected:
    void SetUp() override
    {
        test::AboutServicesTest::SetUp();
        // The view is held in a unique_ptr so TearDown can destroy it before the event loop is
        // drained.
        m_view = std::make_unique<AboutSettingsView>(makeModel());
        m_view->resize(700, 600);
        m_view->show();
        // An assertion in SetUp ends the test if the view never appears, since every test reads
        // positions or clicks buttons on it.
        ASSERT_TRUE(test::runEventsUntil([&] { return m_view->isVisible(); }));
    }
    void TearDown() override
    {
        // The view is destroyed first and pending events run afterwards. This lets deferred
        // deletions and queued signals from the view finish before the next test builds its own.
        m_view.reset();
        test::processPendingEvents();
    }

    // Every text of the tab top to bottom, left to right, buttons in brackets.
    QStringList texts() const
    {
        QList<QWidget *> widgets;
        for (QWidget *widget : m_view->findChildren<QWidget *>()) {
            if (qobject_cast<QLabel *>(widget) != nullptr || qobject_cast<QPushButton *>(widget) != nullptr) {
                widgets.append(widget);
            }
        }
        // Top-left corner of each widget in the view's coordinates, so widgets nested in different
        // layouts can be compared directly.
        const auto at = [this](QWidget *widget) { return widget->mapTo(m_view.get(), QPoint()); };
        std::sort(widgets.begin(), widgets.end(), [&](QWidget *a, QWidget *b) {
            // Row first, then column. A label at (20, 100) sorts before a button at (400, 100),
            // and both sort after anything at y 90.
            return std::pair(at(a).y(), at(a).x()) < std::pair(at(b).y(), at(b).x());
        });
        QStringList texts;
        for (QWidget *widget : widgets) {
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                texts.append(label->text());
            } else {
                // Only labels and push buttons pass the filter above, so anything that is not a
                // label is a QPushButton.
                texts.append(QLatin1Char('[') + static_cast<QPushButton *>(widget)->text() + QLatin1Char(']'));
            }
        }
        return texts;
    }

    // Waits for the tab's alert and answers "OK"; its title and message.
    QStringList answerAlert()
    {
        // An empty list means no alert appeared before the wait gave up, which makes the caller's
        // comparison fail.
        if (!test::runEventsUntil([&] { return m_view->presentedAlert() != nullptr; })) {
            return {};
        }
        QMessageBox *box = m_view->presentedAlert();
        const QStringList seen{box->windowTitle(), box->text(), box->informativeText()};
        // Clicking the only button answers the alert, and that is what lets the model present the
        // next queued one.
        EXPECT_EQ(box->buttons().size(), 1);
        QAbstractButton *ok = box->buttons().value(0);
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        ok->click();
        test::processPendingEvents();
        return seen;
    }

    std::unique_ptr<AboutSettingsView> m_view;
};

} // namespace

TEST_F(AboutSettingsViewTest, IdentityThenTheDataRowsWithTheFolderReadWhenTheTabShows)
{
    // The data path label stays empty until the tab is shown, so its slot in the list is an empty
    // string.
    const QString empty;
    EXPECT_EQ(texts(),
              (QStringList{"Mivolk", QStringLiteral("v.") + AppConstants::version(),
                           "A powerful launcher and command layer for Linux developers.", "Data", "Data Location",
                           "[Open]", empty, "Application Cache", "[Reload]", "Refresh discovered apps and icons",
                           "Reset Onboarding", "[Reset]", "Show welcome tutorial on next app launch", "Usage Data",
                           "[Reset]", "Clear app usage statistics and search history"}));

    m_view->viewShown();
    // viewShown reads the folder, here the fixture's data home followed by the application folder.
    EXPECT_EQ(m_view->dataPathLabel()->text(), m_home.path(QStringLiteral("data-home/Mivolk")));
    EXPECT_TRUE(m_view->dataPathLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

    QTest::mouseClick(m_view->rowButton(QStringLiteral("Data Location")), Qt::LeftButton);
    EXPECT_EQ(m_opener.opened.size(), 1);
    test::processPendingEvents();
    EXPECT_EQ(m_view->presentedAlert(), nullptr); // "Open" has no alert
}

TEST_F(AboutSettingsViewTest, EachActionReportsThroughItsAlertOneAtATime)
{
    // Set first so that clicking Reset can be seen to clear the flag.
    m_settings->updateOnboardingCompleted(true);
    QTest::mouseClick(m_view->rowButton(QStringLiteral("Reset Onboarding")), Qt::LeftButton);
    EXPECT_FALSE(m_settings->settings().hasCompletedOnboarding);
    // A second alert raised meanwhile waits for the first to be answered.
    m_view->model().resetUsageData();
    // The title appears twice because the window title and the main text are the same.
    EXPECT_EQ(answerAlert(), (QStringList{"Onboarding Reset", "Onboarding Reset",
                                          "The welcome tutorial will be shown when you next launch the app."}));
    EXPECT_FALSE(m_view->model().isShowingAlert(AboutAlert::onboardingReset));
    EXPECT_EQ(answerAlert(), (QStringList{"Usage Data Cleared", "Usage Data Cleared",
                                          "All usage statistics and search history have been cleared."}));
    EXPECT_FALSE(m_view->model().isShowingAlert(AboutAlert::usageDataCleared));

    QTest::mouseClick(m_view->rowButton(QStringLiteral("Application Cache")), Qt::LeftButton);
    EXPECT_EQ(answerAlert(), (QStringList{"Cache Refreshed", "Cache Refreshed",
                                          "Application cache has been refreshed successfully."}));
    EXPECT_EQ(m_view->presentedAlert(), nullptr);
}

TEST_F(AboutSettingsViewTest, AlertsFitTheirTitleAndMessageOnOneLineEach)
{
    // At each font size all three actions raise their alerts at once. The inner loop answers the
    // three in turn, so each alert is measured once per size.
    for (const qreal points : {10.0, 12.0}) {
        test::AppFontScope font(points);
        m_view->model().resetOnboarding();
        m_view->model().resetUsageData();
        m_view->model().refreshAppCache();
        for (int shown = 0; shown < 3; ++shown) {
            ASSERT_TRUE(test::runEventsUntil([&] { return m_view->presentedAlert() != nullptr; }));
            QMessageBox *box = m_view->presentedAlert();
            SCOPED_TRACE(box->windowTitle().toStdString() + " at " + std::to_string(int(points)) + " pt");
            // Fit is measured only once the box is visible, when its layout has been sized for the
            // current font.
            ASSERT_TRUE(test::runEventsUntil([&] { return box->isVisible(); }));
            test::expectFitsItsTitleAndText(*box);
            box->buttons().value(0)->click();
            test::processPendingEvents();
        }
    }
}
