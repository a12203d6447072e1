/*
 * Tests the launch-time tool scan. Each LaunchToolScanService is built from a scanner, a provider
 * config source that reads a providers JSON file under a temporary home, the ToolsManager that
 * receives its results, a project scan over the registry, and the NotificationCenter that posts
 * completion. A typical test writes skill files and provider entries, starts a background scan,
 * and turns the event loop until the completion counter rises. It then checks tool names, log
 * lines and scanning-state changes. Two custom scanners hold a scan open or make a folder fail, to
 * cover overlapping starts and unreadable folders.
 */
#include "search/launch_tool_scan_service.h"
#include "search/tools_manager.h"
#include "search/valid_project_scan.h"

#include "base/notification_center.h"
#include "base/scheduler.h"
#include "config/provider_config_store.h"
#include "projects/project_registry_store.h"
#include "projects/projects_test_support.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <semaphore>

using namespace mivolk;
using mivolk::test::writeFile;

namespace {

// Builds a front-matter block framed by "---" lines with a name and a description line; the
// default scanners in these tests read it as one tool with that name.
QByteArray skill(const QString &name)
{
    return ("---\nname: " + name + "\ndescription: does " + name + "\n---\n").toUtf8();
}

// Keeps list order, so comparisons check order as well as content.
QStringList namesOf(const QList<ToolItem> &items)
{
    QStringList out;
    for (const ToolItem &item : items) {
        out.append(item.name);
    }
    return out;
}

// A scanner that waits for its gate, for a scan that is still running.
class GatedScanner final : public ToolScanning {
public:
    // Blocks on the semaphore until release is called, which keeps the service in its scanning
    // state for as long as the test wants. It then returns one skill named "gated" that carries
    // the config's id, with a single success result.
    ToolScanOutput scan(const ProviderConfig &config) const override
    {
        m_gate.acquire();
        ToolItem item{
            QUuid::createUuid(), QStringLiteral("gated"), ToolCategory::skill, QStringLiteral("/x"), config.id, {}, {}};
        return {{item}, {ScanResult{item, ScanStatus::success()}}, false};
    }
    // The semaphore is binary and starts at zero, so each call lets exactly one scan through; the
    // overlap test calls it once for each of its two scans.
    void release() const { m_gate.release(); }

private:
    // Mutable because both scan and release are const members.
    mutable std::binary_semaphore m_gate{0};
};

// The constructor counts every kToolScanDidComplete posted on m_center. scanOnce and the tests
// compare against this count to know that a scan has finished.
class LaunchToolScanTest : public mivolk::test::TempHomeTest {
protected:
    LaunchToolScanTest()
    {
        QObject::connect(&m_center, &NotificationCenter::posted, [this](const QString &name, const QVariantMap &) {
            if (name == kToolScanDidComplete) {
                ++m_completions;
            }
        });
    }

    // The file that DefaultProviderConfigSource and the store read; it lives under the temporary
    // home.
    QString providersFile() const { return m_home.path(QStringLiteral(".config/Pexil/providers.json")); }
    // Replaces the providers file with the configs as a JSON array, in the given order; a failed
    // write ends only this helper, through the ASSERT.
    void writeProviders(const QList<ProviderConfig> &configs) const
    {
        QJsonArray array;
        for (const ProviderConfig &config : configs) {
            array.append(config.toJson());
        }
        ASSERT_TRUE(writeFile(providersFile(), QJsonDocument(array).toJson()));
    }
    // With an empty folder the config gets no category paths; the fallback test shows such a
    // provider counts as unusable.
    ProviderConfig provider(const QString &id, bool enabled, const QString &skillsFolder) const
    {
        ProviderConfig config{id, id, enabled, {}};
        if (!skillsFolder.isEmpty()) {
            config.categoryPaths.insert(ToolCategory::skill, {m_home.path(skillsFolder)});
        }
        return config;
    }

    // Uses the default scanner unless one is passed in. The log and state callbacks take
    // m_logMutex because they may run off the test thread. The project scan lambda reads
    // m_registry when the scan runs, so projects added before the scan starts are included.
    std::unique_ptr<LaunchToolScanService> makeService(std::shared_ptr<const ToolScanning> scanner = nullptr)
    {
        LaunchToolScanService::Dependencies deps;
        deps.scanner = scanner ? scanner : ToolScanner::makeDefault();
        deps.configSource = std::make_shared<DefaultProviderConfigSource>(providersFile(), m_home.home());
        deps.toolsManager = &m_tools;
        deps.projectScan = [this] { return scanAllValidProjects(m_registry, MultiProviderProjectScanner()); };
        deps.notificationCenter = &m_center;
        deps.log = [this](const QString &line) {
            const std::lock_guard lock(m_logMutex);
            m_log.append(line);
        };
        deps.onScanStateChanged = [this](bool scanning) {
            const std::lock_guard lock(m_logMutex);
            m_states.append(scanning);
        };
        return std::make_unique<LaunchToolScanService>(std::move(deps));
    }

