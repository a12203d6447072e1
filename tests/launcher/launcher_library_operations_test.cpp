/*
 * Tests LauncherLibraryOperations against real files in a temporary home: moving a global
 * component into projects, copying from a project or from a library record, removing a project's
 * copy, and resolving a library entry from scanned tools and indexed projects.
 * LauncherLibraryMoveTest writes one skill folder under intake, builds Project values that exist
 * on disk or are marked missing, wraps paths in entries with one global source, and lists the
 * Trash's files folder to see what a move sent there. LauncherLibraryCopyTest adds a skill already
 * held by the project alpha and GlobalLibraryItem records. The link tests build absolute, relative
 * and chained symlinks and scan them with the default ToolScanner. They then check that projects
 * receive the content behind a link and that only the link itself reaches the Trash.
 */
#include "launcher/launcher_library_operations.h"

#include "base/path_utils.h"
#include "library/global_library_item.h"
#include "platform/qt_trash.h"
#include "projects/project_install_status_index.h"
#include "projects/provider_target_paths.h"
#include "search/tool_scanner.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

using namespace mivolk;

namespace {

// Each test starts from a fresh temporary home, so files written or trashed by one test never
// reach another.
class LauncherLibraryMoveTest : public ::testing::Test {
protected:
    // The skill's front matter names it review, the same name every entry made by item() uses as
    // its match key.
    LauncherLibraryMoveTest()
    {
        source = home.home() + "/intake/skills/review";
        write(source + "/SKILL.md", "---\nname: review\n---\nReview code.\n");
    }

