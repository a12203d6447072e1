/*
 * Drives the tool scanners over files written into a temporary home. DefaultFileScanner turns one
 * file into a ToolItem, and DefaultFolderScanner lists a category folder and passes each entry
 * through the file scanner it was built with. ToolScanner walks a provider's configured paths per
 * category, producing items and statuses. Each test lays out fixture files or symbolic links,
 * scans them and checks names, paths, metadata, statuses and log lines. The cases cover front
 * matter, agent.json, link chains and loops, names that are not UTF-8, a FIFO, the front-matter
 * read cap, listing order and error paths.
 */
#include "projects/frontmatter_reader.h"
#include "projects/project_paths.h"
#include "search/tool_scanner.h"

#include "support/log_capture.h"
#include "support/published_components.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace mivolk;
using mivolk::test::writeFile;

namespace {

class ToolScannerTest : public mivolk::test::TempHomeTest {
protected:
    QString path(const QString &relative) const { return m_home.path(relative); }
    // ASSERT_TRUE returns only from this helper, so a failed write is reported but the calling
    // test goes on.
    void write(const QString &relative, const QByteArray &contents) const
    {
        ASSERT_TRUE(writeFile(path(relative), contents)) << relative.toStdString();
    }
    // The link's parent folders are made first. The target is stored as given, so a relative
    // target such as ../elsewhere/review.md is resolved from the link's own folder.
    void link(const QString &target, const QString &relativeLink) const
    {
        QDir().mkpath(QFileInfo(path(relativeLink)).absolutePath());
        ASSERT_TRUE(QFile::link(target, path(relativeLink)));
    }

    // Declared before m_folders, which is initialised from it, so the folder scanner and direct
    // scanFile calls share one file scanner.
    std::shared_ptr<const DefaultFileScanner> m_files = std::make_shared<DefaultFileScanner>();
    DefaultFolderScanner m_folders{m_files};
};

// Builds a markdown file with a closed front-matter block; skill("x") gives name x, description
// Reviews code and icon star, followed by a body.
QByteArray skill(const char *name, const char *description = "Reviews code")
{
    return QByteArray("---\nname: ") + name + "\ndescription: " + description + "\nicon: star\n---\n# Body\n";
}

// Returns the first result with that name as a pointer into results, or nullptr if none matches.
// The pointer stays valid only while the list lives.
const ScanResult *find(const QList<ScanResult> &results, const QString &name)
{
    for (const ScanResult &result : results) {
        if (result.toolItem.name == name) {
            return &result;
        }
    }
    return nullptr;
}

// Collects names in the order the scan returned them, for order checks and failure messages.
QStringList names(const QList<ScanResult> &results)
{
    QStringList out;
    for (const ScanResult &r : results) {
        out.append(r.toolItem.name);
    }
    return out;
}

} // namespace

TEST_F(ToolScannerTest, SkillsFolderEntriesBecomeToolsOrNothing)
{
    write("skills/alpha/SKILL.md", skill("Alpha Review"));
    write("skills/plain/SKILL.md", "# no front matter\n");
    write("skills/lower/skill.md", skill("lower-one"));
    write("skills/.secret/SKILL.md", skill("secret"));
    write("skills/.hidden.md", skill("hidden"));
    write("skills/notes.txt", "just notes");
    write("skills/Upper.MD", skill("shouting"));
    QDir().mkpath(path("skills/empty/scripts"));

    const auto results = m_folders.scanFolder(path("skills"), ToolCategory::skill, QStringLiteral("claude"));
    ASSERT_TRUE(results);
    // Five remain: alpha, plain, lower, notes.txt and Upper.MD. The hidden folder .secret, the
    // hidden file .hidden.md and the folder empty, which holds no entry file, give nothing.
    EXPECT_EQ(results->size(), 5) << names(*results).join(", ").toStdString();

    const ScanResult *alpha = find(*results, "Alpha Review");
    ASSERT_TRUE(alpha);
    EXPECT_TRUE(alpha->status.isValid());
    EXPECT_EQ(alpha->toolItem.path, path("skills/alpha/SKILL.md"));
    EXPECT_EQ(alpha->toolItem.providerId, QStringLiteral("claude"));
    EXPECT_EQ(alpha->toolItem.category, ToolCategory::skill);
    // The front matter's name becomes the item's name, and every other key goes into metadata.
    EXPECT_EQ(alpha->toolItem.metadata, (QMap<QString, QString>{{"description", "Reviews code"}, {"icon", "star"}}));

    // Without a name in the front matter the skill goes by its folder, never by its entry file ("SKILL").
    ASSERT_TRUE(find(*results, "plain"));
    EXPECT_EQ(find(*results, "plain")->toolItem.path, path("skills/plain/SKILL.md"));
    EXPECT_TRUE(find(*results, "plain")->toolItem.metadata.isEmpty());
    EXPECT_FALSE(find(*results, "SKILL"));
    ASSERT_TRUE(find(*results, "lower-one"));
    EXPECT_EQ(find(*results, "lower-one")->toolItem.path, path("skills/lower/skill.md"));
    // A non-markdown file is still an item, named by its file name without extension and with no
    // metadata.
    ASSERT_TRUE(find(*results, "notes"));
    EXPECT_TRUE(find(*results, "notes")->toolItem.metadata.isEmpty());
    EXPECT_TRUE(find(*results, "shouting")); // MD in capitals is markdown
}