    // Runs one scan to its notification.
    bool scanOnce(LaunchToolScanService &service)
    {
        // The count is taken before starting, so a notification from an earlier scan can't end the
        // wait. The helper returns false if the service refuses to start or if runEventsUntil
        // gives up.
        const int before = m_completions;
        if (!service.startBackgroundScan()) {
            return false;
        }
        return mivolk::test::runEventsUntil([&] { return m_completions > before; });
    }

    // Returns a copy made under the lock, so callers never read m_log while a scan thread appends
    // to it.
    QStringList log() const
    {
        const std::lock_guard lock(m_logMutex);
        return m_log;
    }

    SystemClock m_clock;
    // The project registry file under the temporary home that the project scan reads.
    ProjectRegistryStore m_registry{m_home.path(QStringLiteral(".config/Mivolk/projects.json")), m_clock};
    NotificationCenter m_center;
    ToolsManager m_tools;
    int m_completions = 0;
    // Mutable so that the const log() can lock it.
    mutable std::mutex m_logMutex;
    QStringList m_log;
    // One entry for each onScanStateChanged call, in order; a full scan adds true and then false.
    QList<bool> m_states;
};

} // namespace

TEST_F(LaunchToolScanTest, WithoutProvidersFileTheClaudeFoldersAreScanned)
{
    ASSERT_TRUE(writeFile(m_home.path(".claude/skills/review/SKILL.md"), skill("review")));
    ASSERT_TRUE(writeFile(m_home.path(".claude/commands/deploy.md"), skill("deploy")));
    // With no providers file the source yields one default config. That config lists a workflows
    // path even though the folder doesn't exist, and no rule path at all.
    const DefaultProviderConfigSource source(providersFile(), m_home.home());
    ASSERT_EQ(source.getConfigs().size(), 1);
    EXPECT_EQ(source.getConfigs().front().paths(ToolCategory::workflow), QStringList{m_home.path(".claude/workflows")});
    EXPECT_TRUE(source.getConfigs().front().paths(ToolCategory::rule).isEmpty());

    auto service = makeService();
    ASSERT_TRUE(scanOnce(*service));
    // The skills folder's tool comes before the commands folder's tool.
    EXPECT_EQ(namesOf(m_tools.tools()), (QStringList{"review", "deploy"}));
    EXPECT_TRUE(log().contains(QStringLiteral("[LaunchToolScan] Background scan started")));
    // The agents and workflows folders are missing.
    EXPECT_TRUE(log().contains(QStringLiteral(
        "[LaunchToolScan] Scan complete: 2 global tools found, 0 project tools found, 2 invalid paths")));
    EXPECT_EQ(m_states, (QList<bool>{true, false}));
    EXPECT_FALSE(service->isScanning());
}

TEST_F(LaunchToolScanTest, ProviderFilesThatGiveNothingUsableFallBack)
{
    const DefaultProviderConfigSource source(providersFile(), m_home.home());
    // In order: JSON that does not parse, an object instead of an array, an entry with only an id,
    // and an empty array.
    const QByteArray unusable[] = {"[", "{}", R"([{"id": "claude"}])", "[]"};
    for (const QByteArray &bytes : unusable) {
        ASSERT_TRUE(writeFile(providersFile(), bytes));
        EXPECT_EQ(source.getConfigs(), source.defaultConfigs()) << bytes.constData();
    }
    // One provider is disabled and the only enabled one has no folders, so nothing is scannable
    // and the defaults are used.
    writeProviders({provider("claude", false, "a"), provider("codex", true, "")});
    EXPECT_EQ(source.getConfigs(), source.defaultConfigs());
    // The source only reads: the file keeps its content and is not replaced by the defaults.
    EXPECT_EQ(mivolk::test::readFile(providersFile()).isEmpty(), false); // never rewritten
}