    // The parent folders are made first because QFile::open does not create missing folders.
    // ASSERT_TRUE in a void helper returns only from this helper, so a failed open still lets the
    // calling test go on.
    static void write(const QString &path, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // A missing project gets no folder on disk and the missing status. The moves and copies below
    // leave such a project out of their counts instead of failing it or creating its folder.
    Project project(const QString &name, bool exists = true)
    {
        Project p;
        p.id = QUuid::createUuid();
        p.displayName = name;
        p.rootPath = p.canonicalPath = home.home() + "/" + name;
        p.status = exists ? ProjectStatus::valid : ProjectStatus::missing;
        if (exists) {
            QDir().mkpath(p.rootPath);
        }
        return p;
    }

    // Each call makes a new entry whose only source keeps its default kind, which the moves here
    // accept as global. The match name is always review, whatever the path, so any path can stand
    // in as the source. A provider without target rules makes the operations refuse the entry.
    LibraryManagementItem item(const QString &path, const QString &provider = "claude") const
    {
        LibraryManagementSource global;
        global.id = QUuid::createUuid();
        global.sourcePath = path;
        global.sourceBasename = "review";
        global.matchKey = {provider, ToolCategory::skill, "review"};
        return LibraryManagementItem{QUuid::createUuid(), global.matchKey, {global}};
    }

    // The global skills as the launch scan lists them.
    static QList<ToolItem> scanGlobalSkills()
    {
        // Only the skills category is configured, under the home folder the fixture set up, so the
        // scan lists what the tests placed there.
        ProviderConfig config{"claude", "Claude Code", true, {}};
        config.categoryPaths[ToolCategory::skill] = {"~/.claude/skills"};
        return ToolScanner::makeDefault()->scan(config).items;
    }

    QStringList trashed() const
    {
        // The listing leaves out QDir::System, and Qt lists a link whose target is missing only
        // under that flag. The link test below therefore adds System to see dangling links in the
        // Trash.
        return QDir(home.dataHome() + "/Trash/files").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // Members are built in declaration order: the home exists before the Trash and the operations
    // that write into it, and it is destroyed after them.
    test::TempHome home;
    QtTrash trash;
    LauncherLibraryOperations operations{trash};
    QString source;
};

TEST_F(LauncherLibraryMoveTest, CopiesIntoEveryValidProjectThenTrashesTheSource)
{
    const Project a = project("alpha"), b = project("beta"), gone = project("gone", false);
    // The missing project sits between the two valid ones. The count is 2, not 3, and the two
    // copies are still made.
    EXPECT_EQ(operations.moveToProjects(item(source), {a, gone, b}),
              (LibraryOperationReport{ToastType::success, "Moved claude Skill review to 2 projects", true}));
    EXPECT_TRUE(QFile::exists(a.rootPath + "/.claude/skills/review/SKILL.md"));
    EXPECT_TRUE(QFile::exists(b.rootPath + "/.claude/skills/review/SKILL.md"));
    // After a successful copy the source no longer exists at its old path, and the Trash holds one
    // entry under the source folder's own name.
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(trashed(), QStringList{"review"});

    // The first move trashed the source, so it is written again. With one successful project the
    // message names that project ("to gamma") instead of a count.
    write(source + "/SKILL.md", "again");
    EXPECT_EQ(operations.moveToProjects(item(source), {gone, project("gamma")}).message,
              "Moved claude Skill review to gamma");
}

TEST_F(LauncherLibraryMoveTest, NothingMovedIsAFailureAndKeepsTheSource)
{
    const Project a = project("alpha");
    // alpha already holds a different review. The copy there is refused, so no project receives
    // the skill.
    write(a.rootPath + "/.claude/skills/review/SKILL.md", "theirs");
    // The same report comes for a refused copy, for an empty target list and for a list of missing
    // projects only: the move failed everywhere and the source must stay.
    const LibraryOperationReport failed{ToastType::error, "Failed to move review to any project", true};
    EXPECT_EQ(operations.moveToProjects(item(source), {a}), failed) << "nothing is overwritten";
    EXPECT_EQ(operations.moveToProjects(item(source), {}), failed);
    EXPECT_EQ(operations.moveToProjects(item(source), {project("gone", false)}), failed);
    EXPECT_TRUE(QFile::exists(source + "/SKILL.md"));
    EXPECT_TRUE(trashed().isEmpty());

    // With alpha refused and beta accepting, the report names the failed project and the count of
    // successes. One successful copy is enough for the source to be trashed.
    const Project b = project("beta");
    EXPECT_EQ(operations.moveToProjects(item(source), {a, b}).message, "Moved to 1 projects, failed: alpha");
    EXPECT_FALSE(QFile::exists(source)) << "one copy is enough to let the source go";
}

// When the project already holds the very source, the copy is skipped: trashing the source would lose it.
TEST_F(LauncherLibraryMoveTest, ASkippedCopyNeverTrashesTheSource)
{
    // The source is alpha's own skill folder, so the copy onto alpha is a copy onto itself.
    const Project a = project("alpha");
    const QString inProject = a.rootPath + "/.claude/skills/review";
    write(inProject + "/SKILL.md", "mine");
    // The operation reports success although nothing was written, because the project already
    // holds this very source.
    const LibraryOperationReport report = operations.moveToProjects(item(inProject), {a});
    EXPECT_EQ(report.type, ToastType::success);
    EXPECT_TRUE(QFile::exists(inProject + "/SKILL.md"));
    EXPECT_TRUE(trashed().isEmpty());
}

TEST_F(LauncherLibraryMoveTest, EntriesWithoutGlobalSourceOrRulesAreRefused)
{
    // An entry whose only source is a project has no global source to move from. The refusal comes
    // before any copy.
    LibraryManagementItem projectOnly = item(source);
    projectOnly.sources[0].kind = LibraryManagementSourceKind::project;
    EXPECT_EQ(operations.moveToProjects(projectOnly, {project("alpha")}),
              (LibraryOperationReport{ToastType::error, "No global source found for review", false}));
    // A provider id with no target-path rules is refused by name. The third report field is false,
    // as for the refusal above.
    EXPECT_EQ(operations.moveToProjects(item(source, "nosuch"), {project("alpha")}),
              (LibraryOperationReport{ToastType::error, "Unsupported provider: nosuch", false}));
    // Neither refusal touched the intake source.
    EXPECT_TRUE(QFile::exists(source + "/SKILL.md"));
}

// The launcher's copy and move of components the real scan finds as links, through one link or a chain of them: the
// projects get the content, the move sends the link to the Trash, never the person's own folder or file it leads to.
TEST_F(LauncherLibraryMoveTest, AScannedLinkedComponentGoesToTheTrashAsTheLink)
{
    // One link on the way from the provider folder to the real file. The text is written into the
    // link exactly as stored, so a relative text resolves against the link's own folder.
    struct Hop {
        QString link; // from the home folder
        QString text; // as stored: from the home folder when absolute, else as written
        bool absolute;
    };
    // target is the real file every hop finally reaches. copied is the path, taken from a
    // project's root, where that file's content must appear.
    struct Case {
        LibraryManagementMatchKey key;
        QList<Hop> hops; // the first one is the link in the provider folder
        QString target;
        QString copied;
    };
    // Six cases: skills, whose link is the folder, and commands, whose link is the .md file. Each
    // kind comes through one link, a chain of absolute links and a chain of relative links.
    // Example: the link .claude/skills/relative-chain storing ../../links/relative-chain resolves
    // from home/.claude/skills up two levels to home/links/relative-chain. That link's
    // ../dotfiles/skills/relative-chain then resolves from home/links to
    // home/dotfiles/skills/relative-chain.
    const Case cases[] = {
        {{"claude", ToolCategory::skill, "linked-skill"},
         {{"/.claude/skills/linked-skill", "/dotfiles/skills/linked-skill", true}},
         "/dotfiles/skills/linked-skill/SKILL.md",
         "/.claude/skills/linked-skill/SKILL.md"},
        {{"claude", ToolCategory::skill, "chain"},
         {{"/.claude/skills/chain", "/links/chain", true}, {"/links/chain", "/dotfiles/skills/chain", true}},
         "/dotfiles/skills/chain/SKILL.md",
         "/.claude/skills/chain/SKILL.md"},
        {{"claude", ToolCategory::skill, "relative-chain"},
         {{"/.claude/skills/relative-chain", "../../links/relative-chain", false},
          {"/links/relative-chain", "../dotfiles/skills/relative-chain", false}},
         "/dotfiles/skills/relative-chain/SKILL.md",
         "/.claude/skills/relative-chain/SKILL.md"},
        {{"claude", ToolCategory::command, "x"},
         {{"/.claude/commands/x.md", "../../dotfiles/commands/x.md", false}},
         "/dotfiles/commands/x.md",
         "/.claude/commands/x.md"},
        {{"claude", ToolCategory::command, "chained"},
         {{"/.claude/commands/chained.md", "/links/chained.md", true},
          {"/links/chained.md", "/dotfiles/commands/chained.md", true}},
         "/dotfiles/commands/chained.md",
         "/.claude/commands/chained.md"},
        {{"claude", ToolCategory::command, "relative-chained"},
         {{"/.claude/commands/relative-chained.md", "../../links/relative-chained.md", false},
          {"/links/relative-chained.md", "../dotfiles/commands/relative-chained.md", false}},
         "/dotfiles/commands/relative-chained.md",
         "/.claude/commands/relative-chained.md"},
    };
    // The body carries the case's own name, so a copy that followed the wrong link would not
    // compare equal.
    const auto content = [](const Case &c) -> QByteArray {
        return "---\nname: " + c.key.normalizedName.toUtf8() + "\n---\nBody.\n";
    };
    QStringList links;
    // For each case the real file is written first, then each hop as a link. QFile::link takes the
    // target text first and the link path second.
    for (const Case &c : cases) {
        write(home.home() + c.target, content(c));
        for (const Hop &hop : c.hops) {
            QDir().mkpath(QFileInfo(home.home() + hop.link).absolutePath());
            ASSERT_TRUE(QFile::link(hop.absolute ? home.home() + hop.text : hop.text, home.home() + hop.link));
        }
        // The Trash should finally hold one entry per case, under the first hop's file name.
        links.append(QFileInfo(c.hops.front().link).fileName());
    }
    ProviderConfig config{"claude", "Claude Code", true, {}};
    config.categoryPaths[ToolCategory::skill] = {"~/.claude/skills"};
    config.categoryPaths[ToolCategory::command] = {"~/.claude/commands"};
    // The real scan, not hand-made tool items, decides how each linked component is listed.
    const QList<ToolItem> tools = ToolScanner::makeDefault()->scan(config).items;
    // An empty status index and no projects given, so each resolved entry holds only its global
    // source.
    const ProjectInstallStatusIndex statusIndex;
    const Project a = project("alpha"), copies = project("copies");

    for (const Case &c : cases) {
        SCOPED_TRACE(c.hops.front().link.toStdString());
        // Each case's entry is resolved from the scanned tools alone.
        const auto entry = operations.resolveLibraryItem(c.key, tools, {}, statusIndex);
        ASSERT_TRUE(entry);
        // The record is built and copied into "copies" before the move. The move sends the link to
        // the Trash, so a copy made after it would find no source.
        const auto record = globalLibraryItem(*entry, c.key.normalizedName, ProviderTargetPaths());
        ASSERT_TRUE(record);
        // copyGlobalItem returns one result per target project, here exactly one.
        const auto copied = operations.copyGlobalItem(*record, {copies}, false);
        ASSERT_EQ(copied.size(), 1);
        EXPECT_TRUE(copied.front().success);
        EXPECT_EQ(operations.moveToProjects(*entry, {a}).type, ToastType::success);
        // Both the moved and the copied project are checked the same way: real content under the
        // link's name, not a link.
        for (const Project &p : {a, copies}) {
            // The component's own path in the project: the link's name, with what it led to.
            EXPECT_FALSE(QFileInfo(p.rootPath + c.hops.front().link).isSymLink()) << "the project gets the content";
            EXPECT_EQ(test::readFile(p.rootPath + c.copied), content(c));
        }
        // isSymLink is false both for a plain file and for nothing at all. The next line shows the
        // target itself survived.
        EXPECT_FALSE(QFileInfo(home.home() + c.hops.front().link).isSymLink()) << "the link is gone";
        EXPECT_EQ(test::readFile(home.home() + c.target), content(c)) << "what it led to stays";
    }
    // Relative links lead nowhere from the Trash: listed with the system entries.
    links.sort();
    // QDir::System brings in the dangling links, and sorting by name matches the sorted list of
    // expected link names.
    EXPECT_EQ(QDir(home.dataHome() + "/Trash/files")
                  .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              links);
    // The Trash holds the links themselves, not copies of what they led to.
    for (const QString &name : links) {
        EXPECT_TRUE(QFileInfo(home.dataHome() + "/Trash/files/" + name).isSymLink()) << name.toStdString();
    }
}

// A move whose copy would lead nowhere from the project, or only through the folder the move sends to the Trash,
// moves nothing: the global skill stays whole, nothing is left in the project, and the toast names the link.
TEST_F(LauncherLibraryMoveTest, ASkillWhoseCopyWouldLeadNowhereIsNotMovedAndTheToastSaysWhy)
{
    struct Link {
        QString path; // inside the skill folder
        QString text; // as stored; "~" stands for the home folder
    };
    // reason is the part of the toast that explains which link fails and why, as the operations
    // word it.
    struct Case {
        QString name;
        QList<Link> links;
        QString target; // the file SKILL.md reads, from the home folder
        QString reason;
    };
    // The trailing slash lets case names and link paths be appended directly.
    const QString skills = home.home() + "/.claude/skills/";
    // own-absolute points into the very folder the move trashes. inner-chain and linked-docs each
    // have a link inside the skill whose relative text climbs out of it: from
    // home/.claude/skills/inner-chain, ../../../dotfiles/outer.md resolves to
    // home/dotfiles/outer.md, outside the folder a copy takes. missing-then-up resolves at home
    // through home/build. From the project's copy the same text meets alpha/build, which does not
    // exist.
    const Case cases[] = {
        {"own-absolute",
         {{"SKILL.md", "~/.claude/skills/own-absolute/real.md"}},
         "/.claude/skills/own-absolute/real.md",
         "The link SKILL.md leads into " + skills + "own-absolute, which the move sends to the Trash"},
        {"inner-chain",
         {{"SKILL.md", "inner.md"}, {"inner.md", "../../../dotfiles/outer.md"}},
         "/dotfiles/outer.md",
         "The link inner.md leads to " + home.home() + "/dotfiles/outer.md, which a copy would not reach"},
        {"linked-docs",
         {{"SKILL.md", "docs/real.md"}, {"docs", "../../../dotfiles/docs"}},
         "/dotfiles/docs/real.md",
         "The link docs leads to " + home.home() + "/dotfiles/docs, which a copy would not reach"},
        // The home has build/, the project has not: the walk stops there, though the project has dotfiles/up.md.
        {"missing-then-up",
         {{"SKILL.md", "../../../build/../dotfiles/up.md"}},
         "/dotfiles/up.md",
         "The link SKILL.md leads to " + home.home() + "/dotfiles/up.md, which a copy would not reach"},
    };
    // Without home/build the missing-then-up link would lead nowhere at home either.
    QDir().mkpath(home.home() + "/build");
    for (const Case &c : cases) {
        write(home.home() + c.target, "---\nname: " + c.name.toUtf8() + "\n---\nBody.\n");
        for (const Link &link : c.links) {
            QDir().mkpath(skills + c.name);
            // "~" in the stored text is replaced by the real home path before the link is made, so
            // the absolute link holds the full path.
            ASSERT_TRUE(QFile::link(QString(link.text).replace('~', home.home()), skills + c.name + '/' + link.path));
        }
    }
    const QList<ToolItem> tools = scanGlobalSkills();
    const Project a = project("alpha");
    // The decoy is what the missing-then-up text would reach from the project if the walk skipped
    // the missing build folder.
    write(a.rootPath + "/dotfiles/up.md", "decoy");

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const LibraryManagementMatchKey key{"claude", ToolCategory::skill, c.name};
        const auto entry = operations.resolveLibraryItem(key, tools, {}, ProjectInstallStatusIndex());
        ASSERT_TRUE(entry);
        // The full toast: the component, the failed project and, in parentheses, the reason
        // followed by ": a copy would lead nowhere".
        EXPECT_EQ(operations.moveToProjects(*entry, {a}),
                  (LibraryOperationReport{ToastType::error,
                                          "Failed to move " + c.name + " to any project: alpha (" + c.reason +
                                              ": a copy would lead nowhere)",
                                          true}));
        // Hidden and System are included so that a staging folder or a dangling link left behind
        // would also make the list non-empty.
        EXPECT_TRUE(QDir(a.rootPath + "/.claude/skills")
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                        .isEmpty())
            << "no copy, no staging";
        for (const Link &link : c.links) {
            // readLinkTarget yields the stored bytes of a link. value_or gives a readable mismatch
            // if the path is no longer a link at all.
            EXPECT_EQ(readLinkTarget(skills + c.name + '/' + link.path).value_or("not a link"),
                      QString(link.text).replace('~', home.home()).toUtf8())
                << "the global skill stays whole";
        }
        // SKILL.md still reads through its links to the original content.
        EXPECT_EQ(test::readFile(skills + c.name + "/SKILL.md"), "---\nname: " + c.name.toUtf8() + "\n---\nBody.\n");
    }
    EXPECT_TRUE(trashed().isEmpty());
}

// The launcher's move copies what the listed path holds when it runs: a link pointed elsewhere since the scan gives
// its new target, a link replaced by a real folder gives that folder, and that very path goes to the Trash.
TEST_F(LauncherLibraryMoveTest, AMoveCopiesWhatTheListedPathHoldsWhenItRuns)
{
    const QString skills = home.home() + "/.claude/skills/";
    // Each name gets two versions of its folder, each SKILL.md holding its version name, and a
    // provider-folder link to v1.
    for (const QString name : {"re-pointed", "replaced"}) {
        for (const QString version : {"v1", "v2"}) {
            write(home.home() + "/dotfiles/" + version + '/' + name + "/SKILL.md", version.toUtf8());
        }
        QDir().mkpath(skills);
        ASSERT_TRUE(QFile::link(home.home() + "/dotfiles/v1/" + name, skills + name));
    }
    // The scan sees both components as links to v1.
    const QList<ToolItem> tools = scanGlobalSkills();
    const Project a = project("alpha");

    // Between the listing and the move.
    ASSERT_TRUE(QFile::remove(skills + "re-pointed"));
    ASSERT_TRUE(QFile::link(home.home() + "/dotfiles/v2/re-pointed", skills + "re-pointed"));
    ASSERT_TRUE(QFile::remove(skills + "replaced"));
    write(skills + "replaced/SKILL.md", "mine");

    // The expected content is what the path holds now: v2 through the new link, "mine" from the
    // real folder.
    for (const auto &[name, expected] : {std::pair<QString, QByteArray>("re-pointed", "v2"), {"replaced", "mine"}}) {
        SCOPED_TRACE(name.toStdString());
        const auto entry = operations.resolveLibraryItem({"claude", ToolCategory::skill, name}, tools, {},
                                                         ProjectInstallStatusIndex());
        ASSERT_TRUE(entry);
        EXPECT_EQ(operations.moveToProjects(*entry, {a}).type, ToastType::success);
        EXPECT_EQ(test::readFile(a.rootPath + "/.claude/skills/" + name + "/SKILL.md"), expected);
        // QFileInfo::exists follows links, so isSymLink is also checked to rule out a dangling
        // link left at the path.
        EXPECT_FALSE(QFileInfo::exists(skills + name) || QFileInfo(skills + name).isSymLink());
        // Neither version folder under dotfiles was touched. Only what sat at the listed path went
        // to the Trash.
        for (const QString version : {"v1", "v2"}) {
            EXPECT_EQ(test::readFile(home.home() + "/dotfiles/" + version + '/' + name + "/SKILL.md"),
                      version.toUtf8());
        }
    }
    // Both entries are listed without QDir::System because the re-pointed link's target, v2, still
    // exists.
    EXPECT_EQ(trashed(), (QStringList{"re-pointed", "replaced"}));
    EXPECT_EQ(test::readFile(home.dataHome() + "/Trash/files/replaced/SKILL.md"), "mine");
}

// A listed link pointed at a file since the scan gives no skill to move: the toast says why, in the person's words.
TEST_F(LauncherLibraryMoveTest, ALinkPointedAtAFileSinceTheScanIsRefusedWithItsReason)
{
    const QString skills = home.home() + "/.claude/skills/";
    write(home.home() + "/dotfiles/review/SKILL.md", "---\nname: review\n---\n");
    write(home.home() + "/dotfiles/notes.md", "notes");
    QDir().mkpath(skills);
    // At scan time the link leads to a skill folder, so the scan lists a skill.
    ASSERT_TRUE(QFile::link(home.home() + "/dotfiles/review", skills + "review"));
    const QList<ToolItem> tools = scanGlobalSkills();
    const Project a = project("alpha");
    ASSERT_TRUE(QFile::remove(skills + "review"));
    // After the scan the same link leads to a plain file, where a skill must be a folder.
    ASSERT_TRUE(QFile::link(home.home() + "/dotfiles/notes.md", skills + "review"));

    const auto entry = operations.resolveLibraryItem({"claude", ToolCategory::skill, "review"}, tools, {},
                                                     ProjectInstallStatusIndex());
    ASSERT_TRUE(entry);
    // The reason in parentheses is the shape error itself, with no ": a copy would lead nowhere"
    // part.
    EXPECT_EQ(operations.moveToProjects(*entry, {a}),
              (LibraryOperationReport{
                  ToastType::error, "Failed to move review to any project: alpha (Expected a folder but found a file)",
                  true}));
    // The refused move leaves the link in place and sends nothing to the Trash.
    EXPECT_TRUE(QFileInfo(skills + "review").isSymLink());
    EXPECT_TRUE(trashed().isEmpty());
}

// Copies between projects, and the operations on one library record.
class LauncherLibraryCopyTest : public LauncherLibraryMoveTest {
protected:
    // alpha is created for every copy test and holds its own review skill, different from the
    // intake one.
    LauncherLibraryCopyTest()
    {
        alpha = project("alpha");
        held = alpha.rootPath + "/.claude/skills/review";
        write(held + "/SKILL.md", "alpha's review");
    }

