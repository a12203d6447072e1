/*
 * Tests AppSearchManager. The static helpers turn a DesktopEntry into an Application record, map
 * categories to keywords and normalise usage scores. Loading runs off the main thread and replaces
 * the index whole; refresh requests made during a load wait for a later one. A change in an
 * applications folder schedules a reload on the scheduler. The rest covers search ranking, icon
 * caching, launching, tracking running applications and mapping a window to its entry. The fakes
 * expose what the manager asks for: the icons record each requested name, the monitor keeps its
 * change callback so a test can fire it, and the usage function counts its reads.
 */
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"
#include "system/app_search_manager.h"
#include "system/app_search_test_support.h"

#include <QtCore/QDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <cmath>

using namespace mivolk;
using test::desktopEntry;

namespace {

class FakeIcons final : public AppIconProvider {
public:
    // Records every name asked for and answers "name@size", with "generic" for an empty name, so
    // tests can see which name and size were requested.
    QVariant icon(const QString &iconName, int size) override
    {
        requests.append(iconName);
        return QStringLiteral("%1@%2").arg(iconName.isEmpty() ? QStringLiteral("generic") : iconName).arg(size);
    }
    QStringList requests;
};

class FakeRunning final : public RunningAppMonitor {
public:
    QList<RunningWindow> runningWindows() const override { return windows; }
    // Keeps the callback and reports success; tests call changed() by hand to simulate a change in
    // the window list, and stop() clears it.
    bool start(std::function<void()> onChange) override
    {
        changed = std::move(onChange);
        return true;
    }
    void stop() override { changed = nullptr; }

    QList<RunningWindow> windows;
    std::function<void()> changed;
};

class AppSearchManagerTest : public ::testing::Test {
protected:
    test::FakeAppCatalog m_catalog;
    test::ManualScheduler m_scheduler;
    FakeIcons m_icons;
    FakeRunning m_running;
    QHash<QString, double> m_usage;
    int m_usageReads = 0;

    std::unique_ptr<AppSearchManager> make()
    {
        // The usage function counts each read, so a test can tell whether a search consulted
        // usage. The last field is the manager's own id, which createApp turns away.
        AppSearchManager::Dependencies deps{m_catalog,
                                            m_scheduler,
                                            &m_icons,
                                            &m_running,
                                            [this] {
                                                ++m_usageReads;
                                                return m_usage;
                                            },
                                            QStringLiteral("com.ostrane.mivolk")};
        return std::make_unique<AppSearchManager>(std::move(deps));
    }
    std::unique_ptr<AppSearchManager> makeLoaded()
    {
        auto manager = make();
        // Loading finishes off the main thread, so the event loop is run until the manager reports
        // the first load done.
        EXPECT_TRUE(test::runEventsUntil([&] { return manager->hasLoaded(); }));
        return manager;
    }
    // Keeps the result order, so rank checks can compare lists directly.
    static QStringList ids(const QList<Application> &apps)
    {
        QStringList list;
        for (const Application &app : apps) {
            list.append(app.bundleIdentifier);
        }
        return list;
    }
};

} // namespace

TEST(AppSearchManagerRecordTest, ARecordTakesItsFieldsFromTheDesktopEntry)
{
    DesktopEntry entry = desktopEntry(QStringLiteral("com.example.Notepad.desktop"), QStringLiteral("NotePad"),
                                      {QStringLiteral("Office"), QStringLiteral("TextEditor")});
    entry.filePath = QStringLiteral("/opt/apps/com.example.Notepad.desktop");
    entry.genericName = QStringLiteral("Text Editor");
    entry.comment = QStringLiteral("  Edit plain text  ");
    entry.keywords = {QStringLiteral("Notes"), QStringLiteral("TXT")};
    // The record's name is the id without ".desktop", and the description is the comment with
    // surrounding spaces trimmed.
    const auto app = AppSearchManager::createApp(entry, QStringLiteral("com.ostrane.mivolk"));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->id, entry.id);
    EXPECT_EQ(app->bundleIdentifier, entry.id);
    EXPECT_EQ(app->name, QStringLiteral("com.example.Notepad"));
    EXPECT_EQ(app->displayName, QStringLiteral("NotePad"));
    EXPECT_EQ(app->url, QUrl::fromLocalFile(entry.filePath));
    EXPECT_EQ(app->description, QStringLiteral("Edit plain text"));
    EXPECT_EQ(app->lastModified, entry.lastModified);
    // The icon is not loaded when the record is built; getAppIcon loads it later.
    EXPECT_FALSE(app->icon.isValid());
    QStringList keywords = app->keywords;
    // Sorted before the comparison, so only which lowercased keywords are present is checked, not
    // their order.
    keywords.sort();
    EXPECT_EQ(keywords, (QStringList{"com.example.notepad", "example", "notepad", "notes", "office", "productivity",
                                     "text editor", "txt", "work"}));
}

