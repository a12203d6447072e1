#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

namespace mivolk {

class AppSearchManager;
class SettingsManager;
class UrlOpener;
class UsageTracker;

// The one-button alerts of the About tab, in the order they are presented when several wait.
enum class AboutAlert { onboardingReset, cacheRefreshed, usageDataCleared };

// The About tab's state and actions: the application's identity, the data folder and three maintenance actions
// that run at once and report through an alert. The services are reached when an action runs. GUI thread only.
class AboutSettingsViewModel final : public QObject {
    Q_OBJECT
public:
    struct Services {
        QString dataDirectory; // the folder settings.json lives in
        SettingsManager &settings;
        UrlOpener &urlOpener;
        std::function<AppSearchManager &()> appSearchManager;
        std::function<UsageTracker &()> usageTracker;
    };

    explicit AboutSettingsViewModel(Services services, QObject *parent = nullptr);

    static QString appName();
    // "v." and the version, with no space between them ("v.1.4.2"; "v.Unknown" without a version).
    static QString versionText();
    static QString tagline();
    static QString alertTitle(AboutAlert alert);
    static QString alertMessage(AboutAlert alert);

    // Empty until the tab is first shown.
    const QString &dataPath() const { return m_dataPath; }
    bool isShowingAlert(AboutAlert alert) const;

    // The tab came on screen: reads the data folder's path again (without creating the folder).
    void loadDebugInfo();
    // "Open": makes the folder (with its parents) when it is missing, then opens it. A folder that could not be made
    // or opened is the opener's to report: it names the path.
    void openDataFolder();
    // "Reload": reloads the installed-application index; "Cache Refreshed" once that reload is done.
    void refreshAppCache();
    // "Reset" under "Reset Onboarding": the welcome window shows again at the next start.
    void resetOnboarding();
    // "Reset" under "Usage Data": empties the usage statistics and writes the empty file.
    void resetUsageData();
    // "OK" in the alert.
    void dismissAlert(AboutAlert alert);

Q_SIGNALS:
    void dataPathChanged();
    void alertsChanged();

private:
    void setShowingAlert(AboutAlert alert, bool showing);

    Services m_services;
    QString m_dataPath;
    bool m_showingResetAlert = false;
    bool m_showingCacheRefreshAlert = false;
    bool m_showingUsageResetAlert = false;
};

} // namespace mivolk