TEST_F(ToolScannerTest, SkillsWithoutANameGoByTheirFoldersEvenWhenTheNameIsNotUtf8)
{
    write("skills/one/SKILL.md", "# no front matter\n");
    // An empty name value counts as no name, so this skill is called two.
    write("skills/two/skill.md", "---\nname: \ndescription: empty name\n---\n");
    // "caf\xe9": Latin-1, not UTF-8.
    const QByteArray latin1 = QFile::encodeName(path("skills")) + "/caf\xe9";
    ASSERT_EQ(::mkdir(latin1.constData(), 0755), 0);
    QFile entry;
    ASSERT_TRUE(entry.open(::open(QByteArray(latin1 + "/SKILL.md").constData(), O_CREAT | O_WRONLY, 0644),
                           QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    entry.write("# no front matter\n");
    entry.close();
    // A folder named caf sits beside it, so the scan must list both, the undecodable one with
    // U+FFFD in place of the bad byte.
    write("skills/caf/SKILL.md", "# a neighbour\n");

    mivolk::test::LogCapture logs;
    const auto results = m_folders.scanFolder(path("skills"), ToolCategory::skill, QStringLiteral("claude"));
    ASSERT_TRUE(results);
    QStringList found = names(*results);
    found.sort();
    EXPECT_EQ(found, (QStringList{"caf", QStringLiteral("caf") + QChar(0xfffd), "one", "two"}));
    // The log line quotes the replacement-character form the skill is listed under.
    EXPECT_TRUE(logs.contains(QStringLiteral("is not valid UTF-8; it is listed as \"caf") + QChar(0xfffd) + u'"'));
}

TEST_F(ToolScannerTest, AgentsComeFromAgentJsonOrTheFolderItself)
{
    // The name from agent.json goes into metadata as displayName and description is kept, while
    // other keys such as model are dropped; the item itself takes the folder's name, planner.
    write("agents/planner/agent.json", R"({"name": "Trip Planner", "description": "Plans trips", "model": "x"})");
    write("agents/broken/agent.json", "{ not json");
    write("agents/listy/agent.json", "[1, 2]");
    QDir().mkpath(path("agents/bare.v2"));
    write("agents/solo.md", skill("solo"));

    const auto results = m_folders.scanFolder(path("agents"), ToolCategory::agent, QStringLiteral("claude"));
    ASSERT_TRUE(results);
    EXPECT_EQ(results->size(), 5);
    const ScanResult *planner = find(*results, "planner");
    ASSERT_TRUE(planner);
    EXPECT_EQ(planner->toolItem.path, path("agents/planner/agent.json"));
    EXPECT_EQ(planner->toolItem.metadata,
              (QMap<QString, QString>{{"displayName", "Trip Planner"}, {"description", "Plans trips"}}));
    // A folder whose agent.json is not JSON, or is not an object, is still a valid agent with
    // empty metadata.
    for (const char *name : {"broken", "listy"}) {
        ASSERT_TRUE(find(*results, name)) << name;
        EXPECT_TRUE(find(*results, name)->toolItem.metadata.isEmpty()) << name;
        EXPECT_TRUE(find(*results, name)->status.isValid()) << name;
    }
    // A folder without agent.json is the agent itself. Its name drops the text after the last dot,
    // as toolNameFromPath does for release.notes.md.
    ASSERT_TRUE(find(*results, "bare"));
    EXPECT_EQ(find(*results, "bare")->toolItem.path, path("agents/bare.v2"));
    EXPECT_TRUE(find(*results, "solo"));
}

// A link is followed to its end, through any further links, so the item is read where its content is; the entry
// keeps the path it is listed under.
TEST_F(ToolScannerTest, LinksAreFollowedToTheirEndAndDanglingOrLoopingOnesReported)
{
    write("elsewhere/review.md", skill("review"));
    link(path("elsewhere/review.md"), "commands/review.md");
    link(QStringLiteral("../elsewhere/review.md"), "commands/relative.md");
    link(path("links/review.md"), "commands/chain.md");
    link(QStringLiteral("../links/relative.md"), "commands/relative-chain.md");
    link(path("elsewhere/review.md"), "links/review.md");
    link(QStringLiteral("../elsewhere/review.md"), "links/relative.md");
    link(path("nowhere.md"), "commands/dangling.md");
    link(path("links/nowhere.md"), "commands/dangling-chain.md");
    link(path("links/loop-b.md"), "links/loop-a.md");
    link(path("links/loop-a.md"), "links/loop-b.md");
    link(path("links/loop-a.md"), "commands/loop.md");

    const auto results = m_folders.scanFolder(path("commands"), ToolCategory::command, QStringLiteral("claude"));
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 7);
    QStringList followed;
    QStringList failed;
    for (const ScanResult &result : *results) {
        // A followed link keeps its listed path in listedPath and gets the end of the chain as
        // path; a failed one keeps the listed path as path.
        const QString listed = result.status.isValid() ? result.toolItem.listedPath : result.toolItem.path;
        if (result.status.isValid()) {
            followed.append(lastPathComponent(listed));
            EXPECT_EQ(result.toolItem.name, QStringLiteral("review"));
            EXPECT_EQ(result.toolItem.path, path("elsewhere/review.md")) << listed.toStdString();
        } else {
            failed.append(lastPathComponent(listed));
            EXPECT_EQ(result.status, ScanStatus::invalidPath(listed));
            // Failed entries are still named from the listed file; for example, dangling.md
            // becomes dangling.
            EXPECT_EQ(result.toolItem.name, toolNameFromPath(listed));
        }
    }
    followed.sort();
    failed.sort();
    EXPECT_EQ(followed, (QStringList{"chain.md", "relative-chain.md", "relative.md", "review.md"}));
    EXPECT_EQ(failed, (QStringList{"dangling-chain.md", "dangling.md", "loop.md"}));
    // commands/relative-chain.md points to ../links/relative.md, which resolves to
    // links/relative.md. That link points to ../elsewhere/review.md, which resolves to
    // elsewhere/review.md. Each relative step is taken from the folder of the link that holds it.
    EXPECT_EQ(resolveSymlinkForScanner(path("commands/relative-chain.md")), path("elsewhere/review.md"));
    EXPECT_EQ(resolveSymlinkForScanner(path("commands/loop.md")), path("commands/loop.md")) << "a loop stays as given";
    EXPECT_EQ(resolveSymlinkForScanner(path("elsewhere/review.md")), path("elsewhere/review.md"));
}

// A skill folder whose entry file is a link is read through the link, but the skill is still the folder: its path
// names the folder's entry file and its name is the folder's.
TEST_F(ToolScannerTest, ASkillFolderIsReadThroughItsLinkedEntryFile)
{
    write("dotfiles/notes.md", "---\ndescription: Linked entry\n---\n");
    link(QStringLiteral("../../dotfiles/notes.md"), "skills/linked-entry/SKILL.md");
    link(path("dotfiles/notes.md"), "skills/absolute-entry/skill.md");
    link(path("nowhere.md"), "skills/dangling-entry/SKILL.md");

    const auto results = m_folders.scanFolder(path("skills"), ToolCategory::skill, QStringLiteral("claude"));
    ASSERT_TRUE(results);
    QStringList listed = names(*results);
    listed.sort();
    // The dangling entry is absent altogether, not even listed with a failed status.
    EXPECT_EQ(listed, (QStringList{"absolute-entry", "linked-entry"})) << "a dangling entry file gives no skill";
    for (const ScanResult &result : *results) {
        SCOPED_TRACE(result.toolItem.name.toStdString());
        EXPECT_TRUE(result.status.isValid());
        // The path stays the entry file inside the skill folder rather than dotfiles/notes.md, and
        // listedPath stays empty, unlike a linked command file.
        EXPECT_EQ(deletingLastPathComponent(result.toolItem.path), path("skills/") + result.toolItem.name);
        EXPECT_TRUE(result.toolItem.listedPath.isEmpty());
        // The front matter has no name, so the folder name is used, while the description is read
        // through the link.
        EXPECT_EQ(result.toolItem.metadata.value("description"), QStringLiteral("Linked entry"));
    }
}

TEST_F(ToolScannerTest, ScannerErrorsCarryTheGivenPaths)
{
    write("skills/file.md", skill("x"));
    write("skills/.hidden.md", skill("x"));
    // A file given as a folder and a folder that does not exist both fail as invalidPath, naming
    // exactly the path passed in.
    EXPECT_EQ(m_folders.scanFolder(path("skills/file.md"), ToolCategory::skill, "claude").error(),
              (FolderScannerError{FolderScannerError::Kind::invalidPath, path("skills/file.md")}));
    EXPECT_EQ(m_folders.scanFolder(path("none"), ToolCategory::skill, "claude").error(),
              (FolderScannerError{FolderScannerError::Kind::invalidPath, path("none")}));
    // The file scanner rejects a hidden file outright, reporting it the same way as a missing
    // file.
    EXPECT_EQ(m_files->scanFile(path("skills/.hidden.md"), ToolCategory::skill, "claude").error(),
              (FileScannerError{FileScannerError::Kind::invalidPath, path("skills/.hidden.md")}));
    EXPECT_EQ(m_files->scanFile(path("skills/none.md"), ToolCategory::skill, "claude").error(),
              (FileScannerError{FileScannerError::Kind::invalidPath, path("skills/none.md")}));
}

// Fails every file with one error, naming a path of its own.
class FailingFileScanner final : public FileScanner {
public:
    explicit FailingFileScanner(FileScannerError::Kind kind) : m_kind(kind) {}
    std::expected<std::optional<ToolItem>, FileScannerError> scanFile(const QString &, ToolCategory,
                                                                      const QString &) const override
    {
        // This fixed path differs from every scanned path, so a test can tell whether a status
        // names the scanner's error path or the entry being scanned.
        return std::unexpected(FileScannerError{m_kind, QStringLiteral("/resolved/elsewhere.md")});
    }

private:
    FileScannerError::Kind m_kind;
};

TEST_F(ToolScannerTest, AFileErrorReadsTheSameForAConfiguredFileAndAFolderEntry)
{
    using Kind = FileScannerError::Kind;
    write("conf/commands/entry.md", skill("entry"));
    write("conf/single.md", skill("single"));
    const struct {
        Kind kind;
        bool unreadable;
    } cases[] = {
        {Kind::invalidPath, false}, {Kind::parsingError, false}, {Kind::other, false}, {Kind::unreadable, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        const auto files = std::make_shared<FailingFileScanner>(c.kind);
        ProviderConfig config{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
        config.categoryPaths[ToolCategory::command] = {path("conf/commands"), path("conf/single.md")};
        // The same failing scanner serves both the folder scanner and ToolScanner's direct file
        // scans, so the folder entry and the configured single file fail alike. status[0] is the
        // folder's entry and status[1] the single file, in configured order.
        const ToolScanOutput output = ToolScanner(std::make_shared<DefaultFolderScanner>(files), files).scan(config);
        ASSERT_EQ(output.status.size(), 2);
        // An unreadable file is named by its own path; every other failure by the entry that failed.
        const QString elsewhere = QStringLiteral("/resolved/elsewhere.md");
        EXPECT_EQ(output.status[0].status, c.unreadable ? ScanStatus::unreadable(elsewhere)
                                                        : ScanStatus::invalidPath(path("conf/commands/entry.md")));
        EXPECT_EQ(output.status[1].status,
                  c.unreadable ? ScanStatus::unreadable(elsewhere) : ScanStatus::invalidPath(path("conf/single.md")));
    }
}

TEST_F(ToolScannerTest, APipeNamedLikeAComponentIsListedWithoutBeingRead)
{
    QDir().mkpath(path("commands"));
    // Opening a FIFO for reading blocks until a writer appears, so this test would hang if
    // scanFile read the file; the item is named from the file name alone.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("commands/pipe.md")).constData(), 0600), 0);
    const auto item = m_files->scanFile(path("commands/pipe.md"), ToolCategory::command, "claude");
    ASSERT_TRUE(item && *item);
    EXPECT_EQ((*item)->name, QStringLiteral("pipe"));
}

TEST_F(ToolScannerTest, FrontMatterIsReadOnlyToItsEndWithinTheCap)
{
    // Closes after several chunks of reading: still found.
    write("commands/long.md",
          "---\nname: long\ndescription: " + QByteArray(20000, 'x') + "\n---\n" + QByteArray(100000, 'b'));
    // Never closes within the cap: read as not closed, noted.
    write("commands/open.md", "---\nname: open\n" + QByteArray(FrontmatterReader::kReadCap + 10, 'y'));
    // Not UTF-8 inside the block: the name stays the file's.
    write("commands/latin.md", "---\nname: caf\xe9\n---\n");

    mivolk::test::LogCapture log;
    const auto long_ = m_files->scanFile(path("commands/long.md"), ToolCategory::command, "claude");
    EXPECT_EQ((*long_)->name, QStringLiteral("long"));
    // Only 120 of the 20000 description characters are kept.
    EXPECT_EQ((*long_)->metadata.value("description").size(), 120);
    const auto open = m_files->scanFile(path("commands/open.md"), ToolCategory::command, "claude");
    // The name line before the cap is still used even though the block never closes.
    EXPECT_EQ((*open)->name, QStringLiteral("open"));
    EXPECT_TRUE(log.contains(QStringLiteral("does not close within")));
    // The non-UTF-8 name is ignored, and the file name latin is used instead.
    EXPECT_EQ((*m_files->scanFile(path("commands/latin.md"), ToolCategory::command, "claude"))->name,
              QStringLiteral("latin"));
}

TEST_F(ToolScannerTest, ALargeFolderKeepsTheListingOrder)
{
    for (int i = 0; i < 300; ++i) {
        write(QStringLiteral("skills/s%1/SKILL.md").arg(i), skill(qPrintable(QStringLiteral("skill-%1").arg(i))));
    }
    QStringList listed;
    // The expected order is whatever QDirIterator lists, unsorted. mid cuts off the folder prefix,
    // so .../skills/s42 becomes skill-42.
    QDirIterator it(path("skills"), QDir::AllEntries | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        listed.append(QStringLiteral("skill-") + it.next().mid(path("skills/s").size()));
    }
    const auto results = m_folders.scanFolder(path("skills"), ToolCategory::skill, "claude");
    ASSERT_TRUE(results);
    // Equality here means the scanner neither sorts nor reorders the 300 entries.
    EXPECT_EQ(names(*results), listed);
}

TEST_F(ToolScannerTest, ProviderPathsAreScannedAsConfigured)
{
    write("conf/skills/one/SKILL.md", skill("one"));
    write("conf/single.md", skill("single"));
    link(path("conf/skills"), "linked-skills");
    ProviderConfig config{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
    // conf/skills appears twice and once more through linked-skills, and ~/nope does not exist.
    config.categoryPaths[ToolCategory::skill] = {path("conf/skills"), QStringLiteral("~/nope"), path("linked-skills"),
                                                 path("conf/skills")};
    config.categoryPaths[ToolCategory::command] = {QStringLiteral("~/conf/single.md")};

    const ToolScanOutput output = ToolScanner::makeDefault()->scan(config);
    QStringList itemNames;
    for (const ToolItem &item : output.items) {
        itemNames.append(item.name);
    }
    // Repeated paths are scanned each time, giving three copies of one, and the missing path adds
    // no item.
    EXPECT_EQ(itemNames, (QStringList{"one", "one", "one", "single"}));
    // There is one status per item plus one for the missing path, in configured order: one,
    // missing, one through the link, one, single.
    ASSERT_EQ(output.status.size(), 5);
    EXPECT_EQ(output.status[1].status, ScanStatus::missing(QStringLiteral("~/nope")));
    EXPECT_EQ(output.status[1].toolItem.name, QStringLiteral("nope"));
    EXPECT_EQ(output.status[1].toolItem.path, QStringLiteral("~/nope"));
    EXPECT_EQ(output.status[2].toolItem.path, path("conf/skills/one/SKILL.md")); // the link's destination
    // The leading ~ of the configured command path is expanded to the temporary home.
    EXPECT_EQ(output.items[3].path, path("conf/single.md"));
    EXPECT_FALSE(output.readFailed) << "a configured path that is not there holds nothing";

    // A configured path that can't be looked at (here a link to itself) leaves what it holds unknown.
    link(QStringLiteral("loop"), "loop");
    config.categoryPaths[ToolCategory::agent] = {path("loop")};
    // A link to itself can't be resolved, which sets readFailed, unlike a path that is simply
    // absent.
    EXPECT_TRUE(ToolScanner::makeDefault()->scan(config).readFailed);
    config.categoryPaths.remove(ToolCategory::agent);

    config.isEnabled = false;
    const ToolScanOutput disabled = ToolScanner::makeDefault()->scan(config);
    // A disabled provider scans nothing, not even to report statuses.
    EXPECT_TRUE(disabled.items.isEmpty() && disabled.status.isEmpty());
}

TEST_F(ToolScannerTest, PathHelpers)
{
    // safePath expands ~ only at the start, either alone or before a slash; a ~ inside a path is
    // kept.
    EXPECT_EQ(safePath(QStringLiteral("~")), m_home.home());
    EXPECT_EQ(safePath(QStringLiteral("~/x")), m_home.home() + "/x");
    EXPECT_EQ(safePath(QStringLiteral("/a/~b")), QStringLiteral("/a/~b"));
    // Only the last extension is dropped, and a name without one is kept whole.
    EXPECT_EQ(toolNameFromPath(QStringLiteral("/a/release.notes.md")), QStringLiteral("release.notes"));
    EXPECT_EQ(toolNameFromPath(QStringLiteral("/a/plain")), QStringLiteral("plain"));
    // Hidden means a leading dot only; a trailing dot doesn't count.
    EXPECT_TRUE(isHiddenFile(QStringLiteral(".x")));
    EXPECT_FALSE(isHiddenFile(QStringLiteral("x.")));
}

TEST_F(ToolScannerTest, ReadsThePublishedComponents)
{
    MIVOLK_REQUIRE_PUBLISHED_COMPONENTS(published);
    const auto skills = m_folders.scanFolder(published + "/skills", ToolCategory::skill, "claude");
    ASSERT_TRUE(skills);
    EXPECT_EQ(skills->size(), 4);
    for (const ScanResult &result : *skills) {
        EXPECT_TRUE(result.status.isValid());
        EXPECT_FALSE(result.toolItem.metadata.value("description").isEmpty()) << result.toolItem.name.toStdString();
    }
    const auto agents = m_folders.scanFolder(published + "/agents", ToolCategory::agent, "claude");
    ASSERT_TRUE(agents);
    EXPECT_TRUE(find(*agents, "api-scaffolding-backend-architect"));
    // A file without a markdown extension in the agents folder, here LICENSE, is still listed as
    // an agent.
    EXPECT_TRUE(find(*agents, "LICENSE"));
}