TEST(AppSearchManagerRecordTest, FallbacksForMissingFields)
{
    // No Name and no comment, plus an unreadable modification date.
    DesktopEntry entry = desktopEntry(QStringLiteral("tool.desktop"), QString());
    entry.genericName = QStringLiteral("Generic");
    entry.lastModified = QDateTime();
    entry.modificationError = QStringLiteral("gone");
    test::LogCapture logs;
    const auto app = AppSearchManager::createApp(entry, {});
    ASSERT_TRUE(app);
    // The display name falls back to the file name without ".desktop", and the description to the
    // generic name. The missing date becomes 1 January of year 1 and is logged with the entry's
    // path.
    EXPECT_EQ(app->displayName, QStringLiteral("tool")); // no Name: the file name
    EXPECT_EQ(app->description, QStringLiteral("Generic"));
    EXPECT_EQ(app->lastModified.date(), QDate(1, 1, 1));
    EXPECT_TRUE(logs.contains(
        QStringLiteral("Failed to get modification date for /usr/share/applications/tool.desktop: gone")));

    // An empty but non-null Name is kept as an empty display name. With neither comment nor
    // generic name, the description is an empty optional.
    entry.name = QStringLiteral(""); // an empty Name still counts as a value
    entry.genericName = QString();
    EXPECT_EQ(AppSearchManager::createApp(entry, {})->displayName, QString());
    EXPECT_FALSE(AppSearchManager::createApp(entry, {})->description);

    // The manager's own entry and an entry with no id both produce no record.
    EXPECT_FALSE(AppSearchManager::createApp(desktopEntry(QStringLiteral("com.ostrane.mivolk.desktop"), "Mivolk"),
                                             QStringLiteral("com.ostrane.mivolk")));
    EXPECT_FALSE(AppSearchManager::createApp(desktopEntry(QString(), "Nameless"), {}));
}

TEST(AppSearchManagerRecordTest, CategoryKeywordsAndUsageNormalisation)
{
    // The lookup matches the category name exactly, including case; a lowercase or unknown
    // category gives no keywords.
    EXPECT_EQ(AppSearchManager::categoryToKeywords(QStringLiteral("Development")),
              (QStringList{"developer", "development", "code", "programming"}));
    EXPECT_EQ(AppSearchManager::categoryToKeywords(QStringLiteral("Game")), (QStringList{"games", "gaming", "play"}));
    EXPECT_TRUE(AppSearchManager::categoryToKeywords(QStringLiteral("development")).isEmpty()); // exact case
    EXPECT_TRUE(AppSearchManager::categoryToKeywords(QStringLiteral("GTK")).isEmpty());

    // Zero or negative scores give 0. For 49.9 the expected value is log10(50.9)/log10(51), just
    // under 1, and from 50 upward the result is exactly 1.
    EXPECT_EQ(AppSearchManager::normalizeUsageScore(-3), 0.0);
    EXPECT_EQ(AppSearchManager::normalizeUsageScore(0), 0.0);
    EXPECT_NEAR(AppSearchManager::normalizeUsageScore(9), std::log10(10.0) / 1.7075701760979363, 1e-12);
    EXPECT_NEAR(AppSearchManager::normalizeUsageScore(49.9), std::log10(50.9) / std::log10(51.0), 1e-12);
    EXPECT_EQ(AppSearchManager::normalizeUsageScore(50), 1.0);
    EXPECT_EQ(AppSearchManager::normalizeUsageScore(1e9), 1.0);
}

