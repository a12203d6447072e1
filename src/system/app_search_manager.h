#pragma once

#include "base/fuzzy_matcher.h"
#include "base/scheduler.h"
#include "platform/installed_app_catalog.h"
#include "search/application.h"

#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QFileSystemWatcher;

namespace mivolk {

// The index of installed applications, by desktop-file id: built off the main thread from the desktop's
// application entries, rebuilt when an applications folder changes, searched by name, and the way to their icons,
// the set of those running, and launching them. Lives on the main thread; getRunningAppBundleIds() may be called
// from any thread.
class AppSearchManager : public QObject {
    Q_OBJECT
public:
    // Usage scores by identifier (an application's is its desktop-file id).
    using UsageScores = std::function<QHash<QString, double>()>;

    struct Dependencies {
        InstalledAppCatalog &catalog;
        Scheduler &scheduler;
        AppIconProvider *icons = nullptr;     // none: no icons
        RunningAppMonitor *running = nullptr; // none: no running applications
        UsageScores usageScores;              // none: no usage bonus
        QString ownBundleIdentifier;          // this program's own entry, never indexed
    };

    // How long the folder watcher waits for a burst of changes to settle before it reloads.
    static constexpr std::chrono::milliseconds kRefreshDelay{500};
    static constexpr int kIconSize = 24;

    explicit AppSearchManager(Dependencies dependencies, QObject *parent = nullptr);
    ~AppSearchManager() override;

    std::optional<Application> getApp(const QString &bundleIdentifier) const;
    const QHash<QString, Application> &apps() const { return m_apps; }
    bool isLoading() const { return m_isLoading; }
    // True once a load has installed its result.
    bool hasLoaded() const { return m_hasLoaded; }

    // At most limit records, best first: a fuzzy match over names, keywords and description plus a usage bonus.
    QList<Application> searchApps(const QString &query, int limit) const;
    // The application's icon at 24 x 24, cached for the manager's life; the record in the index gets it too.
    QVariant getAppIcon(const Application &app);
    // Starts the application; the outcome is logged.
    void launchApp(const Application &app);
    QSet<QString> getRunningAppBundleIds() const;
    // Reloads the index in the background (a request during a load runs once that load is done). whenReloaded runs
    // on the main thread once a load that started after this request has installed its result; never when the
    // manager goes first.
    void refreshCache(std::function<void()> whenReloaded = {});

    // One complete discovery: the catalog's entries as records by desktop-file id. Blocking; any thread.
    struct IndexedApp {
        Application app;
        DesktopEntry entry;
    };
    static QHash<QString, IndexedApp> discoverApps(const InstalledAppCatalog &catalog,
                                                   const QString &ownBundleIdentifier);
    static std::optional<Application> createApp(const DesktopEntry &entry, const QString &ownBundleIdentifier);
    // Keywords for a freedesktop category ("Utility" -> utility, utilities, tool, tools); none for others.
    static QStringList categoryToKeywords(const QString &category);
    static double normalizeUsageScore(double score);
    // Which indexed application a window belongs to, or nothing.
    static std::optional<QString> bundleIdForWindow(const RunningWindow &window,
                                                    const QHash<QString, IndexedApp> &index);

Q_SIGNALS:
    // A load has installed its result.
    void appsLoaded();

private:
    void loadAppsInBackground();
    void updateAppsCache(QHash<QString, IndexedApp> index);
    void setupFileSystemWatcher();
    void scheduleRefresh();
    void setupRunningAppsMonitoring();
    void updateRunningAppsCache();

    Dependencies m_deps;
    QHash<QString, Application> m_apps;
    QHash<QString, IndexedApp> m_index;
    BitapMatcher::PreparedRecords m_searchKeys; // per record of m_searchOrder
    QList<QString> m_searchOrder;
    BitapMatcher m_appMatcher;

    bool m_isLoading = false;
    bool m_reloadRequested = false;
    std::vector<std::function<void()>> m_waitingForThisLoad; // callers of refreshCache the running load answers
    std::vector<std::function<void()>> m_waitingForNextLoad; // callers that came while a load was running
    bool m_hasLoaded = false;
    QFuture<void> m_loadFuture;

    QFileSystemWatcher *m_watcher = nullptr;
    Scheduler::TaskId m_refreshTask = 0;

    QHash<QString, QVariant> m_iconCache; // main thread only

    mutable std::mutex m_runningLock; // guards m_runningApps
    QSet<QString> m_runningApps;
};

} // namespace mivolk
