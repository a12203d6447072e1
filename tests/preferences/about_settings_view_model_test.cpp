#include "base/app_constants.h"
#include "config/settings_test_support.h"
#include "platform/url_opener.h"
#include "preferences/about_settings_view_model.h"
#include "search/usage_tracker.h"
#include "support/event_loop.h"
#include "system/app_search_manager.h"
#include "system/app_search_test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

class RecordingUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// The tab's model over real services: the settings file, the usage file and the application index in a temp home.
class AboutSettingsViewModelTest : public test::SettingsManagerTest {
protected:
    void SetUp() override
    {
        m_settings = makeManager();
        m_catalog.setEntries({test::desktopEntry("a.desktop", "Alpha")});
    }

    // Apart from the settings' folder, which the settings manager makes at once.
    QString dataDirectory() const { return m_home.path(QStringLiteral("data-home/Mivolk/")); }

    AboutSettingsViewModel &model()
    {
        if (!m_model) {
            m_model = std::make_unique<AboutSettingsViewModel>(AboutSettingsViewModel::Services{
                dataDirectory(), *m_settings, m_opener,
                [this]() -> AppSearchManager & {
                    if (!m_apps) {
                        m_apps = std::make_unique<AppSearchManager>(
                            AppSearchManager::Dependencies{m_catalog, m_clock, nullptr, nullptr, {}, {}});
                    }
                    return *m_apps;
                },
                [this]() -> UsageTracker & {
                    if (!m_usage) {
                        m_usage = std::make_unique<UsageTracker>(dataDirectory(), m_clock, m_clock);
                    }
                    return *m_usage;
                }});
        }
        return *m_model;
    }

    std::unique_ptr<SettingsManager> m_settings;
    RecordingUrlOpener m_opener;
    test::FakeAppCatalog m_catalog;
    std::unique_ptr<AppSearchManager> m_apps;
    std::unique_ptr<UsageTracker> m_usage;
    std::unique_ptr<AboutSettingsViewModel> m_model;
};

} // namespace

TEST_F(AboutSettingsViewModelTest, IdentityAndTheDataPathReadEachTimeTheTabShows)
{
    EXPECT_EQ(AboutSettingsViewModel::versionText(), QStringLiteral("v.") + AppConstants::version());
    EXPECT_FALSE(AboutSettingsViewModel::versionText().contains(QLatin1Char(' ')));
    EXPECT_EQ(AboutSettingsViewModel::tagline(),
              QStringLiteral("A powerful launcher and command layer for Linux developers."));

    EXPECT_TRUE(model().dataPath().isEmpty()); // before the tab is first shown
    model().loadDebugInfo();
    // Absolute, without the trailing slash, and not made by reading it.
    EXPECT_EQ(model().dataPath(), m_home.path(QStringLiteral("data-home/Mivolk")));
    EXPECT_FALSE(QFileInfo::exists(model().dataPath()));
}

TEST_F(AboutSettingsViewModelTest, OpenMakesAMissingDataFolderWithItsParentsThenOpensIt)
{
    const QString folder = m_home.path(QStringLiteral("data-home/Mivolk"));
    ASSERT_FALSE(QFileInfo::exists(m_home.path(QStringLiteral("data-home"))));
    model().loadDebugInfo();
    model().openDataFolder();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(m_opener.opened, (QList<QUrl>{QUrl::fromLocalFile(folder)}));
    EXPECT_EQ(model().dataPath(), folder);
    EXPECT_FALSE(model().isShowingAlert(AboutAlert::onboardingReset)); // "Open" raises no alert
}

TEST_F(AboutSettingsViewModelTest, ResetOnboardingStoresTheFlagAtOnceEvenWhenItIsAlreadyCleared)
{
    m_settings->updateOnboardingCompleted(true);
    for (int round = 0; round < 2; ++round) {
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
            UsageTracker tracker(dataDirectory(), m_clock, m_clock);
            tracker.recordUsage(QStringLiteral("com.ostrane.mivolk.command.settings"), UsageType::command);
            tracker.flush();
            ASSERT_TRUE(test::readFile(usageFile).contains("command.settings"));
        } else {
            QFile::remove(usageFile);
        }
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
    QObject::connect(&model(), &AboutSettingsViewModel::alertsChanged, [&] {
        if (model().isShowingAlert(AboutAlert::cacheRefreshed) && whenRaised.isEmpty()) {
            whenRaised = QStringLiteral("%1 listings, %2").arg(m_catalog.listings()).arg(m_apps->isLoading());
        }
    });
    // The index does not exist yet: "Reload" makes it, and its first load is still reading when the request comes.
    m_catalog.hold(true);
    model().refreshAppCache();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_catalog.listings() == 1; }));
    test::processPendingEvents();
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
    m_catalog.hold(true);
    model().refreshAppCache();
    m_model.reset();
    m_catalog.hold(false);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_catalog.listings() == 3 && !m_apps->isLoading(); }));
    test::processPendingEvents();
}