TEST_F(AppSearchManagerTest, LoadsOffTheMainThreadAndReplacesTheIndexWhole)
{
    m_catalog.setEntries({desktopEntry("a.desktop", "Alpha"), desktopEntry("b.desktop", "Beta")});
    // Holding the catalog stops the first listing inside the worker thread; the main thread
    // meanwhile sees an empty index.
    m_catalog.hold(true);
    test::LogCapture logs;
    auto manager = make();
    // The load waits inside the catalog on a worker thread; the main thread goes on with an empty index.
    ASSERT_TRUE(test::runEventsUntil([&] { return m_catalog.listings() == 1; }));
    EXPECT_TRUE(manager->isLoading());
    EXPECT_FALSE(manager->getApp("a.desktop"));
    // A refresh asked for while loading does not start a second parallel load; it is logged and
    // runs after the current load completes.
    manager->refreshCache(); // during a load: runs once that load is done
    m_catalog.hold(false);
    ASSERT_TRUE(test::runEventsUntil([&] { return manager->hasLoaded(); }));
    EXPECT_EQ(manager->getApp("a.desktop")->displayName, QStringLiteral("Alpha"));
    EXPECT_TRUE(logs.contains(QStringLiteral("Loaded 2 applications")));
    EXPECT_TRUE(logs.contains(QStringLiteral("🔄 Manual cache refresh requested")));

    // The refresh asked for during the first load runs right after it.
    ASSERT_TRUE(test::runEventsUntil([&] { return m_catalog.listings() == 2 && !manager->isLoading(); }));
    m_catalog.setEntries({desktopEntry("b.desktop", "Beta 2")});
    manager->refreshCache();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_catalog.listings() == 3 && !manager->isLoading(); }));
    EXPECT_FALSE(manager->getApp("a.desktop"));
    EXPECT_EQ(manager->getApp("b.desktop")->displayName, QStringLiteral("Beta 2"));
    EXPECT_EQ(manager->apps().size(), 1);
}

TEST_F(AppSearchManagerTest, ARefreshIsAnsweredOnlyOnceALoadStartedAfterItIsDone)
{
    m_catalog.setEntries({desktopEntry("a.desktop", "Alpha")});
    m_catalog.hold(true);
    auto manager = make();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_catalog.listings() == 1; }));

    // Each answer notes how many listings had been made and whether a load still ran.
    QStringList answers;
    // Each answer records the listing count at the moment of the call and whether a load was
    // running (0 for false).
    auto answer = [&] {
        answers.append(QStringLiteral("%1 listings, %2").arg(m_catalog.listings()).arg(manager->isLoading()));
    };
    // Asked during the first load, which read the folders before the request: the reload after it answers.
    manager->refreshCache(answer);
    m_catalog.hold(false);
    ASSERT_TRUE(test::runEventsUntil([&] { return answers.size() == 1; }));
    // Asked while idle: the load it starts answers it, once.
    manager->refreshCache(answer);
    ASSERT_TRUE(test::runEventsUntil([&] { return answers.size() == 2; }));
    // Processing further events makes sure neither request gets a second answer.
    test::processPendingEvents();
    EXPECT_EQ(answers, (QStringList{QStringLiteral("2 listings, 0"), QStringLiteral("3 listings, 0")}));
}

TEST_F(AppSearchManagerTest, AManagerReleasedDuringALoadInstallsNothingAndDoesNotCrash)
{
    m_catalog.setEntries({desktopEntry("a.desktop", "Alpha")});
    m_catalog.hold(true);
    auto manager = make();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_catalog.listings() == 1; }));
    // The reset below blocks the main thread until the load ends, so the catalog must be released
    // from another thread; otherwise the wait would never finish.
    QThread *releaser = QThread::create([this] {
        QThread::msleep(50);
        m_catalog.hold(false);
    });
    releaser->start();
    manager.reset(); // waits for the load, whose result is then dropped
    releaser->wait();
    delete releaser;
    test::processPendingEvents();
    SUCCEED();
}

