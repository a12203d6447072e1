/*
 * Tests the About tab's view model over real services in a temporary home, built through the
 * AboutServicesTest fixture. The model is created lazily on first use. A test can therefore reset
 * it to drop it mid-operation, while the fixture builds the application index and usage tracker
 * only when the model first asks for them. The tests check four things. The data path is filled
 * only by loadDebugInfo and never created by reading it. Opening the folder creates it. The
 * onboarding and usage resets write to disk at once. The cache alert waits for a reload that began
 * after the request.
 */
#include "base/app_constants.h"
#include "preferences/about_services_fixture.h"
#include "support/event_loop.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

class AboutSettingsViewModelTest : public test::AboutServicesTest {
protected:
    // This is created on first call and kept in m_model until reset. The cache test depends on
    // that, destroying the model while its reload is still running.
    AboutSettingsViewModel &model()
    {
        if (!m_model) {
            m_model = makeModel();
        }
        return *m_model;
    }

    std::unique_ptr<AboutSettingsViewModel> m_model;
};

} // namespace

TEST_F(AboutSettingsViewModelTest, IdentityAndTheDataPathReadEachTimeTheTabShows)
{
    // The version is prefixed with "v." and contains no space, so it reads as a single token.
    EXPECT_EQ(AboutSettingsViewModel::versionText(), QStringLiteral("v.") + AppConstants::version());
    EXPECT_FALSE(AboutSettingsViewModel::versionText().contains(QLatin1Char(' ')));
    EXPECT_EQ(AboutSettingsViewModel::tagline(),
              QStringLiteral("A powerful launcher and command layer for Linux developers."));

    // Before loadDebugInfo the path is empty, which shows it is read when the tab shows rather
    // than at construction.
    EXPECT_TRUE(model().dataPath().isEmpty()); // before the tab is first shown
    model().loadDebugInfo();
    // Absolute, without the trailing slash, and not made by reading it.
    EXPECT_EQ(model().dataPath(), m_home.path(QStringLiteral("data-home/Mivolk")));
    EXPECT_FALSE(QFileInfo::exists(model().dataPath()));
}

TEST_F(AboutSettingsViewModelTest, OpenMakesAMissingDataFolderWithItsParentsThenOpensIt)
{
    // data-home does not exist yet, so opening must create the parent as well as the Mivolk
    // folder.
    const QString folder = m_home.path(QStringLiteral("data-home/Mivolk"));
    ASSERT_FALSE(QFileInfo::exists(m_home.path(QStringLiteral("data-home"))));
    model().loadDebugInfo();
    model().openDataFolder();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Exactly one URL is opened, the folder's file URL, and only after the folder exists.
    EXPECT_EQ(m_opener.opened, (QList<QUrl>{QUrl::fromLocalFile(folder)}));
    EXPECT_EQ(model().dataPath(), folder);
    EXPECT_FALSE(model().isShowingAlert(AboutAlert::onboardingReset)); // "Open" raises no alert
}

TEST_F(AboutSettingsViewModelTest, ResetOnboardingStoresTheFlagAtOnceEvenWhenItIsAlreadyCleared)
{
    m_settings->updateOnboardingCompleted(true);
    for (int round = 0; round < 2; ++round) {
        // Each round deletes the settings file. The flag must therefore be written out anew even
        // in round two, where it is already false in memory and nothing would seem to change.
        QFile::remove(settingsPath());
        model().resetOnboarding();
        EXPECT_FALSE(m_settings->settings().hasCompletedOnboarding);
        EXPECT_EQ(settingsFile().value(QStringLiteral("hasCompletedOnboarding")), QJsonValue(false))
            << "round " << round;
        EXPECT_TRUE(model().isShowingAlert(AboutAlert::onboardingReset));
        model().dismissAlert(AboutAlert::onboardingReset);
        EXPECT_FALSE(model().isShowingAlert(AboutAlert::onboardingReset));
    }
    EXPECT_EQ(AboutSettingsViewModel::alertTitle(AboutAlert::onboardingReset), QStringLiteral("Onboarding Reset"));
    EXPECT_EQ(AboutSettingsViewModel::alertMessage(AboutAlert::onboardingReset),
              QStringLiteral("The welcome tutorial will be shown when you next launch the app."));
}