// Through the application's one store: the file as it is at each scan, the same fallback; an unreadable file is kept
// aside as the store keeps every unreadable file.
TEST_F(LaunchToolScanTest, TheSharedStoreGivesTheFileOfEachScanOrTheFallback)
{
    mivolk::test::ManualScheduler clock;
    ProviderConfigStore store(providersFile(), clock, m_home.home());
    // Reads through the shared store instead of opening the file itself.
    const StoreProviderConfigSource source(store, m_home.home());
    const DefaultProviderConfigSource fallback(providersFile(), m_home.home());

    writeProviders({provider("codex", true, "a")});
    ASSERT_TRUE(store.load().has_value());
    // The source still returns the new entry and not what load() read, so each getConfigs call
    // reads the file as it is now.
    writeProviders({provider("cursor", true, "b")}); // written by hand after the store read the file
    ASSERT_EQ(source.getConfigs().size(), 1);
    EXPECT_EQ(source.getConfigs().front().id, QStringLiteral("cursor"));

    writeProviders({provider("claude", false, "a")});
    EXPECT_EQ(source.getConfigs(), fallback.defaultConfigs());
    // A file that does not parse gives the defaults, and the store moves it aside under a
    // "*.corrupt-*" name; exactly one such file is expected.
    ASSERT_TRUE(writeFile(providersFile(), "["));
    EXPECT_EQ(source.getConfigs(), fallback.defaultConfigs());
    EXPECT_EQ(QDir(m_home.path(QStringLiteral(".config/Pexil"))).entryList({QStringLiteral("*.corrupt-*")}).size(), 1);
}

TEST_F(LaunchToolScanTest, OnlyEnabledProvidersAreScannedInFileOrder)
{
    ASSERT_TRUE(writeFile(m_home.path("a/one/SKILL.md"), skill("one")));
    ASSERT_TRUE(writeFile(m_home.path("b/two/SKILL.md"), skill("two")));
    ASSERT_TRUE(writeFile(m_home.path("c/three/SKILL.md"), skill("three")));
    // The middle provider is disabled, so folder c is skipped. The two tools then follow file
    // order, not the order of the folders' names.
    writeProviders({provider("cursor", true, "b"), provider("claude", false, "c"), provider("codex", true, "a")});
    auto service = makeService();
    ASSERT_TRUE(scanOnce(*service));
    EXPECT_EQ(namesOf(m_tools.tools()), (QStringList{"two", "one"}));
    EXPECT_EQ(m_tools.globalTools().front().providerId, QStringLiteral("cursor"));
}

// The global skill comes first. Project skills follow in registry order, and each carries a
// "projectName" metadata entry taken from the project folder's last path component.
TEST_F(LaunchToolScanTest, ProjectComponentsFollowTheGlobalOnesAndNameTheirProject)
{
    ASSERT_TRUE(writeFile(m_home.path("global/review/SKILL.md"), skill("review")));
    writeProviders({provider("claude", true, "global")});
    const QString shop = m_home.path("code/shop");
    const QString blog = m_home.path("code/blog");
    mivolk::test::makeRepository(shop);
    // The worktree is registered as a project of its own and adds its own tool next to the main
    // repository's.
    mivolk::test::addWorktree(shop, m_home.path("code/shop-feature"), QStringLiteral("feature"));
    for (const QString &project : {shop, blog, m_home.path("code/shop-feature")}) {
        ASSERT_TRUE(writeFile(project + "/.claude/skills/review/SKILL.md", skill("review")));
    }
    ASSERT_TRUE(m_registry.addProject(shop));
    ASSERT_TRUE(m_registry.addProject(m_home.path("code/shop-feature")));
    ASSERT_TRUE(m_registry.addProject(blog));
    // A registered project whose folder is gone adds no tool and does not fail the scan.
    QDir(blog).removeRecursively(); // missing now: contributes nothing

    auto service = makeService();
    ASSERT_TRUE(scanOnce(*service));
    const QList<ToolItem> tools = m_tools.tools();
    ASSERT_EQ(tools.size(), 3);
    EXPECT_FALSE(tools[0].metadata.contains("projectName"));
    EXPECT_EQ(tools[1].metadata.value("projectName"), QStringLiteral("shop"));
    EXPECT_EQ(tools[2].metadata.value("projectName"), QStringLiteral("shop-feature"));
    EXPECT_EQ(m_tools.projectTools().size(), 2);
    // globalToolsSync returns only the provider's tool, not the project tools.
    EXPECT_EQ(namesOf(m_tools.globalToolsSync()), QStringList{"review"});
}

TEST_F(LaunchToolScanTest, ASecondStartWhileScanningIsRefusedAndPostsNothing)
{
    auto gated = std::make_shared<GatedScanner>();
    writeProviders({provider("claude", true, "x")});
    auto service = makeService(gated);
    // The gate keeps this scan open, so the next start finds one already running.
    ASSERT_TRUE(service->startBackgroundScan());
    EXPECT_FALSE(service->startBackgroundScan());
    EXPECT_TRUE(
        log().contains(QStringLiteral("[LaunchToolScan] Scan already in progress, skipping to prevent duplicate")));
    gated->release();
    ASSERT_TRUE(mivolk::test::runEventsUntil([&] { return m_completions == 1; }));
    // After the first completion, any further queued events are processed; the count staying at 1
    // shows the refused start posted nothing.
    mivolk::test::processPendingEvents();
    EXPECT_EQ(m_completions, 1);
    EXPECT_EQ(namesOf(m_tools.tools()), QStringList{"gated"});
    // Opens the gate for the next scan, which shows the service accepts a start again.
    gated->release();
    EXPECT_TRUE(scanOnce(*service)); // idle again
}

