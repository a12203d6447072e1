/*
 * Backs the About tab: static texts for the name, version, tagline and alert wording, plus actions
 * on the settings, the application index, the usage data and the data folder. Each reporting
 * action ends by raising one of three alert flags through setShowingAlert, which emits
 * alertsChanged only when a flag really flips; dismissAlert lowers it again. loadDebugInfo and
 * openDataFolder clean up the same dataDirectory the same way, but only loadDebugInfo keeps the
 * result and signals dataPathChanged. The services are reached only while an action runs.
 */
#include "preferences/about_settings_view_model.h"

#include "base/app_constants.h"
#include "config/settings_manager.h"
#include "platform/url_opener.h"
#include "search/usage_tracker.h"
#include "system/app_search_manager.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

namespace mivolk {

AboutSettingsViewModel::AboutSettingsViewModel(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
}

QString AboutSettingsViewModel::appName()
{
    return QStringLiteral("Mivolk");
}

QString AboutSettingsViewModel::versionText()
{
    return QStringLiteral("v.") + AppConstants::version();
}

QString AboutSettingsViewModel::tagline()
{
    return QStringLiteral("A powerful launcher and command layer for Linux developers.");
}

QString AboutSettingsViewModel::alertTitle(AboutAlert alert)
{
    switch (alert) {
    case AboutAlert::onboardingReset:
        return QStringLiteral("Onboarding Reset");
    case AboutAlert::cacheRefreshed:
        return QStringLiteral("Cache Refreshed");
    case AboutAlert::usageDataCleared:
        return QStringLiteral("Usage Data Cleared");
    }
    // Reached only for a value outside the three enumerators; the same holds for the fallbacks of
    // alertMessage and isShowingAlert.
    return {};
}

QString AboutSettingsViewModel::alertMessage(AboutAlert alert)
{
    switch (alert) {
    case AboutAlert::onboardingReset:
        return QStringLiteral("The welcome tutorial will be shown when you next launch the app.");
    case AboutAlert::cacheRefreshed:
        return QStringLiteral("Application cache has been refreshed successfully.");
    case AboutAlert::usageDataCleared:
        return QStringLiteral("All usage statistics and search history have been cleared.");
    }
    return {};
}

bool AboutSettingsViewModel::isShowingAlert(AboutAlert alert) const
{
    switch (alert) {
    case AboutAlert::onboardingReset:
        return m_showingResetAlert;
    case AboutAlert::cacheRefreshed:
        return m_showingCacheRefreshAlert;
    case AboutAlert::usageDataCleared:
        return m_showingUsageResetAlert;
    }
    return false;
}

void AboutSettingsViewModel::loadDebugInfo()
{
    // Absolute, without a trailing slash, the home folder written out.
    const QString path = QDir::cleanPath(QFileInfo(m_services.dataDirectory).absoluteFilePath());
    // Showing the tab again with the same folder emits nothing, so the view redraws only on a real
    // change.
    if (path != m_dataPath) {
        m_dataPath = path;
        Q_EMIT dataPathChanged();
    }
}

void AboutSettingsViewModel::openDataFolder()
{
    const QString path = QDir::cleanPath(QFileInfo(m_services.dataDirectory).absoluteFilePath());
    // Made with all missing parents; the folder is opened afterwards whether or not making it
    // worked.
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(path);
    }
    m_services.urlOpener.openUrl(QUrl::fromLocalFile(path));
}

void AboutSettingsViewModel::refreshAppCache()
{
    // The alert says the cache has been refreshed: it waits for the reload to be done.
    m_services.appSearchManager().refreshCache([self = QPointer<AboutSettingsViewModel>(this)] {
        if (self) {
            self->setShowingAlert(AboutAlert::cacheRefreshed, true);
        }
    });
}

void AboutSettingsViewModel::resetOnboarding()
{
    m_services.settings.updateOnboardingCompleted(false);
    // Unlike the cache refresh, the setting is written synchronously, so the alert can go up at
    // once.
    setShowingAlert(AboutAlert::onboardingReset, true);
}

void AboutSettingsViewModel::resetUsageData()
{
    m_services.usageTracker().clearUsageData();
    setShowingAlert(AboutAlert::usageDataCleared, true);
}

void AboutSettingsViewModel::dismissAlert(AboutAlert alert)
{
    setShowingAlert(alert, false);
}

void AboutSettingsViewModel::setShowingAlert(AboutAlert alert, bool showing)
{
    // Stays null only for a value outside the enumerators, which the check below then ignores.
    bool *flag = nullptr;
    switch (alert) {
    case AboutAlert::onboardingReset:
        flag = &m_showingResetAlert;
        break;
    case AboutAlert::cacheRefreshed:
        flag = &m_showingCacheRefreshAlert;
        break;
    case AboutAlert::usageDataCleared:
        flag = &m_showingUsageResetAlert;
        break;
    }
    // Setting a flag to the state it already has emits nothing: dismissing an alert that is not
    // showing is silent.
    if (flag != nullptr && *flag != showing) {
        *flag = showing;
        Q_EMIT alertsChanged();
    }
}

} // namespace mivolk
