/*
 * Keeps a searchable index of installed applications built from the catalog's desktop entries.
 * loadAppsInBackground runs discoverApps on a pool thread and queues the result to updateAppsCache
 * on the manager's thread. updateAppsCache rebuilds the id-sorted record list that the matcher's
 * prepared keys line up with, then answers refresh callbacks and starts one follow-up load if a
 * change arrived in the meantime. A folder watcher debounces directory changes through the
 * scheduler into new loads. Running windows are mapped to indexed ids, and that set is the only
 * state read under a lock.
 */
#include "system/app_search_manager.h"

#include "base/app_logger.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::appSearchManager();
}

const QString kDesktopSuffix = QStringLiteral(".desktop");

// Strips one trailing ".desktop", so "org.demo.Notes.desktop" and "org.demo.Notes" compare equal;
// an id without the suffix comes back unchanged.
QString withoutDesktopSuffix(const QString &id)
{
    return id.endsWith(kDesktopSuffix) ? id.chopped(kDesktopSuffix.size()) : id;
}

// The start of year 1: a date that sorts before any real modification time.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

// The four texts the matcher scores for each record, with weights that sum to 1.0: the display
// name counts most and the description least. A missing description becomes an empty text.
QList<BitapMatcher::WeightedKey> searchKeys(const Application &app)
{
    return {{app.displayName, 0.4},
            {app.name, 0.35},
            {app.keywords.join(QLatin1Char(' ')), 0.2},
            {app.description.value_or(QString()), 0.05}};
}

// Case-insensitive equality that never matches on an empty first text, so an entry without a
// window class cannot match a window that also lacks one.
bool sameText(const QString &a, const QString &b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

AppSearchManager::AppSearchManager(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)),
      m_appMatcher(BitapOptions{.location = 0, .distance = 100, .threshold = 0.35, .caseSensitive = false})
{
    // Monitoring starts before the first load, while m_index is still empty, so no window maps to
    // an id until updateAppsCache calls updateRunningAppsCache again.
    setupRunningAppsMonitoring();
    loadAppsInBackground();
    setupFileSystemWatcher();
}

AppSearchManager::~AppSearchManager()
{
    // Cancels a debounced reload still waiting in the scheduler; m_refreshTask is 0 when none is
    // pending.
    if (m_refreshTask != 0) {
        m_deps.scheduler.cancel(m_refreshTask);
    }
    if (m_deps.running) {
        m_deps.running->stop();
        qCInfo(log(), "🧹 Running apps monitoring cleanup complete");
    }
    // The load reads the catalog, which may go right after the manager: it finishes first. Its result is queued to
    // this object and dropped with it.
    m_loadFuture.waitForFinished();
}

std::optional<Application> AppSearchManager::getApp(const QString &bundleIdentifier) const
{
    const auto it = m_apps.constFind(bundleIdentifier);
    return it == m_apps.cend() ? std::nullopt : std::optional(*it);
}

QStringList AppSearchManager::categoryToKeywords(const QString &category)
{
    // The freedesktop main categories (and a few additional ones) mapped onto the same keyword groups.
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("Utility"), {"utility", "utilities", "tool", "tools"}},
        {QStringLiteral("Office"), {"productivity", "work", "office"}},
        {QStringLiteral("Graphics"), {"design", "graphics", "art", "creative"}},
        {QStringLiteral("Development"), {"developer", "development", "code", "programming"}},
        {QStringLiteral("AudioVideo"), {"entertainment", "fun", "media"}},
        {QStringLiteral("Education"), {"education", "learning", "study"}},
        {QStringLiteral("Science"), {"education", "learning", "study"}},
        {QStringLiteral("Finance"), {"finance", "money", "banking"}},
        {QStringLiteral("Game"), {"games", "gaming", "play"}},
        {QStringLiteral("Audio"), {"music", "audio", "sound"}},
        {QStringLiteral("Music"), {"music", "audio", "sound"}},
        {QStringLiteral("Video"), {"photo", "video", "media", "camera"}},
        {QStringLiteral("Photography"), {"photo", "video", "media", "camera"}},
        {QStringLiteral("Network"), {"social", "network", "communication"}},
        {QStringLiteral("Chat"), {"social", "network", "communication"}},
        {QStringLiteral("Maps"), {"travel", "maps", "navigation"}},
        {QStringLiteral("ProjectManagement"), {"business", "enterprise", "work"}},
    };
    // An unknown category, or an empty one, gives an empty list through QHash::value's default.
    return table.value(category);
}