TEST_F(AboutSettingsViewModelTest, ResetUsageDataWritesAnEmptyUsageFileWithOrWithoutRecords)
{
    const QString usageFile = dataDirectory() + QStringLiteral("/usage_data.json");
    for (bool withRecords : {true, false}) {
        if (withRecords) {
            // A separate tracker writes a real record and flushes it, so the reset has something
            // on disk to clear.
            UsageTracker tracker(dataDirectory(), m_clock, m_clock);
            tracker.recordUsage(QStringLiteral("com.ostrane.mivolk.command.settings"), UsageType::command);
            tracker.flush();
            ASSERT_TRUE(test::readFile(usageFile).contains("command.settings"));
        } else {
            // In the second round there is no usage file at all; the reset must still leave one
            // behind.
            QFile::remove(usageFile);
        }
        // Dropping any tracker from an earlier round makes the model's factory build a fresh one
        // that reads the file as it now is.
        m_usage.reset();
        model().resetUsageData();
        EXPECT_TRUE(QFileInfo::exists(usageFile));
        EXPECT_FALSE(test::readFile(usageFile).contains("command.settings"));
        EXPECT_TRUE(model().isShowingAlert(AboutAlert::usageDataCleared));
        EXPECT_EQ(AboutSettingsViewModel::alertMessage(AboutAlert::usageDataCleared),
                  QStringLiteral("All usage statistics and search history have been cleared."));
        model().dismissAlert(AboutAlert::usageDataCleared);
    }
}

TEST_F(AboutSettingsViewModelTest, CacheRefreshedWaitsForTheReloadToBeDone)
{
    // What the index was doing when the alert came up.
    QString whenRaised;
    // This runs on every alertsChanged emission but keeps only the state at the first one showing
    // cacheRefreshed. At that point m_apps exists, because the refresh created it.
    QObject::connect(&model(), &AboutSettingsViewModel::alertsChanged, [&] {
        if (model().isShowingAlert(AboutAlert::cacheRefreshed) && whenRaised.isEmpty()) {
            whenRaised = QStringLiteral("%1 listings, %2").arg(m_catalog.listings()).arg(m_apps->isLoading());
        }
    });
    // The index does not exist yet: "Reload" makes it, and its first load is still reading when the request comes.
    m_catalog.hold(true);
    // The index does not exist yet, so this call creates it through the fixture's factory,
    // starting its first load, and then asks for a refresh.
    model().refreshAppCache();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_catalog.listings() == 1; }));
    test::processPendingEvents();
    // Finishing the load that was already running when the request came must not raise the alert.
    EXPECT_FALSE(model().isShowingAlert(AboutAlert::cacheRefreshed));

    m_catalog.hold(false);
    ASSERT_TRUE(test::runEventsUntil([&] { return model().isShowingAlert(AboutAlert::cacheRefreshed); }));
    // The load that answers is the one that began after the request, and it is done.
    EXPECT_EQ(whenRaised, QStringLiteral("2 listings, 0"));
    EXPECT_EQ(AboutSettingsViewModel::alertTitle(AboutAlert::cacheRefreshed), QStringLiteral("Cache Refreshed"));
    EXPECT_EQ(AboutSettingsViewModel::alertMessage(AboutAlert::cacheRefreshed),
              QStringLiteral("Application cache has been refreshed successfully."));

    // A model gone before its reload is done hears nothing (and nothing crashes).
    model().dismissAlert(AboutAlert::cacheRefreshed);
    // Dismissing the alert and holding the catalog again sets up a third listing that will still
    // be running when the model goes away.
    m_catalog.hold(true);
    model().refreshAppCache();
    // The model is destroyed while the index is still reloading on its behalf.
    m_model.reset();
    m_catalog.hold(false);
    // The third listing finishes, and the pending events are then delivered. Any notification
    // aimed at the destroyed model would surface here.
    ASSERT_TRUE(test::runEventsUntil([&] { return m_catalog.listings() == 3 && !m_apps->isLoading(); }));
    test::processPendingEvents();
}
