// The launch scan of 5,000 real-sized global skills (SKILL.md of 2-9 KB with front matter, plus 3-4 other files each)
// and 10 registered projects, each scan storing its findings afresh: under 100 ms warm; a cold page cache at most 1.5
// times that; the process under 60 MB. The rescan of every launcher opening finds what is stored and keeps it.
// One search through the coordinator with the tools provider over 10,000 components, and the empty-query catalog
// over the same: under 3 ms each at the median.
#include "base/memory_tuning.h"
#include "base/scheduler.h"
#include "projects/project_registry_store.h"
#include "search/launch_tool_scan_service.h"
#include "search/search_coordinator.h"
#include "search/tool_catalog_grouper.h"
#include "search/tools_manager.h"
#include "search/tools_result_provider.h"
#include "search/valid_project_scan.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace mivolk;

namespace {

// Makes the parent folders first, since QFile does not create them; section(..., 0, -2) drops the
// part after the last slash, so "/h/.claude/skills/x/SKILL.md" gives "/h/.claude/skills/x". If the
// file cannot be opened, nothing is written and no error is reported.
void write(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(contents);
    }
}

// Vocabulary of 20 words that words() draws from, so names and texts stay short and repeat often.
const char *const kWords[] = {"review", "pull",     "request", "deploy", "style",  "naming", "tests",
                              "build",  "frontend", "api",     "design", "server", "data",   "migrate",
                              "lint",   "format",   "docs",    "audit",  "secure", "render"};

// Joins count randomly drawn words with single spaces, with no leading or trailing space; a count
// of 0 gives an empty array.
QByteArray words(QRandomGenerator &random, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += kWords[random.bounded(int(std::size(kWords)))];
    }
    return text;
}

// Builds a SKILL.md: front matter with the name, a 30-word description with markdown in it and a
// license line, then a heading, then 12-word sentences until the target size is reached.
QByteArray skillFile(QRandomGenerator &random, const QString &name)
{
    QByteArray text = "---\nname: " + name.toUtf8() + "\ndescription: Use this skill to " + words(random, 30) +
                      ", with **care** for `style` and [tests](https://example.org/tests).\nlicense: Complete terms in "
                      "LICENSE.txt\n---\n\n# " +
                      name.toUtf8() + "\n\n";
    // The target is 2048 plus 0 to 7167 bytes, so 2,048 to 9,215 bytes. The loop stops at the
    // first sentence that reaches it, so a file may go past it by up to one sentence.
    const int size = 2048 + random.bounded(7 * 1024);
    while (text.size() < size) {
        text += words(random, 12) + ".\n";
    }
    return text;
}

// Owns one generated home: the temporary folder deletes everything under it when the Tree is
// destroyed. The providers and projects fields are config file paths under that home.
struct Tree {
    QTemporaryDir dir;
    QString home;
    QString providers;
    QString projects;
};