std::optional<Application> AppSearchManager::createApp(const DesktopEntry &entry, const QString &ownBundleIdentifier)
{
    // An entry without an id cannot be keyed in the index, so it is skipped.
    if (entry.id.isEmpty()) {
        qCDebug(log(), "No bundle identifier for: %s", qUtf8Printable(entry.filePath));
        return std::nullopt;
    }
    const QString baseId = withoutDesktopSuffix(entry.id);
    // Both ids are compared without the .desktop suffix, so an own id of "x" or "x.desktop"
    // excludes the entry "x.desktop"; an empty own id excludes nothing.
    if (!ownBundleIdentifier.isEmpty() && withoutDesktopSuffix(ownBundleIdentifier) == baseId) {
        return std::nullopt; // the program does not index itself
    }

    Application app;
    app.id = entry.id;
    app.bundleIdentifier = entry.id;
    // The name is the file name without its last extension:
    // /usr/share/applications/org.demo.Notes.desktop gives org.demo.Notes. With no path it is the
    // id minus its suffix.
    app.name = entry.filePath.isEmpty() ? baseId : QFileInfo(entry.filePath).completeBaseName();
    // Only a null Name falls back to name; an empty but non-null Name is kept.
    app.displayName = entry.name.isNull() ? app.name : entry.name;
    app.url = QUrl::fromLocalFile(entry.filePath);
    // Comment wins over GenericName. With neither, description stays unset and its search key is
    // empty.
    if (!entry.comment.isNull()) {
        app.description = entry.comment.trimmed();
    } else if (!entry.genericName.isNull()) {
        app.description = entry.genericName.trimmed();
    }

    QStringList keywords;
    // Lowercases each word, drops empty text and keeps only the first of any duplicates, so
    // keywords stay in first-seen order.
    const auto add = [&keywords](const QString &word) {
        const QString lower = word.toLower();
        if (!lower.isEmpty() && !keywords.contains(lower)) {
            keywords.append(lower);
        }
    };
    add(app.name);
    add(app.displayName);
    // Each reverse-domain piece becomes a keyword except com and app: org.demo.Notes adds org,
    // demo and notes.
    for (const QString &piece : baseId.split(QLatin1Char('.'))) {
        if (const QString lower = piece.toLower(); lower != QLatin1String("com") && lower != QLatin1String("app")) {
            add(lower);
        }
    }
    add(entry.genericName);
    for (const QString &keyword : entry.keywords) {
        add(keyword.trimmed());
    }
    // Each freedesktop category adds its keyword group; overlapping groups such as Audio and Music
    // merge through add.
    for (const QString &category : entry.categories) {
        for (const QString &keyword : categoryToKeywords(category)) {
            add(keyword);
        }
    }
    app.keywords = keywords;

    // An invalid time becomes distantPast so the record still sorts, as the oldest. The error is
    // logged only when the entry carries error text.
    if (entry.lastModified.isValid()) {
        app.lastModified = entry.lastModified;
    } else {
        if (!entry.modificationError.isEmpty()) {
            qCCritical(log(), "Failed to get modification date for %s: %s", qUtf8Printable(entry.filePath),
                       qUtf8Printable(entry.modificationError));
        }
        app.lastModified = distantPast();
    }
    return app;
}

QHash<QString, AppSearchManager::IndexedApp> AppSearchManager::discoverApps(const InstalledAppCatalog &catalog,
                                                                            const QString &ownBundleIdentifier)
{
    QHash<QString, IndexedApp> index;
    for (const DesktopEntry &entry : catalog.listApplications()) {
        if (auto app = createApp(entry, ownBundleIdentifier)) {
            // The key is the full id, .desktop suffix included, the same key getApp and the usage
            // scores use.
            const QString key = app->bundleIdentifier;
            index.insert(key, IndexedApp{std::move(*app), entry}); // a later entry with the same id wins
        }
    }
    return index;
}

