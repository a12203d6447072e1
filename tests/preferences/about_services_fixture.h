#pragma once

#include "config/settings_test_support.h"
#include "preferences/about_settings_view_model.h"
#include "search/usage_tracker.h"
#include "support/recording_url_opener.h"
#include "system/app_search_manager.h"
#include "system/app_search_test_support.h"

#include <memory>

namespace mivolk::test {

// The About tab's services, real ones in a temp home: the settings file, the usage file and an application index
// over a catalog the test holds. The index and the tracker are made on first use, as the container makes them.
class AboutServicesTest : public SettingsManagerTest {
protected:
    void SetUp() override
    {
        m_settings = makeManager();
        m_catalog.setEntries({desktopEntry("a.desktop", "Alpha")});
    }

    // Apart from the settings' folder, which the settings manager makes at once.
    QString dataDirectory() const { return m_home.path(QStringLiteral("data-home/Mivolk/")); }

    std::unique_ptr<AboutSettingsViewModel> makeModel()
    {
        return std::make_unique<AboutSettingsViewModel>(AboutSettingsViewModel::Services{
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

    std::unique_ptr<SettingsManager> m_settings;
    RecordingUrlOpener m_opener;
    FakeAppCatalog m_catalog;
    std::unique_ptr<AppSearchManager> m_apps;
    std::unique_ptr<UsageTracker> m_usage;
};

} // namespace mivolk::test