// A number of skills (5,000 unless said) under ~/.claude/skills, each a folder with SKILL.md and 3-4 other files;
// 10 registered projects with 20 components each.
Tree &tree(int skills = 5000)
{
    // One tree per skill count, built on first request and kept until the process exits.
    // trees[skills] inserts an empty pointer for a new count, which the check below then fills.
    static std::map<int, std::unique_ptr<Tree>> trees;
    std::unique_ptr<Tree> &made = trees[skills];
    if (!made) {
        made = std::make_unique<Tree>();
        Tree &t = *made;
        // Fixed seed, so names and file sizes are the same on every run and across benchmarks that
        // share a count.
        QRandomGenerator random(42);
        t.home = t.dir.path();
        for (int i = 0; i < skills; ++i) {
            // For example "skill-3-deploy-tests". The index prefix keeps names unique even when
            // the two random words repeat.
            const QString name =
                QStringLiteral("skill-%1-").arg(i) + QString::fromUtf8(words(random, 2)).replace(' ', '-');
            const QString folder = t.home + QStringLiteral("/.claude/skills/") + name;
            write(folder + QStringLiteral("/SKILL.md"), skillFile(random, name));
            write(folder + QStringLiteral("/LICENSE.txt"), QByteArray(1500, 'l'));
            write(folder + QStringLiteral("/scripts/run.py"), QByteArray(3000, 's'));
            write(folder + QStringLiteral("/references/guide.md"), QByteArray(5000, 'r'));
            // Every even-indexed skill gets a fifth file. Each skill therefore has SKILL.md plus 3
            // or 4 other files.
            if (i % 2 == 0) {
                write(folder + QStringLiteral("/examples/example.md"), QByteArray(2000, 'e'));
            }
        }
        t.providers = t.home + QStringLiteral("/.config/Pexil/providers.json");
        t.projects = t.home + QStringLiteral("/.config/Mivolk/projects.json");
        SystemClock clock;
        // Registers 10 projects, each with 10 commands and 10 local skills, which makes 20
        // components per project and 200 in all. The result of addProject is discarded.
        ProjectRegistryStore registry(t.projects, clock);
        for (int p = 0; p < 10; ++p) {
            const QString project = t.home + QStringLiteral("/code/project-%1").arg(p);
            for (int c = 0; c < 10; ++c) {
                write(project + QStringLiteral("/.claude/commands/cmd-%1.md").arg(c),
                      skillFile(random, QStringLiteral("cmd-%1").arg(c)));
                write(project + QStringLiteral("/.claude/skills/local-%1/SKILL.md").arg(c),
                      skillFile(random, QStringLiteral("local-%1").arg(c)));
            }
            (void)registry.addProject(project);
        }
    }
    // The reference stays valid across later calls with other counts, because the map holds
    // unique_ptrs and the Tree itself never moves.
    return *made;
}

// Drops the tree's files from the page cache (clean pages only, which these are after a sync).
void evictPageCache(const QString &root)
{
    ::sync();
    // Hidden is needed because every component lives under .claude. The sync just before this
    // makes the pages clean, since POSIX_FADV_DONTNEED drops only clean pages. Files that fail to
    // open are skipped.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
}

// Reads the process's resident high-water mark, which is never reset here. It covers everything
// the process did before, including building trees and earlier benchmarks.
double peakResidentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // A line such as "VmHWM:   51200 kB" becomes "51200", and 51200 / 1024 = 50 MB. A
            // missing file or a missing line gives 0.
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
        }
    }
    return 0;
}

// A launch scan storing what it finds into the tools manager. Each scan starts from an empty manager unless the
// benchmark is about a rescan that finds what is stored.
class ScanFixture {
public:
    // m_registry takes m_clock, which works because m_clock is declared, and so constructed,
    // before it. Calling reset() here makes the service usable at once.
    explicit ScanFixture(Tree &t = tree()) : m_tree(t), m_registry(t.projects, m_clock) { reset(); }
    void reset()
    {
        // The old service goes first because it holds a raw pointer to the old manager. Replacing
        // m_tools first would leave that service pointing at a freed manager while it is torn
        // down.
        m_service.reset();
        m_tools = std::make_unique<ToolsManager>();
        LaunchToolScanService::Dependencies deps;
        deps.scanner = ToolScanner::makeDefault();
        deps.configSource = std::make_shared<DefaultProviderConfigSource>(m_tree.providers, m_tree.home);
        deps.toolsManager = m_tools.get();
        // Captures this, so every scan reads the registry member as it is at that moment.
        deps.projectScan = [this] { return scanAllValidProjects(m_registry, MultiProviderProjectScanner()); };
        m_service = std::make_unique<LaunchToolScanService>(std::move(deps));
    }
    // Starts the background scan and blocks until it ends, which makes each call a complete,
    // synchronous scan.
    void scan()
    {
        m_service->startBackgroundScan();
        m_service->waitForScan();
    }
    qsizetype toolCount() const { return m_tools->tools().size(); }

private:
    // Declaration order matters: m_registry needs m_clock built before it, and m_service must not
    // outlive m_tools, which reset() enforces.
    Tree &m_tree;
    SystemClock m_clock;
    ProjectRegistryStore m_registry;
    std::unique_ptr<ToolsManager> m_tools;
    std::unique_ptr<LaunchToolScanService> m_service;
};