void AppSearchManager::loadAppsInBackground()
{
    if (m_isLoading) {
        m_reloadRequested = true; // a change seen during a load must not be lost: load again afterwards
        return;
    }
    // Set on this thread before the task starts, so a second call from refreshCache or the watcher
    // sees it and only requests a reload.
    m_isLoading = true;
    // The worker gets a catalog pointer and a copy of the own id instead of reading m_deps.
    const InstalledAppCatalog *catalog = &m_deps.catalog;
    const QString own = m_deps.ownBundleIdentifier;
    m_loadFuture = QtConcurrent::run([this, catalog, own] {
        QHash<QString, IndexedApp> index = discoverApps(*catalog, own);
        // The destructor waits for this task, so the manager still exists here; a queued call to an object that
        // is gone by the time it runs is dropped.
        QMetaObject::invokeMethod(
            this, [this, index = std::move(index)]() mutable { updateAppsCache(std::move(index)); },
            Qt::QueuedConnection);
    });
}

void AppSearchManager::updateAppsCache(QHash<QString, IndexedApp> index)
{
    m_index = std::move(index);
    m_apps.clear();
    m_searchOrder.clear();
    QList<QList<BitapMatcher::WeightedKey>> keys;
    // Ids are sorted so m_searchOrder and keys share one order: matcher result index i names
    // m_searchOrder[i], and the same ids always give the same order.
    QStringList ids = m_index.keys();
    std::sort(ids.begin(), ids.end());
    for (const QString &id : std::as_const(ids)) {
        const Application &app = m_index.value(id).app;
        m_apps.insert(id, app);
        m_searchOrder.append(id);
        keys.append(searchKeys(app));
    }
    m_searchKeys = BitapMatcher::PreparedRecords(keys, false);
    qCInfo(log(), "Loaded %lld applications", static_cast<long long>(m_apps.size()));
    // Cleared before the follow-up load below; otherwise that call would only set
    // m_reloadRequested again.
    m_isLoading = false;
    m_hasLoaded = true;

    // Windows are mapped again now that m_index has entries. Because m_hasLoaded is already true,
    // every app found running is logged as launched after the first load.
    updateRunningAppsCache();
    setupFileSystemWatcher(); // folders may have appeared since
    // Callbacks answered by this load are taken out before a follow-up is set up, so requests
    // meant for the next load are not answered by this one.
    std::vector<std::function<void()>> answered = std::exchange(m_waitingForThisLoad, {});
    Q_EMIT appsLoaded();
    if (m_reloadRequested) {
        m_reloadRequested = false;
        // Callbacks that arrived during this load move to the load started just below, the first
        // one that reads the folders after their request.
        m_waitingForThisLoad = std::exchange(m_waitingForNextLoad, {});
        loadAppsInBackground();
    }
    // Last: a caller may ask for another reload from here.
    for (const auto &callback : answered) {
        callback();
    }
}

double AppSearchManager::normalizeUsageScore(double score)
{
    // Maps usage onto a log scale from 0 to 1: score 9 gives log10(10)/log10(51) ≈ 0.59, 50 and
    // above give 1, and zero or below gives 0.
    if (score <= 0) {
        return 0;
    }
    if (score >= 50) {
        return 1;
    }
    return std::min(1.0, std::log10(score + 1) / std::log10(51.0));
}

QList<Application> AppSearchManager::searchApps(const QString &query, int limit) const
{
    if (query.isEmpty() || limit <= 0) {
        return {};
    }
    // Usage is read once per query; with no provider every bonus is 0.
    const QHash<QString, double> usage = m_deps.usageScores ? m_deps.usageScores() : QHash<QString, double>{};

    struct Scored {
        const Application *app;
        double score;
    };
    QList<Scored> scored;
    // Gathering stops at twice limit candidates, taken in the matcher's result order, so the usage
    // bonus can only reorder within those.
    const qsizetype wanted = qsizetype(limit) * 2;
    for (const BitapMatcher::ListMatch &match : m_appMatcher.search(query, m_searchKeys)) {
        if (match.index < 0 || match.index >= m_searchOrder.size()) {
            continue;
        }
        // The matcher's score becomes similarity 1 - score, and anything at or below 0.2 is
        // dropped: score 0.3 gives 0.7 and is kept, while 0.85 gives 0.15 and is not.
        const double similarity = 1.0 - match.score;
        if (similarity <= 0.2) {
            continue;
        }
        const auto it = m_apps.constFind(m_searchOrder[match.index]);
        if (it == m_apps.cend()) {
            continue;
        }
        const double bonus = 0.4 * normalizeUsageScore(usage.value(it->bundleIdentifier, 0.0));
        // Final score is 0.6 * similarity + 0.4 * usage: similarity 0.7 with usage 9 gives 0.42 +
        // 0.4 * 0.59 ≈ 0.66.
        scored.append({&*it, 0.6 * similarity + bonus});
        if (scored.size() >= wanted) {
            break;
        }
    }
    // Equal scores sort by display name, lowercased and compared by locale; stable_sort keeps
    // matcher order when names are also equal.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) {
        if (a.score != b.score) {
            return a.score > b.score;
        }
        return QString::localeAwareCompare(a.app->displayName.toLower(), b.app->displayName.toLower()) < 0;
    });
    QList<Application> result;
    for (qsizetype i = 0; i < scored.size() && i < limit; ++i) {
        result.append(*scored[i].app);
    }
    return result;
}