TEST_F(AppSearchManagerTest, AChangedApplicationsFolderReloadsAfterTheBurstSettles)
{
    test::TempHome home;
    const QString dir = home.path("apps");
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QDir().mkpath(home.path("share")));
    // The second folder does not exist yet, but its parent does.
    m_catalog.directories = {dir, home.path("share/applications")};
    auto manager = makeLoaded();
    ASSERT_EQ(m_catalog.listings(), 1);

    m_catalog.setEntries({desktopEntry("new.desktop", "New")});
    ASSERT_TRUE(test::writeFile(dir + "/new.desktop", "[Desktop Entry]\n"));
    ASSERT_TRUE(test::runEventsUntil([&] { return m_scheduler.pendingCount() > 0; }));
    // Nothing is listed at 1 ms short of kRefreshDelay; the last millisecond triggers the reload
    // that finds the new entry.
    m_scheduler.advance(AppSearchManager::kRefreshDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(m_catalog.listings(), 1);
    m_scheduler.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::runEventsUntil([&] { return m_catalog.listings() == 2 && !manager->isLoading(); }));
    EXPECT_TRUE(manager->getApp("new.desktop"));

    // A folder made later is noticed through its parent.
    ASSERT_TRUE(QDir().mkpath(home.path("share/applications")));
    ASSERT_TRUE(test::runEventsUntil([&] { return m_scheduler.pendingCount() > 0; }));
    m_scheduler.advance(AppSearchManager::kRefreshDelay);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_catalog.listings() == 3; }));
}

TEST_F(AppSearchManagerTest, SearchRanksByNameMatchAndUsage)
{
    m_catalog.setEntries({desktopEntry("org.gnome.Terminal.desktop", "Terminal"),
                          desktopEntry("xterm.desktop", "XTerm"), desktopEntry("zed.desktop", "terminal"),
                          desktopEntry("calc.desktop", "Calculator", {"Utility"}),
                          desktopEntry("notes.desktop", "Notes")});
    auto manager = makeLoaded();

    // An empty query and a limit of 0 both return nothing, and an empty query never reads usage
    // scores.
    EXPECT_TRUE(manager->searchApps(QString(), 5).isEmpty());
    EXPECT_EQ(m_usageReads, 0); // an empty query does not consult the usage scores
    EXPECT_TRUE(manager->searchApps(QStringLiteral("term"), 0).isEmpty());

    // Equal scores: by display name, ignoring case, in a stable order.
    const QStringList terminal = ids(manager->searchApps(QStringLiteral("terminal"), 5));
    ASSERT_GE(terminal.size(), 2);
    EXPECT_EQ(terminal.mid(0, 2), (QStringList{"org.gnome.Terminal.desktop", "zed.desktop"}));

    // The "Utility" category becomes the keyword "utility", which the query matches.
    EXPECT_EQ(ids(manager->searchApps(QStringLiteral("utility"), 5)), QStringList{"calc.desktop"}); // a keyword
    EXPECT_TRUE(manager->searchApps(QStringLiteral("qqqqqq"), 5).isEmpty());

    // A usage score of 50 adds the whole bonus of 0.4.
    m_usage.insert("zed.desktop", 50);
    EXPECT_EQ(ids(manager->searchApps(QStringLiteral("terminal"), 1)), QStringList{"zed.desktop"});
}

TEST_F(AppSearchManagerTest, IconsAreLoadedOnceAndGivenToTheRecord)
{
    DesktopEntry entry = desktopEntry("a.desktop", "Alpha");
    entry.iconName = QStringLiteral("alpha");
    m_catalog.setEntries({entry, desktopEntry("b.desktop", "Beta")});
    auto manager = makeLoaded();
    const Application alpha = *manager->getApp("a.desktop");
    // The icon is asked for once at size 24, then served from the cache and stored in the indexed
    // record.
    EXPECT_EQ(manager->getAppIcon(alpha), QVariant(QStringLiteral("alpha@24")));
    EXPECT_EQ(manager->getAppIcon(alpha), QVariant(QStringLiteral("alpha@24")));
    EXPECT_EQ(m_icons.requests, QStringList{"alpha"});
    EXPECT_EQ(manager->getApp("a.desktop")->icon, QVariant(QStringLiteral("alpha@24")));
    // An entry with no icon name gets the generic icon.
    EXPECT_EQ(manager->getAppIcon(*manager->getApp("b.desktop")), QVariant(QStringLiteral("generic@24")));

    Application gone = alpha;
    gone.bundleIdentifier = QStringLiteral("gone.desktop");
    // An application missing from the index still gets an icon, but is not added to the index.
    EXPECT_TRUE(manager->getAppIcon(gone).isValid());
    EXPECT_FALSE(manager->getApp("gone.desktop"));
}