// tree() builds the 5,000-skill tree before any timing. The untimed first scan fills the page
// cache, and each iteration then times reset() plus scan(), so freeing the previous results counts
// too.
void BM_LaunchScanWarm(benchmark::State &state)
{
    tree();
    ScanFixture fixture;
    fixture.scan(); // page cache warm
    for (auto _ : state) {
        fixture.reset(); // timed: a scan that replaces what is stored frees it too
        fixture.scan();
    }
    state.counters["tools"] = double(fixture.toolCount());
    // The high-water mark of the whole process, so it includes building the tree.
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_LaunchScanWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The same warm launch scan over 1,000 to 50,000 skills: the time per skill stays flat.
void BM_LaunchScanWarmBySkills(benchmark::State &state)
{
    // The first call for each count builds that tree before the timed loop. Counts already built
    // are reused from the cache in tree().
    const int skills = int(state.range(0));
    Tree &t = tree(skills);
    ScanFixture fixture(t);
    fixture.scan();
    for (auto _ : state) {
        fixture.reset();
        fixture.scan();
    }
    state.counters["tools"] = double(fixture.toolCount());
    // kIsRate divides by the elapsed time and kInvert flips the result, giving seconds per skill.
    // For example, 5,000 skills × 10 iterations in 0.5 s gives 1e-5 s, printed as 10u.
    state.counters["us_per_skill"] = benchmark::Counter(double(skills) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LaunchScanWarmBySkills)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The rescan of every launcher opening: the same components found again.
void BM_RescanUnchangedWarm(benchmark::State &state)
{
    // No reset() in the loop, so each scan runs against a manager that already holds what the
    // previous scan stored.
    tree();
    ScanFixture fixture;
    fixture.scan();
    for (auto _ : state) {
        fixture.scan();
    }
    state.counters["tools"] = double(fixture.toolCount());
}
BENCHMARK(BM_RescanUnchangedWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// Eviction is paused out of the timing. The second tree() call returns the cached tree, so no
// files are rebuilt.
void BM_LaunchScanColdPageCache(benchmark::State &state)
{
    tree();
    ScanFixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        // Evicts the whole home, global skills and projects alike, so the scan reads everything
        // from disk.
        evictPageCache(tree().home);
        state.ResumeTiming();
        fixture.reset();
        fixture.scan();
    }
    state.counters["tools"] = double(fixture.toolCount());
}
BENCHMARK(BM_LaunchScanColdPageCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);

// Where the time of one pass goes: the global folders alone, the projects alone.
void BM_ScanPartGlobalSkills(benchmark::State &state)
{
    // Times the scanner alone on the first provider config, with no manager or service involved.
    // The untimed scan before the loop warms the page cache.
    const auto scanner = ToolScanner::makeDefault();
    const ProviderConfig config = DefaultProviderConfigSource(tree().providers, tree().home).getConfigs().front();
    qsizetype count = scanner->scan(config).items.size();
    for (auto _ : state) {
        count = scanner->scan(config).items.size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["tools"] = double(count);
}
BENCHMARK(BM_ScanPartGlobalSkills)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_ScanPartGlobalSkillsColdPageCache(benchmark::State &state)
{
    const auto scanner = ToolScanner::makeDefault();
    const ProviderConfig config = DefaultProviderConfigSource(tree().providers, tree().home).getConfigs().front();
    qsizetype count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Evicts only the .claude folder, leaving the project files cached.
        evictPageCache(tree().home + QStringLiteral("/.claude"));
        state.ResumeTiming();
        count = scanner->scan(config).items.size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["tools"] = double(count);
}
BENCHMARK(BM_ScanPartGlobalSkillsColdPageCache)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3);

void BM_ScanPartProjectsColdPageCache(benchmark::State &state)
{
    SystemClock clock;
    // Opens the projects file that tree() wrote, so it lists the 10 registered projects.
    const ProjectRegistryStore registry(tree().projects, clock);
    qsizetype count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Evicts only the projects' folders under /code.
        evictPageCache(tree().home + QStringLiteral("/code"));
        state.ResumeTiming();
        count = scanAllValidProjects(registry, MultiProviderProjectScanner()).size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["components"] = double(count);
}
BENCHMARK(BM_ScanPartProjectsColdPageCache)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3);

void BM_ScanPartProjects(benchmark::State &state)
{
    SystemClock clock;
    const ProjectRegistryStore registry(tree().projects, clock);
    qsizetype count = 0;
    for (auto _ : state) {
        count = scanAllValidProjects(registry, MultiProviderProjectScanner()).size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["components"] = double(count);
}
BENCHMARK(BM_ScanPartProjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// 10,000 components in memory, as a scan leaves them: names, descriptions, providers, a fifth in projects.
ToolsManager &tenThousandComponents()
{
    // Built once, on first call, by the lambda that initialises the static flag; later calls
    // return the same manager.
    static ToolsManager manager;
    static const bool made = [] {
        QRandomGenerator random(7);
        const QStringList providers = {"claude", "codex", "cursor", "opencode", "antigravity"};
        QList<ToolItem> global;
        QList<ProjectComponent> project;
        for (int i = 0; i < 10000; ++i) {
            const auto category = kAllToolCategories[i % kAllToolCategories.size()];
            const QString name = QString::fromUtf8(words(random, 2)).replace(' ', '-') + QStringLiteral("-%1").arg(i);
            QMap<QString, QString> metadata{{"description", QString::fromUtf8(words(random, 14))}};
            const QString provider = providers[i % providers.size()];
            // Every fifth index is a project component, which gives 2,000 project and 8,000 global
            // components. Categories and the 5 providers cycle by index, and names look like
            // "api-docs-17".
            if (i % 5 == 0) {
                project.append({QUuid::createUuid(), name, category, "/p/" + name, provider, metadata});
            } else {
                global.append({QUuid::createUuid(), name, category, "/g/" + name, provider, metadata, {}});
            }
        }
        ProjectComponent sample = project.front();
        Q_UNUSED(sample);
        manager.refreshAll(global, project);
        return true;
    }();
    Q_UNUSED(made);
    return manager;
}

// An action that does nothing and reports success, so building results costs no real work.
class NoAction final : public CommandAction {
public:
    QString id() const override { return QStringLiteral("paste-action"); }
    bool showsLoadingState() const override { return false; }
    ActionResult execute() override { return ActionResult::success(); }
};

// Each call makes a new provider over the one shared manager. The action factory ignores its
// arguments and returns a fresh NoAction.
std::shared_ptr<ToolsResultProvider> toolsProvider()
{
    return std::make_shared<ToolsResultProvider>(
        tenThousandComponents(), [](const QString &, bool) { return std::make_shared<NoAction>(); },
        [] { return false; });
}

void BM_SearchThreeCharacters(benchmark::State &state)
{
    const SearchCoordinator coordinator({toolsProvider()});
    qsizetype count = 0;
    for (auto _ : state) {
        // A three-character query, timed through the coordinator so its own merging is counted.
        count = coordinator.search(SearchContext(QStringLiteral("rev"), nullptr, {}, nullptr)).size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["results"] = double(count);
}
BENCHMARK(BM_SearchThreeCharacters)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The catalog as the tools provider builds it, grouped.
void BM_EmptyQueryCatalog(benchmark::State &state)
{
    const auto provider = toolsProvider();
    qsizetype sections = 0;
    for (auto _ : state) {
        // Only the number of sections is kept, and DoNotOptimize stops the call being dropped.
        sections = provider->getCatalogSections().size();
        benchmark::DoNotOptimize(sections);
    }
    state.counters["sections"] = double(sections);
}
BENCHMARK(BM_EmptyQueryCatalog)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The same through the plain empty-query list and the grouper (every row built, moved and grouped afterwards).
void BM_EmptyQueryCatalogThroughResults(benchmark::State &state)
{
    const auto provider = toolsProvider();
    qsizetype sections = 0;
    for (auto _ : state) {
        QList<SearchResult> results;
        // Rows are rebuilt on every iteration and moved out of their score pairs, so building,
        // moving and grouping are all timed.
        for (auto &[result, score] : provider->getResults(QString())) {
            results.append(std::move(result));
        }
        sections = ToolCatalogGrouper::group(std::move(results)).size();
        benchmark::DoNotOptimize(sections);
    }
    state.counters["sections"] = double(sections);
}
BENCHMARK(BM_EmptyQueryCatalogThroughResults)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace

// As the application runs (main.cpp tunes the allocator the same way).
int main(int argc, char **argv)
{
    // Tunes the allocator before benchmark setup allocates anything, so every benchmark runs under
    // the same settings.
    tuneAllocatorForInteractiveUse();
    benchmark::Initialize(&argc, argv);
    // An unknown flag ends the run with exit code 1 instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