QVariant AppSearchManager::getAppIcon(const Application &app)
{
    const QString key = app.bundleIdentifier;
    // The cache is keyed by bundle id and holds whatever the provider returned, even an empty
    // value, so each id asks the provider only once.
    if (const auto cached = m_iconCache.constFind(key); cached != m_iconCache.cend()) {
        return *cached;
    }
    // Without a provider nothing is cached, and every call returns an empty value.
    if (!m_deps.icons) {
        return {};
    }
    const auto indexed = m_index.constFind(key);
    // An id that is not in the index asks the provider for an empty icon name.
    const QString iconName = indexed == m_index.cend() ? QString() : indexed->entry.iconName;
    QVariant icon = m_deps.icons->icon(iconName, kIconSize);
    m_iconCache.insert(key, icon);
    if (auto it = m_apps.find(key); it != m_apps.end()) {
        it->icon = icon; // a record that is gone is not made again
    }
    return icon;
}

void AppSearchManager::launchApp(const Application &app)
{
    const auto indexed = m_index.constFind(app.bundleIdentifier);
    DesktopEntry entry = indexed == m_index.cend() ? DesktopEntry{} : indexed->entry;
    // With no indexed entry, or one without a path, a minimal entry is built from the record's id
    // and the local path of its url.
    if (entry.filePath.isEmpty()) {
        entry.id = app.bundleIdentifier;
        entry.filePath = app.url.toLocalFile();
    }
    // A failed launch is only logged; the caller gets no result.
    if (const auto launched = m_deps.catalog.launch(entry); !launched) {
        qCCritical(log(), "Failed to launch app %s: %s", qUtf8Printable(app.displayName),
                   qUtf8Printable(launched.error()));
        return;
    }
    qCInfo(log(), "Successfully launched app: %s", qUtf8Printable(app.displayName));
}

std::optional<QString> AppSearchManager::bundleIdForWindow(const RunningWindow &window,
                                                           const QHash<QString, IndexedApp> &index)
{
    QStringList ids = index.keys();
    std::sort(ids.begin(), ids.end()); // the same window always maps to the same entry
    // Returns the first id, in sorted order, whose entry passes the test.
    const auto firstWhere = [&](const auto &matches) -> std::optional<QString> {
        for (const QString &id : std::as_const(ids)) {
            if (matches(index.value(id).entry)) {
                return id;
            }
        }
        return std::nullopt;
    };
    // From the most to the least certain sign.
    if (!window.launchedDesktopFile.isEmpty()) {
        // A window that names the desktop file it was launched from matches by exact path.
        if (auto id = firstWhere([&](const DesktopEntry &e) { return e.filePath == window.launchedDesktopFile; })) {
            return id;
        }
    }
    // Next, StartupWMClass is compared with the window's class or instance name, ignoring case;
    // entries without one never match.
    if (auto id = firstWhere([&](const DesktopEntry &e) {
            return sameText(e.startupWmClass, window.className) || sameText(e.startupWmClass, window.instanceName);
        })) {
        return id;
    }
    // Then the id without .desktop is compared with the same names: org.demo.Notes matches the
    // class Org.demo.notes.
    if (auto id = firstWhere([&](const DesktopEntry &e) {
            const QString base = withoutDesktopSuffix(e.id);
            return sameText(base, window.className) || sameText(base, window.instanceName);
        })) {
        return id;
    }
    // Last, the executable's file name is compared with the instance name only: Exec
    // /usr/bin/notes matches instance notes. If nothing matches, the result is nullopt.
    return firstWhere([&](const DesktopEntry &e) {
        return !e.executable.isEmpty() && sameText(QFileInfo(e.executable).fileName(), window.instanceName);
    });
}