TEST_F(AppSearchManagerTest, LaunchingLogsTheOutcome)
{
    m_catalog.setEntries({desktopEntry("a.desktop", "Alpha")});
    auto manager = makeLoaded();
    test::LogCapture logs;
    manager->launchApp(*manager->getApp("a.desktop"));
    EXPECT_TRUE(logs.contains(QStringLiteral("Successfully launched app: Alpha")));
    m_catalog.launchError = QStringLiteral("no such program");
    manager->launchApp(*manager->getApp("a.desktop"));
    EXPECT_TRUE(logs.contains(QStringLiteral("Failed to launch app Alpha: no such program")));
    // Both launches reach the catalog; only the log line differs between success and failure.
    EXPECT_EQ(m_catalog.launched, (QStringList{"a.desktop", "a.desktop"}));
}

TEST_F(AppSearchManagerTest, RunningApplicationsFollowTheWindowList)
{
    DesktopEntry code = desktopEntry("code.desktop", "Code");
    code.startupWmClass = QStringLiteral("Code");
    DesktopEntry term = desktopEntry("org.gnome.Terminal.desktop", "Terminal");
    DesktopEntry xterm = desktopEntry("xterm.desktop", "XTerm");
    xterm.executable = QStringLiteral("/usr/bin/xterm");
    m_catalog.setEntries({code, term, xterm});
    // Code is matched through its startupWmClass and the terminal through its id, so both count as
    // running right after the first load.
    m_running.windows = {{10, "code", "Code", {}}, {11, "gnome-terminal-server", "org.gnome.Terminal", {}}};
    auto manager = makeLoaded();
    EXPECT_EQ(manager->getRunningAppBundleIds(), (QSet<QString>{"code.desktop", "org.gnome.Terminal.desktop"}));

    test::LogCapture logs;
    m_running.windows = {{10, "code", "Code", {}}, {12, "xterm", "XTerm", {}}, {13, "unknown", "Unknown", {}}};
    ASSERT_TRUE(m_running.changed);
    // Firing the monitor's callback makes the manager re-read the windows and log the difference:
    // xterm has started and the terminal has ended. The unknown window matches nothing and is left
    // out.
    m_running.changed();
    EXPECT_EQ(manager->getRunningAppBundleIds(), (QSet<QString>{"code.desktop", "xterm.desktop"}));
    EXPECT_TRUE(logs.contains(QStringLiteral("🚀 App launched: xterm.desktop")));
    EXPECT_TRUE(logs.contains(QStringLiteral("🛑 App terminated: org.gnome.Terminal.desktop")));
}

TEST(AppSearchManagerWindowTest, AWindowMapsToItsEntryByTheSurestSign)
{
    // Each indexed entry pairs the built record with the DesktopEntry it came from, which the
    // window mapping consults.
    QHash<QString, AppSearchManager::IndexedApp> index;
    const auto add = [&](DesktopEntry entry) {
        index.insert(entry.id, {*AppSearchManager::createApp(entry, {}), entry});
    };
    DesktopEntry launched = desktopEntry("launched.desktop", "Launched");
    launched.filePath = QStringLiteral("/tmp/launched.desktop");
    add(launched);
    DesktopEntry wmClass = desktopEntry("browser.desktop", "Browser");
    wmClass.startupWmClass = QStringLiteral("Navigator");
    add(wmClass);
    add(desktopEntry("org.example.Viewer.desktop", "Viewer"));
    DesktopEntry exec = desktopEntry("editor.desktop", "Editor");
    exec.executable = QStringLiteral("/usr/bin/ed-it");
    add(exec);

    // Expectations per row: the path matches an entry's file; the second string matches a
    // startupWmClass ignoring case; the third matches an id without ".desktop"; the second matches
    // an executable's base name. An empty window or an unknown path maps to nothing.
    const struct {
        RunningWindow window;
        std::optional<QString> expected;
    } rows[] = {
        {{1, "anything", "Anything", "/tmp/launched.desktop"}, "launched.desktop"},
        {{1, "navigator", "firefox", {}}, "browser.desktop"},
        {{1, "viewer", "org.example.Viewer", {}}, "org.example.Viewer.desktop"},
        {{1, "ed-it", "Ed-it", {}}, "editor.desktop"},
        {{1, "", "", {}}, std::nullopt},
        {{1, "stranger", "Stranger", "/elsewhere.desktop"}, std::nullopt},
    };
    for (const auto &row : rows) {
        // On a failure the instance name is printed to show which row failed.
        EXPECT_EQ(AppSearchManager::bundleIdForWindow(row.window, index), row.expected)
            << qPrintable(row.window.instanceName);
    }
}