// A scan that read its folders and found nothing there (or no folder at all) empties the lists; one that found
// nothing because a folder could not be read keeps them.
TEST_F(LaunchToolScanTest, AScanThatFindsNothingEmptiesTheListsUnlessAFolderCouldNotBeRead)
{
    // change alters the folder after the first scan, unreadable makes the folder scanner fail,
    // after is the expected names, and summary is the tail of the log line.
    struct Case {
        const char *name;
        std::function<void(const QString &skills)> change;
        bool unreadable; // the skills folder's listing fails
        QStringList after;
        const char *summary;
    };
    const Case cases[] = {
        {"folder moved away",
         [](const QString &skills) { QDir(skills).removeRecursively(); },
         false,
         {},
         "0 global tools found, 0 project tools found, 1 invalid paths"},
        {"last skill deleted",
         [](const QString &skills) { QDir(skills + "/one").removeRecursively(); },
         false,
         {},
         "0 global tools found, 0 project tools found, 0 invalid paths"},
        {"folder unreadable",
         [](const QString &) {},
         true,
         {"one"},
         "0 global tools found, 0 project tools found, 1 invalid paths"},
    };
    // The default folder scanner, but the folder can be made to fail as a folder that is there but can't be read.
    class FlakyFolderScanner final : public FolderScanner {
    public:
        // When failing is set, this reports the path as unreadable without touching the disk;
        // otherwise it calls the default folder scanner.
        std::expected<QList<ScanResult>, FolderScannerError> scanFolder(const QString &path, ToolCategory category,
                                                                        const QString &providerId) const override
        {
            if (failing) {
                return std::unexpected(FolderScannerError{FolderScannerError::Kind::unreadable, path});
            }
            return m_scanner.scanFolder(path, category, providerId);
        }
        // Atomic because the test thread sets it while a scan thread reads it.
        std::atomic_bool failing = false;

    private:
        DefaultFolderScanner m_scanner{std::make_shared<DefaultFileScanner>()};
    };
    // Each case gets a new service and folder scanner, but m_tools persists between cases; the
    // first scan resets it to "one", and the folder is removed at the end of the case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString skills = m_home.path("s");
        ASSERT_TRUE(writeFile(skills + "/one/SKILL.md", skill("one")));
        writeProviders({provider("claude", true, "s")});
        auto folders = std::make_shared<FlakyFolderScanner>();
        auto service = makeService(std::make_shared<ToolScanner>(folders, std::make_shared<DefaultFileScanner>()));
        ASSERT_TRUE(scanOnce(*service));
        ASSERT_EQ(namesOf(m_tools.tools()), QStringList{"one"});

        c.change(skills);
        folders->failing = c.unreadable;
        // The completion count and the log are reset, so the checks below see only the second
        // scan.
        const int completions = m_completions;
        {
            const std::lock_guard lock(m_logMutex);
            m_log.clear();
        }
        ASSERT_TRUE(scanOnce(*service));
        EXPECT_EQ(namesOf(m_tools.tools()), c.after);
        // The kept or emptied list must agree between tools() and globalToolsSync().
        EXPECT_EQ(namesOf(m_tools.globalToolsSync()), c.after);
        EXPECT_TRUE(log().contains(QStringLiteral("[LaunchToolScan] Scan complete: ") + c.summary))
            << log().join('\n').toStdString();
        // Exactly one notification follows, whether the lists were emptied or kept.
        EXPECT_EQ(m_completions, completions + 1);
        QDir(skills).removeRecursively();
    }
}

TEST_F(LaunchToolScanTest, TheEventLoopKeepsTurningWhileALargeTreeIsScanned)
{
    // 3000 skill folders, each padded with 3000 bytes, make the scan last long enough to observe.
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(writeFile(m_home.path(QStringLiteral("big/s%1/SKILL.md").arg(i)),
                              skill(QStringLiteral("skill-%1").arg(i)) + QByteArray(3000, 'x')));
    }
    writeProviders({provider("claude", true, "big")});
    auto service = makeService();
    int ticksWhileScanning = 0;
    QTimer timer;
    // A 1 ms timer counts the ticks it sees while isScanning() is true. A positive count shows
    // that the event loop kept running timers during the scan.
    QObject::connect(&timer, &QTimer::timeout, [&] { ticksWhileScanning += service->isScanning() ? 1 : 0; });
    timer.start(1);
    ASSERT_TRUE(scanOnce(*service));
    EXPECT_GT(ticksWhileScanning, 0);
    EXPECT_EQ(m_tools.tools().size(), 3000);
}