void AppSearchManager::setupRunningAppsMonitoring()
{
    if (!m_deps.running) {
        return;
    }
    // The callback holds a QPointer, so a call after the manager is gone does nothing.
    m_deps.running->start([self = QPointer(this)] {
        if (self) {
            self->updateRunningAppsCache();
        }
    });
    // Reads once right away instead of waiting for the first notice.
    updateRunningAppsCache();
    qCInfo(log(), "✅ Running apps monitoring setup complete");
}

void AppSearchManager::updateRunningAppsCache()
{
    if (!m_deps.running) {
        return;
    }
    QSet<QString> now;
    // Windows are mapped before the lock is taken, so readers on other threads wait only for the
    // set swap.
    for (const RunningWindow &window : m_deps.running->runningWindows()) {
        if (const auto id = bundleIdForWindow(window, m_index)) {
            now.insert(*id);
        }
    }
    std::lock_guard lock(m_runningLock);
    // Before the first load the set is stored without logging launches or terminations.
    if (!m_hasLoaded) {
        m_runningApps = now;
        return;
    }
    for (const QString &id : std::as_const(now)) {
        if (!m_runningApps.contains(id)) {
            qCInfo(log(), "🚀 App launched: %s", qUtf8Printable(id));
        }
    }
    for (const QString &id : std::as_const(m_runningApps)) {
        if (!now.contains(id)) {
            qCInfo(log(), "🛑 App terminated: %s", qUtf8Printable(id));
        }
    }
    // The set is assigned only when it differs, so the update line is logged only on a change.
    if (m_runningApps != now) {
        m_runningApps = now;
        qCInfo(log(), "🔄 Running apps cache updated: %lld apps", static_cast<long long>(now.size()));
    }
}

QSet<QString> AppSearchManager::getRunningAppBundleIds() const
{
    std::lock_guard lock(m_runningLock);
    return m_runningApps;
}

void AppSearchManager::refreshCache(std::function<void()> whenReloaded)
{
    qCInfo(log(), "🔄 Manual cache refresh requested");
    if (whenReloaded) {
        // A load already running read the folders before this request: only the next one answers it.
        (m_isLoading ? m_waitingForNextLoad : m_waitingForThisLoad).push_back(std::move(whenReloaded));
    }
    loadAppsInBackground();
}

void AppSearchManager::setupFileSystemWatcher()
{
    // The watcher is created once; later calls only add folders not yet watched, so each load can
    // call this again.
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { scheduleRefresh(); });
    }
    QStringList wanted;
    for (const QString &dir : m_deps.catalog.applicationDirectories()) {
        // A folder that does not exist yet is noticed through its parent when it is made.
        const QString path = QFileInfo::exists(dir) ? dir : QFileInfo(dir).absolutePath();
        if (QFileInfo(path).isDir() && !wanted.contains(path)) {
            wanted.append(path);
        }
        // Entries may live one folder down (applications/kde/...).
        if (QFileInfo(dir).isDir()) {
            for (const QFileInfo &sub : QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                wanted.append(sub.absoluteFilePath());
            }
        }
    }
    // Only paths the watcher lacks are added; nothing is removed here, so a watched folder stays
    // watched.
    const QStringList watched = m_watcher->directories();
    QStringList toAdd;
    for (const QString &path : std::as_const(wanted)) {
        if (!watched.contains(path)) {
            toAdd.append(path);
        }
    }
    if (!toAdd.isEmpty()) {
        m_watcher->addPaths(toAdd);
    }
}

void AppSearchManager::scheduleRefresh()
{
    // Debounce: each change cancels the pending reload and restarts the 500 ms wait, so changes at
    // 0, 200 and 400 ms give one reload at about 900 ms.
    if (m_refreshTask != 0) {
        m_deps.scheduler.cancel(m_refreshTask);
    }
    m_refreshTask = m_deps.scheduler.schedule(kRefreshDelay, [self = QPointer(this)] {
        if (self) {
            // Cleared before loading so the destructor does not cancel a task that has already
            // run.
            self->m_refreshTask = 0;
            // If a load is already running, this only sets m_reloadRequested.
            self->loadAppsInBackground();
        }
    });
}

} // namespace mivolk