    // The same entry shape as item(), with its single source turned into alpha's project copy.
    LibraryManagementItem projectItem() const
    {
        LibraryManagementItem entry = item(held);
        entry.sources[0].kind = LibraryManagementSourceKind::project;
        entry.sources[0].projectDisplayName = "alpha";
        return entry;
    }

    // displayName "Review" differs from sourceName "review", so the toasts below show which of the
    // two they use.
    GlobalLibraryItem record(const QString &path, const QString &provider = "claude") const
    {
        GlobalLibraryItem r;
        r.id = QUuid::createUuid();
        r.providerId = provider;
        r.category = ToolCategory::skill;
        r.displayName = "Review";
        r.sourcePath = path;
        r.sourceName = "review";
        return r;
    }

    // The file path where a project holds the review skill.
    static QString skillIn(const Project &p) { return p.rootPath + "/.claude/skills/review/SKILL.md"; }

    Project alpha;
    QString held;
};

TEST_F(LauncherLibraryCopyTest, CopiesAProjectsComponentIntoOtherProjectsWithoutOverwriting)
{
    // The missing project is skipped, and the count covers beta and gamma only.
    const Project beta = project("beta"), gamma = project("gamma"), gone = project("gone", false);
    EXPECT_EQ(operations.copyToProjects(projectItem(), {beta, gone, gamma}),
              (LibraryOperationReport{ToastType::success, "Copied claude Skill review to 2 projects", true}));
    EXPECT_EQ(test::readFile(skillIn(beta)), "alpha's review");
    EXPECT_EQ(test::readFile(skillIn(gamma)), "alpha's review");
    EXPECT_TRUE(QFile::exists(held + "/SKILL.md")) << "a copy keeps its source";

    // beta now holds its own version, which no later copy may overwrite.
    write(skillIn(beta), "beta's own");
    const Project delta = project("delta");
    struct Case {
        QList<Project> targets;
        LibraryOperationReport expected;
    };
    // Copies that copy nothing are warnings, not errors. The wording differs: with a failed
    // project it is "Copied to N projects, failed: …", and with no valid target it is the plain
    // count of 0.
    const Case cases[] = {
        {{beta}, {ToastType::warning, "Copied to 0 projects, failed: beta", true}},
        {{beta, delta}, {ToastType::warning, "Copied to 1 projects, failed: beta", true}},
        // Nothing was copied anywhere: said, but not as a success.
        {{}, {ToastType::warning, "Copied claude Skill review to 0 projects", true}},
        {{gone}, {ToastType::warning, "Copied claude Skill review to 0 projects", true}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(operations.copyToProjects(projectItem(), c.targets), c.expected) << c.expected.message.toStdString();
    }
    EXPECT_EQ(test::readFile(skillIn(beta)), "beta's own") << "nothing is overwritten";
    EXPECT_TRUE(trashed().isEmpty());

    // item(source) has only a global source, so copyToProjects, which needs a project source,
    // refuses it.
    EXPECT_EQ(operations.copyToProjects(item(source), {delta}),
              (LibraryOperationReport{ToastType::error, "No project source found for review", false}));
}

TEST_F(LauncherLibraryCopyTest, AChosenSourceIsMovedOrCopiedByItsAction)
{
    const Project beta = project("beta"), gamma = project("gamma");
    // A project source with the copy action copies and leaves alpha's folder in place.
    LibraryManagementSource projectSource = projectItem().sources[0];
    EXPECT_EQ(operations.moveOrCopyWithSource(projectSource, LibrarySourceAction::copyToProject, {beta}).message,
              "Copied claude Skill review to beta");
    EXPECT_TRUE(QFile::exists(held + "/SKILL.md"));

    // A global source with the move action copies into gamma and trashes the intake folder.
    const LibraryManagementSource global = item(source).sources[0];
    EXPECT_EQ(operations.moveOrCopyWithSource(global, LibrarySourceAction::moveToProject, {gamma}).message,
              "Moved claude Skill review to gamma");
    EXPECT_TRUE(QFile::exists(skillIn(gamma)));
    EXPECT_FALSE(QFile::exists(source));

    // A move asked for a project's copy finds no global source and touches nothing.
    EXPECT_EQ(operations.moveOrCopyWithSource(projectSource, LibrarySourceAction::moveToProject, {gamma}).message,
              "No global source found for review");
    EXPECT_TRUE(QFile::exists(held + "/SKILL.md"));
}

TEST_F(LauncherLibraryCopyTest, CopiesARecordIntoEachChosenProjectOneResultEach)
{
    const QString global = home.home() + "/lib/global/skills/review";
    write(global + "/SKILL.md", "global review");
    const Project beta = project("beta"), gone = project("gone", false), delta = project("delta");
    write(skillIn(beta), "beta's own");

    // Three targets give three results in the order given: delta copied, the missing project
    // failed, and beta refused with destinationExists.
    const auto results = operations.copyGlobalItem(record(global), {delta, gone, beta}, false);
    ASSERT_EQ(results.size(), 3);
    EXPECT_TRUE(results[0].success && !results[0].skipped);
    EXPECT_EQ(results[0].projectName, "delta");
    EXPECT_EQ(test::readFile(skillIn(delta)), "global review");
    EXPECT_FALSE(results[1].success) << "a vanished project";
    EXPECT_FALSE(QDir(gone.rootPath).exists()) << "its folder is not made again";
    EXPECT_FALSE(results[2].success);
    EXPECT_EQ(results[2].error, ComponentOperationError::of(ComponentOperationError::Kind::destinationExists));
    EXPECT_EQ(test::readFile(skillIn(beta)), "beta's own");

    // With overwrite the old copy goes to the Trash and the record's takes its place.
    const auto replaced = operations.copyGlobalItem(record(global), {beta}, true);
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_TRUE(replaced[0].success);
    EXPECT_EQ(test::readFile(skillIn(beta)), "global review");
    EXPECT_EQ(trashed().size(), 1);

    // The very file the project holds counts as copied.
    const auto same = operations.copyGlobalItem(record(skillIn(beta).section('/', 0, -2)), {beta}, false);
    ASSERT_EQ(same.size(), 1);
    EXPECT_TRUE(same[0].success && same[0].skipped);

    // An unknown provider still gives one result per project, reported as copyFailed for alpha.
    const auto unsupported = operations.copyGlobalItem(record(global, "nosuch"), {alpha}, false);
    ASSERT_EQ(unsupported.size(), 1);
    EXPECT_FALSE(unsupported[0].success);
    EXPECT_EQ(unsupported[0].error->kind, ComponentOperationError::Kind::copyFailed);
    EXPECT_EQ(unsupported[0].projectName, "alpha");
}

TEST_F(LauncherLibraryCopyTest, ASingleCopyIsToldByItsVerbInTwoSecondsOrAsAFailure)
{
    const auto ok = ComponentOperationResult::makeSuccess("/s", "/d", ToolCategory::skill, "alpha");
    // The two records differ only in the folder after /x/. A path through global reads "Added",
    // one through intake reads "Copied". The fourth field, 2.0 for success, is the two seconds the
    // test name speaks of.
    EXPECT_EQ(LauncherLibraryOperations::singleCopyReport(record("/x/global/skills/review"), ok),
              (LibraryOperationReport{ToastType::success, "Added Skill Review to alpha", true, 2.0}));
    EXPECT_EQ(LauncherLibraryOperations::singleCopyReport(record("/x/intake/skills/review"), ok).message,
              "Copied Skill Review to alpha");
    const auto skipped = ComponentOperationResult::makeSkipped("/s", ToolCategory::skill, "alpha");
    // A skipped copy is reported as a success as well.
    EXPECT_EQ(LauncherLibraryOperations::singleCopyReport(record("/x/y"), skipped).type, ToastType::success);
    const auto failed = ComponentOperationResult::makeFailure(
        "/s", std::nullopt, ComponentOperationError::of(ComponentOperationError::Kind::sourceNotFound),
        ToolCategory::skill, "alpha");
    // A failure names the record's display name and the project, with the fourth field 4.0.
    EXPECT_EQ(LauncherLibraryOperations::singleCopyReport(record("/x/y"), failed),
              (LibraryOperationReport{ToastType::error, "Failed to copy Review to alpha", false, 4.0}));
}

TEST_F(LauncherLibraryCopyTest, RemovingARecordFromAProjectTrashesItsCopy)
{
    // The record's path is the intake folder, yet the copy removed is alpha's, found by the
    // provider's skill path and the record's name.
    EXPECT_EQ(operations.removeFromProject(record(source), alpha),
              (LibraryOperationReport{ToastType::success, "Removed Review from alpha", true}));
    EXPECT_FALSE(QFile::exists(held));
    EXPECT_EQ(trashed(), QStringList{"review"});
    // Removing again finds nothing and reports info, not an error.
    EXPECT_EQ(operations.removeFromProject(record(source), alpha),
              (LibraryOperationReport{ToastType::info, "Review was already removed", true}));
    EXPECT_EQ(operations.removeFromProject(record(source, "nosuch"), alpha),
              (LibraryOperationReport{ToastType::error, "Unsupported provider: nosuch", false}));

    // A file where the category keeps folders is not removed.
    write(held, "a stray file");
    // A plain file where the category keeps folders is reported as a shape error and left on disk.
    const LibraryOperationReport shape = operations.removeFromProject(record(source), alpha);
    EXPECT_EQ(shape.type, ToastType::error);
    EXPECT_EQ(shape.message, "Failed to remove Review: Expected a folder but found a file");
    EXPECT_TRUE(QFile::exists(held));
}

TEST_F(LauncherLibraryCopyTest, ResolvesAnEntryFromTheGlobalToolsAndTheProjectsTheIndexLists)
{
    const Project beta = project("beta"), gone = project("gone", false);
    write(skillIn(beta), "beta's review");
    // alpha is indexed from a real scan of its folder. beta is indexed with no components although
    // its disk now holds the skill.
    ProjectInstallStatusIndex index;
    MultiProviderProjectScanner scanner;
    index.indexComponents(alpha.id, scanner.scanProject(alpha.rootPath));
    // beta holds the skill on disk but the index has not seen it yet.
    index.indexComponents(beta.id, {});
    // The tool's name differs in case from the key's normalized name yet matches. The agent with
    // the same name is excluded by its category.
    const ToolItem global{QUuid::createUuid(), "Review", ToolCategory::skill, source + "/SKILL.md", "claude", {}, {}};
    const ToolItem other{QUuid::createUuid(), "review", ToolCategory::agent, source + "/x.md", "claude", {}, {}};
    const LibraryManagementMatchKey key{"claude", ToolCategory::skill, "review"};

    // The global source comes first, then alpha's. beta is left out because the index lists
    // nothing for it, and the missing project is left out too.
    const auto entry = operations.resolveLibraryItem(key, {global, other}, {alpha, beta, gone}, index);
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->sources.size(), 2);
    EXPECT_EQ(entry->sources[0].kind, LibraryManagementSourceKind::globalIntake);
    EXPECT_EQ(entry->sources[1].projectDisplayName, "alpha");
    EXPECT_EQ(entry->computedState(), LibraryManagementItemState::combined);

    // Without the global tool only alpha's project source remains.
    const auto projectsOnly = operations.resolveLibraryItem(key, {}, {alpha, beta}, index);
    ASSERT_TRUE(projectsOnly);
    EXPECT_EQ(projectsOnly->computedState(), LibraryManagementItemState::sharedProject);
    // An empty provider in the key matches no tool or project here.
    EXPECT_FALSE(operations.resolveLibraryItem({"", ToolCategory::skill, "review"}, {global}, {alpha}, index))
        << "an empty provider matches only an empty provider";
    // beta alone is unknown to the index, so no entry can be resolved.
    EXPECT_FALSE(operations.resolveLibraryItem(key, {}, {beta}, index));
}

} // namespace
