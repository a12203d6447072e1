/*
 * Tests LibraryMoveOperationService::executeMove. It copies a global source into the project's
 * provider folder, and only then sends the source to the Trash. It reports a result that names the
 * phase that failed, the source and destination paths, and the error. The fixture gives each test
 * a temp home, a recording trash and a valid project at home/app. Several tests build sources the
 * way the app lists them, by running the real ToolScanner and LibraryManagementIndex. They check
 * the move against ComponentOperationService's copy of the same source, through links, chains of
 * links, skills whose entry file is a link, and paths changed after the scan.
 */
#include "projects/library_move_operation_service.h"

#include "component_test_support.h"

#include "base/path_utils.h"
#include "projects/component_operation_service.h"
#include "projects/library_management_index.h"
#include "projects/library_text.h"
#include "search/tool_scanner.h"

#include "support/log_capture.h"

#include <QtCore/QDir>

#include <vector>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

using MoveKind = LibraryMoveError::Kind;

// path() resolves under the temp home.
class LibraryMoveOperationServiceTest : public test::TempHomeTest {
protected:
    QString path(const char *relative) const { return m_home.path(QString::fromUtf8(relative)); }

    // Every key built here has the name "x", yet destinations take their names from the source
    // path, such as deploy.md. The kind defaults to global intake.
    static LibraryManagementSource source(const QString &sourcePath, ToolCategory category,
                                          const char *provider = "claude",
                                          LibraryManagementSourceKind kind = LibraryManagementSourceKind::globalIntake)
    {
        LibraryManagementSource s;
        s.id = QUuid::createUuid();
        s.sourcePath = sourcePath;
        s.matchKey = {QString::fromUtf8(provider), category, QStringLiteral("x")};
        s.kind = kind;
        return s;
    }
    // A new service is made for each call, but all of them share m_trash and move into m_project.
    LibraryMoveResult move(const LibraryManagementSource &globalSource)
    {
        return LibraryMoveOperationService(m_trash).executeMove({globalSource, m_project});
    }

    test::RecordingTrash m_trash;
    // The project folder is home/app, and its status is valid, as a later test asserts.
    Project m_project = test::makeProject(m_home.path(QStringLiteral("app")), QStringLiteral("App"));
};

} // namespace

TEST_F(LibraryMoveOperationServiceTest, MovesASkillIntoTheProjectAndItsSourceToTheTrash)
{
    ASSERT_TRUE(test::copyOwnComponent("skills/release-notes", path("global/skills/release-notes")));
    // With the entry file lower-cased to skill.md, the source path names that file, yet the whole
    // release-notes folder must move.
    ASSERT_TRUE(
        QFile::rename(path("global/skills/release-notes/SKILL.md"), path("global/skills/release-notes/skill.md")));

    const auto result = move(source(path("global/skills/release-notes/skill.md"), ToolCategory::skill));

    // The success result reports the folder, not the file the source named, as the source path.
    EXPECT_EQ(result, LibraryMoveResult::makeSuccess(path("global/skills/release-notes"),
                                                     path("app/.claude/skills/release-notes")));
    EXPECT_FALSE(QFileInfo::exists(path("global/skills/release-notes")));
    EXPECT_EQ(test::readFile(path("app/.claude/skills/release-notes/SKILL.md")),
              test::readFile(test::ownComponent(QStringLiteral("skills/release-notes/SKILL.md"))));
    EXPECT_TRUE(QFileInfo::exists(path("app/.claude/skills/release-notes/examples/sample.md")));
    // The trashed copy keeps the lower-case file name, so the folder went to the Trash as it was.
    EXPECT_TRUE(QFileInfo::exists(test::trashedPath(m_home, QStringLiteral("release-notes/skill.md"))));
    EXPECT_EQ(m_trash.trashed, QStringList{path("global/skills/release-notes")});
}

TEST_F(LibraryMoveOperationServiceTest, RefusesBeforeTouchingAnything)
{
    ASSERT_TRUE(test::writeFile(path("global/agents/review.md"), "x"));
    // A copy of the project marked missing, for the projectNotValid case. The fixture's project
    // stays valid.
    Project missing = m_project;
    missing.status = ProjectStatus::missing;

    // A source of project kind is refused in the copy phase with no detail, even though the file
    // exists.
    const auto projectSource =
        source(path("global/agents/review.md"), ToolCategory::agent, "claude", LibraryManagementSourceKind::project);
    EXPECT_EQ(move(projectSource),
              LibraryMoveResult::makeFailure(path("global/agents/review.md"), LibraryMovePhase::copy,
                                             {MoveKind::sourcePathOutsideGlobalIntake, {}}));
    EXPECT_EQ(LibraryMoveOperationService(m_trash).executeMove(
                  {source(path("global/agents/review.md"), ToolCategory::agent), missing}),
              LibraryMoveResult::makeFailure(path("global/agents/review.md"), LibraryMovePhase::copy,
                                             {MoveKind::projectNotValid, {}}));
    // An unknown provider fails as copyFailed with a detail. toString gives "kind(detail)", while
    // describe gives the detail alone.
    const auto hermes = move(source(path("global/agents/review.md"), ToolCategory::agent, "hermes"));
    EXPECT_EQ(hermes.error, (LibraryMoveError{MoveKind::copyFailed, QStringLiteral("Unsupported provider: hermes")}));
    EXPECT_EQ(toString(*hermes.error), QStringLiteral("copyFailed(Unsupported provider: hermes)"));
    EXPECT_EQ(describe(*hermes.error), QStringLiteral("Unsupported provider: hermes")) << "what a person is told";
    {
        // The capture is scoped to this one move, so the log check sees only its "Copy phase
        // failed" line.
        test::LogCapture log;
        EXPECT_EQ(move(source(path("global/agents/gone.md"), ToolCategory::agent)).error,
                  (LibraryMoveError{MoveKind::sourceNotFound, {}}));
        EXPECT_TRUE(log.contains(QStringLiteral("Copy phase failed: sourceNotFound"))) << log.joined().toStdString();
    }

    // After every refusal the source still exists, the project folder holds nothing, and the trash
    // recorded nothing.
    EXPECT_TRUE(QFileInfo::exists(path("global/agents/review.md")));
    EXPECT_TRUE(test::namesIn(path("app")).isEmpty());
    EXPECT_TRUE(m_trash.trashed.isEmpty());
}

TEST_F(LibraryMoveOperationServiceTest, AProjectFolderDeletedSinceItsStatusWasReadIsNotMadeAgain)
{
    ASSERT_TRUE(test::writeFile(path("global/skills/review/SKILL.md"), "review"));
    ASSERT_EQ(m_project.status, ProjectStatus::valid);
    // The status was read as valid before the folder was deleted, so the move has to look at the
    // disk again rather than trust the status.
    ASSERT_TRUE(QDir(path("app")).removeRecursively());

    const auto result = move(source(path("global/skills/review"), ToolCategory::skill));

    EXPECT_EQ(result, LibraryMoveResult::makeFailure(
                          path("global/skills/review"), LibraryMovePhase::copy,
                          {MoveKind::projectNotValid, QStringLiteral("The project folder no longer exists")}));
    EXPECT_EQ(toString(*result.error), QStringLiteral("projectNotValid(The project folder no longer exists)"));
    EXPECT_EQ(describe(*result.error), QStringLiteral("The project folder no longer exists"));
    // The move doesn't recreate the deleted project folder.
    EXPECT_FALSE(QFileInfo::exists(path("app")));
    EXPECT_EQ(test::readFile(path("global/skills/review/SKILL.md")), "review");
    EXPECT_TRUE(m_trash.trashed.isEmpty());
}

TEST_F(LibraryMoveOperationServiceTest, ATrashThatRefusesTheSourceGivesAPartialMove)
{
    ASSERT_TRUE(test::writeFile(path("global/commands/deploy.md"), "deploy"));
    // The trash refuses only the source. The copy has already succeeded, so the result is partial,
    // fails in the delete phase, and leaves both copies on disk.
    m_trash.refuse = {path("global/commands/deploy.md")};

    const auto result = move(source(path("global/commands/deploy.md"), ToolCategory::command));

    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.partial);
    EXPECT_EQ(result.phaseFailed, LibraryMovePhase::delete_);
    EXPECT_EQ(result.sourcePath, path("global/commands/deploy.md"));
    EXPECT_EQ(result.destinationPath, path("app/.claude/commands/deploy.md"));
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->kind, MoveKind::deleteFailed);
    EXPECT_EQ(test::readFile(path("global/commands/deploy.md")), "deploy");
    EXPECT_EQ(test::readFile(path("app/.claude/commands/deploy.md")), "deploy");
}

TEST_F(LibraryMoveOperationServiceTest, AnExistingDestinationGoesToTheTrashButNeverTheSourceThroughALink)
{
    ASSERT_TRUE(test::writeFile(path("global/agents/review.md"), "new"));
    ASSERT_TRUE(test::writeFile(path("app/.claude/agents/review.md"), "old"));
    EXPECT_TRUE(move(source(path("global/agents/review.md"), ToolCategory::agent)).success);
    EXPECT_EQ(test::readFile(path("app/.claude/agents/review.md")), "new");
    // The existing destination goes to the Trash first, then the source, so the list holds them in
    // that order.
    EXPECT_EQ(m_trash.trashed, (QStringList{path("app/.claude/agents/review.md"), path("global/agents/review.md")}));

    // The project's entry is a link to the global source: the move must not trash what it would copy.
    ASSERT_TRUE(test::writeFile(path("global/skills/lint/SKILL.md"), "lint"));
    // The project entry is a link back to the global source, so trashing it as "in the way" would
    // trash the source. The move is refused in the copy phase, and the trash count stays at the
    // two from the first move.
    ASSERT_TRUE(test::makeLink(path("global/skills/lint"), path("app/.claude/skills/lint")));
    const auto linked = move(source(path("global/skills/lint"), ToolCategory::skill));
    EXPECT_EQ(linked.phaseFailed, LibraryMovePhase::copy);
    EXPECT_EQ(test::readFile(path("global/skills/lint/SKILL.md")), "lint");
    EXPECT_TRUE(QFileInfo(path("app/.claude/skills/lint")).isSymLink());
    EXPECT_EQ(m_trash.trashed.size(), 2);
}

TEST_F(LibraryMoveOperationServiceTest, ALinkedComponentMovesAsTheLink)
{
    ASSERT_TRUE(test::writeFile(path("dotfiles/skills/lint/SKILL.md"), "lint"));
    // The global entry is itself a link into dotfiles. The project gets a link, the link is what
    // goes to the Trash, and dotfiles keep their file.
    ASSERT_TRUE(test::makeLink(path("dotfiles/skills/lint"), path("global/skills/lint")));

    EXPECT_TRUE(move(source(path("global/skills/lint"), ToolCategory::skill)).success);

    EXPECT_TRUE(QFileInfo(path("app/.claude/skills/lint")).isSymLink());
    EXPECT_EQ(test::readFile(path("app/.claude/skills/lint/SKILL.md")), "lint");
    EXPECT_TRUE(QFileInfo(test::trashedPath(m_home, QStringLiteral("lint"))).isSymLink());
    EXPECT_EQ(test::readFile(path("dotfiles/skills/lint/SKILL.md")), "lint");
}

// Components the real scan finds as links in the provider folders, through one link or a chain of them: a copy and a
// move each give the project the content, the move sends the link as listed to the Trash, and what it leads to stays.
TEST_F(LibraryMoveOperationServiceTest, AScannedLinkedComponentMovesAsTheLinkAndItsTargetStays)
{
    // link is made at home/link. text is the stored target: prefixed with the home folder when
    // absolute, written as given otherwise.
    struct Hop {
        const char *link; // relative to the home folder
        const char *text; // as stored: from the home folder when absolute, else as written
        bool absolute;
    };
    struct Case {
        ToolCategory category;
        const char *name;
        std::vector<Hop> hops;  // the first one is the link in the provider folder
        const char *copiedFile; // in the project, relative to its root
        const char *targetFile; // the file the content lives in, relative to the home folder
    };
    // Relative text resolves from the link's folder. ".claude/skills" plus
    // "../../links/relative-chain" gives home/links/relative-chain. Then "links" plus
    // "../dotfiles/skills/relative-chain" gives home/dotfiles/skills/relative-chain. The rule case
    // links one configured file directly.
    const Case cases[] = {
        {ToolCategory::skill,
         "linked-skill",
         {{".claude/skills/linked-skill", "dotfiles/skills/linked-skill", true}},
         ".claude/skills/linked-skill/SKILL.md",
         "dotfiles/skills/linked-skill/SKILL.md"},
        {ToolCategory::skill,
         "chain",
         {{".claude/skills/chain", "links/chain", true}, {"links/chain", "dotfiles/skills/chain", true}},
         ".claude/skills/chain/SKILL.md",
         "dotfiles/skills/chain/SKILL.md"},
        {ToolCategory::skill,
         "relative-chain",
         {{".claude/skills/relative-chain", "../../links/relative-chain", false},
          {"links/relative-chain", "../dotfiles/skills/relative-chain", false}},
         ".claude/skills/relative-chain/SKILL.md",
         "dotfiles/skills/relative-chain/SKILL.md"},
        {ToolCategory::command,
         "x",
         {{".claude/commands/x.md", "../../dotfiles/commands/x.md", false}},
         ".claude/commands/x.md",
         "dotfiles/commands/x.md"},
        {ToolCategory::command,
         "chained",
         {{".claude/commands/chained.md", "links/chained.md", true},
          {"links/chained.md", "dotfiles/commands/chained.md", true}},
         ".claude/commands/chained.md",
         "dotfiles/commands/chained.md"},
        {ToolCategory::command,
         "relative-chained",
         {{".claude/commands/relative-chained.md", "../../links/relative-chained.md", false},
          {"links/relative-chained.md", "../dotfiles/commands/relative-chained.md", false}},
         ".claude/commands/relative-chained.md",
         "dotfiles/commands/relative-chained.md"},
        {ToolCategory::rule,
         "solo",
         {{"configured/solo.md", "dotfiles/solo.md", true}},
         ".claude/rules/solo.md",
         "dotfiles/solo.md"},
    };
    // The skill and command paths are provider folders that get scanned. The rule path names a
    // single file that is itself a link.
    ProviderConfig config{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
    config.categoryPaths[ToolCategory::skill] = {path(".claude/skills")};
    config.categoryPaths[ToolCategory::command] = {path(".claude/commands")};
    config.categoryPaths[ToolCategory::rule] = {path("configured/solo.md")}; // a configured file that is a link
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its target's content, with the case name in its front matter, and then
        // lays its hops link by link.
        ASSERT_TRUE(test::writeFile(path(c.targetFile), "---\nname: " + QByteArray(c.name) + "\n---\nbody\n"));
        for (const Hop &hop : c.hops) {
            ASSERT_TRUE(test::makeLink(hop.absolute ? path(hop.text) : QString::fromUtf8(hop.text), path(hop.link)));
        }
    }
    // The scan runs once over all cases. The index has no projects, so each item holds only global
    // sources.
    const ToolScanOutput scanned = ToolScanner::makeDefault()->scan(config);
    const LibraryManagementIndex index(scanned.items, {});
    const ProviderTargetPaths paths;
    // The copy goes to a second project, "copy", so it can be compared with the move into "app".
    const ComponentOperationService copier(m_trash, *paths.resolver(QStringLiteral("claude")));
    const Project copyTarget = test::makeProject(path("copy"), QStringLiteral("Copy"));

    // The first link on the way from the project's folder to its copy of the file, if any.
    const auto linkOnTheWay = [](const QString &root, const char *relative) {
        QString walked = root;
        for (const QString &name : QString::fromUtf8(relative).split(QLatin1Char('/'))) {
            walked += QLatin1Char('/') + name;
            if (QFileInfo(walked).isSymLink()) {
                return walked;
            }
        }
        return QString();
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray content = "---\nname: " + QByteArray(c.name) + "\n---\nbody\n";
        // The item is looked up under the case's name, normalized the way the index keys it.
        const auto item = index.item({QStringLiteral("claude"), c.category, normalizeLibraryName(c.name)});
        ASSERT_TRUE(item && item->sources.size() == 1);
        // Cleared for each case, so the trash list holds only what this case's move sent.
        m_trash.trashed.clear();

        // The copy runs first, while the global links are still in place.
        const auto copied =
            copier.copyComponent(item->sources.front().effectiveSourceURL(paths), c.category, copyTarget, false);
        ASSERT_TRUE(copied);
        EXPECT_TRUE(copied->success) << (copied->error ? describe(*copied->error).toStdString() : "");
        const auto result = move(item->sources.front());
        EXPECT_TRUE(result.success) << (result.error ? toString(*result.error).toStdString() : "");

        // Both the copy and the move give real content, with no link anywhere on the way to the
        // file.
        for (const QString &project : {path("copy"), path("app")}) {
            EXPECT_EQ(linkOnTheWay(project, c.copiedFile), QString()) << "the project gets the content";
            EXPECT_EQ(test::readFile(project + QLatin1Char('/') + c.copiedFile), content);
        }
        // Only the first hop, the link in the provider folder, goes to the Trash. Later links and
        // the target stay.
        EXPECT_EQ(m_trash.trashed, QStringList{path(c.hops.front().link)});
        EXPECT_FALSE(QFileInfo(path(c.hops.front().link)).isSymLink()) << "the link is gone";
        EXPECT_EQ(test::readFile(path(c.targetFile)), content) << "the link's target stays";
    }
}

// A skill folder whose entry file is a link is a skill folder: it is copied and moved whole with its links copied as
// links, when the copy reads on its own from the project: every link that led somewhere still does, and for the move
// not through the folder it sends to the Trash. Otherwise nothing is copied, nothing goes to the Trash, and the reason
// names the link. "~" stands for the temp home.
TEST_F(LibraryMoveOperationServiceTest, ASkillWhoseEntryFileIsALinkMovesWithTheLinkOrIsRefusedWithTheReason)
{
    struct Link {
        const char *path; // inside the skill folder
        const char *text; // as stored
    };
    // Each refusal string is empty when the operation succeeds, and "~" in it stands for the temp
    // home.
    struct Case {
        const char *name;
        std::vector<Link> links; // SKILL.md's first
        const char *targetFile;  // where SKILL.md's content lives, from the home folder
        const char *copyRefusal; // empty when the copy is made
        const char *moveRefusal; // empty when the skill moves
    };
    // A relative link keeps its text when copied. "../../../dotfiles/outer.md" reaches
    // home/dotfiles/outer.md from .claude/skills/outer-entry, but from
    // copy/.claude/skills/outer-entry it would reach copy/dotfiles/outer.md, which isn't there, so
    // both are refused. A link that was dangling before the copy doesn't block it.
    const Case cases[] = {
        {"absolute-entry", {{"SKILL.md", "~/dotfiles/absolute.md"}}, "dotfiles/absolute.md", "", ""},
        {"inner-entry", {{"SKILL.md", "versions/v2.md"}}, ".claude/skills/inner-entry/versions/v2.md", "", ""},
        {"already-dangling",
         {{"SKILL.md", "versions/v2.md"}, {"notes.md", "../../../nowhere.md"}},
         ".claude/skills/already-dangling/versions/v2.md",
         "",
         ""},
        {"outer-entry",
         {{"SKILL.md", "../../../dotfiles/outer.md"}},
         "dotfiles/outer.md",
         "The link SKILL.md leads to ~/dotfiles/outer.md, which a copy would not reach: a copy would lead nowhere",
         "The link SKILL.md leads to ~/dotfiles/outer.md, which a copy would not reach: a copy would lead nowhere"},
        // Absolute, into its own folder: a copy reads the global skill, which a move sends to the Trash.
        {"own-absolute",
         {{"SKILL.md", "~/.claude/skills/own-absolute/real.md"}},
         ".claude/skills/own-absolute/real.md",
         "",
         "The link SKILL.md leads into ~/.claude/skills/own-absolute, which the move sends to the Trash: a copy "
         "would lead nowhere"},
        {"inner-chain",
         {{"SKILL.md", "inner.md"}, {"inner.md", "../../../dotfiles/chained.md"}},
         "dotfiles/chained.md",
         "The link inner.md leads to ~/dotfiles/chained.md, which a copy would not reach: a copy would lead nowhere",
         "The link inner.md leads to ~/dotfiles/chained.md, which a copy would not reach: a copy would lead nowhere"},
        {"linked-docs",
         {{"SKILL.md", "docs/real.md"}, {"docs", "../../../dotfiles/docs"}},
         "dotfiles/docs/real.md",
         "The link docs leads to ~/dotfiles/docs, which a copy would not reach: a copy would lead nowhere",
         "The link docs leads to ~/dotfiles/docs, which a copy would not reach: a copy would lead nowhere"},
    };
    // Puts the temp home in place of each "~", both when making links and when matching expected
    // link text and reasons.
    const auto home = [this](const char *text) {
        return QString::fromUtf8(text).replace(QLatin1Char('~'), m_home.home());
    };
    ProviderConfig config{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
    config.categoryPaths[ToolCategory::skill] = {path(".claude/skills")};
    for (const Case &c : cases) {
        // Each case's target is written first, then its links inside the skill folder with their
        // text as written.
        ASSERT_TRUE(test::writeFile(path(c.targetFile), "---\ndescription: " + QByteArray(c.name) + "\n---\n"));
        const QString folder = path(".claude/skills/") + c.name;
        for (const Link &link : c.links) {
            ASSERT_TRUE(test::makeLink(home(link.text), folder + '/' + link.path));
        }
    }
    const ToolScanOutput scanned = ToolScanner::makeDefault()->scan(config);
    const LibraryManagementIndex index(scanned.items, {});
    const ProviderTargetPaths paths;
    const ComponentOperationService copier(m_trash, *paths.resolver(QStringLiteral("claude")));
    const Project copyTarget = test::makeProject(path("copy"), QStringLiteral("Copy"));

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString listed = path(".claude/skills/") + c.name;
        const QByteArray content = "---\ndescription: " + QByteArray(c.name) + "\n---\n";
        const auto item = index.item({QStringLiteral("claude"), ToolCategory::skill, normalizeLibraryName(c.name)});
        // Even with a linked entry file, the scan lists the skill once, by its folder.
        ASSERT_TRUE(item && item->sources.size() == 1) << "listed by its folder's name";
        EXPECT_EQ(item->sources.front().effectiveSourceURL(paths), listed) << "the component is the folder";
        m_trash.trashed.clear();

        // The copy runs before the move, so it reads the global skill before the move can send it
        // to the Trash.
        const auto copied = copier.copyComponent(item->sources.front().effectiveSourceURL(paths), ToolCategory::skill,
                                                 copyTarget, false);
        const auto moved = move(item->sources.front());

        ASSERT_TRUE(copied);
        // A good copy is a real folder, not a link. Every link in it keeps its stored text, and
        // SKILL.md reads the case's content through it.
        const auto expectCopy = [&](const char *project) {
            const QString folder = path(project) + ".claude/skills/" + c.name;
            EXPECT_TRUE(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink()) << folder.toStdString();
            for (const Link &link : c.links) {
                EXPECT_EQ(readLinkTarget(folder + '/' + link.path).value_or("not a link"), home(link.text).toUtf8())
                    << "the link is copied as it is";
            }
            EXPECT_EQ(test::readFile(folder + "/SKILL.md"), content);
        };
        // Nothing named like the case appears in the skills folder, so a refusal leaves no partial
        // or staged entry.
        const auto expectNoCopy = [&](const char *project) {
            EXPECT_TRUE(test::namesIn(path(project) + ".claude/skills").filter(c.name).isEmpty())
                << "no copy, no staging";
        };
        // A refusal string that is not empty means the copy must fail with exactly that reason.
        if (*c.copyRefusal != 0) {
            EXPECT_EQ(copied->error ? describe(*copied->error) : QStringLiteral("copied"), home(c.copyRefusal));
            expectNoCopy("copy/");
        } else {
            EXPECT_TRUE(copied->success) << (copied->error ? describe(*copied->error).toStdString() : "");
            expectCopy("copy/");
        }
        // A refused move is neither a success nor partial. It sends nothing to the Trash and
        // leaves every link in the source with its text.
        if (*c.moveRefusal != 0) {
            EXPECT_FALSE(moved.success || moved.partial);
            EXPECT_EQ(moved.error ? describe(*moved.error) : QStringLiteral("moved"), home(c.moveRefusal));
            expectNoCopy("app/");
            EXPECT_TRUE(m_trash.trashed.isEmpty());
            for (const Link &link : c.links) {
                EXPECT_EQ(readLinkTarget(listed + '/' + link.path).value_or("not a link"), home(link.text).toUtf8())
                    << "the source stays";
            }
            EXPECT_EQ(test::readFile(listed + "/SKILL.md"), content);
            continue;
        }
        EXPECT_TRUE(moved.success) << (moved.error ? describe(*moved.error).toStdString() : "");
        expectCopy("app/");
        EXPECT_EQ(m_trash.trashed, QStringList{listed});
        // The trashed skill folder keeps SKILL.md as a link, so the move didn't resolve it on the
        // way.
        EXPECT_TRUE(QFileInfo(test::trashedPath(m_home, QString::fromUtf8(c.name)) + "/SKILL.md").isSymLink());
        // When the target lives inside the listed folder, it went to the Trash with that folder,
        // so it is only checked when it lies outside.
        if (!path(c.targetFile).startsWith(listed)) {
            EXPECT_EQ(test::readFile(path(c.targetFile)), content) << "the link's target stays";
        }
    }
}

// A move copies what the listed path holds when it runs, not what the scan saw, and sends that very path to the
// Trash: a link pointed elsewhere since gives its new target, a link replaced by a real folder gives that folder.
TEST_F(LibraryMoveOperationServiceTest, AMoveCopiesWhatTheListedPathHoldsWhenItRuns)
{
    ProviderConfig config{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
    config.categoryPaths[ToolCategory::skill] = {path(".claude/skills")};
    // Each of the two skills has a v1 and a v2 in dotfiles, and each listed entry starts as a link
    // to v1.
    for (const char *name : {"re-pointed", "replaced"}) {
        for (const char *version : {"v1", "v2"}) {
            ASSERT_TRUE(test::writeFile(path("dotfiles/") + version + '/' + name + "/SKILL.md", version));
        }
        ASSERT_TRUE(test::makeLink(path("dotfiles/v1/") + name, path(".claude/skills/") + name));
    }
    // The index is built while both links still point at v1.
    const LibraryManagementIndex index(ToolScanner::makeDefault()->scan(config).items, {});

    // Between the listing and the move.
    ASSERT_TRUE(QFile::remove(path(".claude/skills/re-pointed")));
    // One link now points at v2, and the other is replaced by a real folder holding "mine".
    ASSERT_TRUE(test::makeLink(path("dotfiles/v2/re-pointed"), path(".claude/skills/re-pointed")));
    ASSERT_TRUE(QFile::remove(path(".claude/skills/replaced")));
    ASSERT_TRUE(test::writeFile(path(".claude/skills/replaced/SKILL.md"), "mine"));

    for (const auto &[name, expected] : {std::pair("re-pointed", "v2"), std::pair("replaced", "mine")}) {
        SCOPED_TRACE(name);
        const auto item = index.item({QStringLiteral("claude"), ToolCategory::skill, normalizeLibraryName(name)});
        ASSERT_TRUE(item && item->sources.size() == 1);
        // The scan recorded the path through the link as it was then, under v1.
        EXPECT_EQ(item->sources.front().sourcePath, path("dotfiles/v1/") + name + "/SKILL.md") << "as scanned";
        m_trash.trashed.clear();

        const auto result = move(item->sources.front());

        EXPECT_TRUE(result.success) << (result.error ? toString(*result.error).toStdString() : "");
        EXPECT_EQ(test::readFile(path("app/.claude/skills/") + name + "/SKILL.md"), expected);
        // The listed path, not the scanned v1 path, is what goes to the Trash, and it no longer
        // exists afterwards.
        EXPECT_EQ(m_trash.trashed, QStringList{path(".claude/skills/") + name});
        EXPECT_FALSE(entryExists(path(".claude/skills/") + name));
        // Neither version in dotfiles is touched by the move.
        for (const char *version : {"v1", "v2"}) {
            EXPECT_EQ(test::readFile(path("dotfiles/") + version + '/' + name + "/SKILL.md"), version);
        }
    }
    EXPECT_EQ(test::readFile(test::trashedPath(m_home, QStringLiteral("replaced/SKILL.md"))), "mine");
}

// A listed link pointed at a file since the scan is no skill: the move is refused with why, and nothing is touched.
TEST_F(LibraryMoveOperationServiceTest, ALinkPointedAtAFileSinceTheScanIsRefusedWithItsReason)
{
    ProviderConfig config{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
    config.categoryPaths[ToolCategory::skill] = {path(".claude/skills")};
    // The link points at a skill folder when the scan runs, and is then re-pointed at a plain
    // file.
    ASSERT_TRUE(test::writeFile(path("dotfiles/review/SKILL.md"), "---\nname: review\n---\n"));
    ASSERT_TRUE(test::writeFile(path("dotfiles/notes.md"), "notes"));
    ASSERT_TRUE(test::makeLink(path("dotfiles/review"), path(".claude/skills/review")));
    const LibraryManagementIndex index(ToolScanner::makeDefault()->scan(config).items, {});
    ASSERT_TRUE(QFile::remove(path(".claude/skills/review")));
    ASSERT_TRUE(test::makeLink(path("dotfiles/notes.md"), path(".claude/skills/review")));
    const auto item = index.item({QStringLiteral("claude"), ToolCategory::skill, QStringLiteral("review")});
    ASSERT_TRUE(item && item->sources.size() == 1);

    const auto result = move(item->sources.front());
    ASSERT_TRUE(result.error);
    // The refusal comes in the copy phase. No file is copied under the target's name, and nothing
    // goes to the Trash.
    EXPECT_EQ(describe(*result.error), "Expected a folder but found a file");
    EXPECT_EQ(result.phaseFailed, LibraryMovePhase::copy);
    EXPECT_FALSE(entryExists(path("app/.claude/skills/notes.md")));
    EXPECT_TRUE(m_trash.trashed.isEmpty());
}

TEST_F(LibraryMoveOperationServiceTest, ALinkedProviderFolderOutsideTheProjectStopsTheMove)
{
    ASSERT_TRUE(test::writeFile(path("global/agents/review.md"), "x"));
    QDir().mkpath(path("outside"));
    // The project's .claude folder is a link to a folder outside the project, so the destination
    // would land outside it.
    ASSERT_TRUE(test::makeLink(path("outside"), path("app/.claude")));

    EXPECT_EQ(move(source(path("global/agents/review.md"), ToolCategory::agent)).error,
              (LibraryMoveError{MoveKind::destinationOutsideProject, {}}));
    EXPECT_TRUE(test::namesIn(path("outside")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path("global/agents/review.md")));
}

TEST_F(LibraryMoveOperationServiceTest, DanglingLinksNeitherMoveNorBlockAMove)
{
    // A global source whose target has gone is not found, and stays where it is.
    ASSERT_TRUE(test::makeLink(path("gone/lint"), path("global/skills/lint")));
    EXPECT_EQ(move(source(path("global/skills/lint"), ToolCategory::skill)).error,
              (LibraryMoveError{MoveKind::sourceNotFound, {}}));
    EXPECT_TRUE(QFileInfo(path("global/skills/lint")).isSymLink());

    // A dangling link in the way is replaced, and goes to the Trash as the link.
    ASSERT_TRUE(test::writeFile(path("global/agents/review.md"), "review"));
    // The destination is a link to a path that doesn't exist.
    ASSERT_TRUE(test::makeLink(path("gone/review.md"), path("app/.claude/agents/review.md")));
    EXPECT_TRUE(move(source(path("global/agents/review.md"), ToolCategory::agent)).success);
    EXPECT_EQ(test::readFile(path("app/.claude/agents/review.md")), "review");
    // The link goes to the Trash first, as review.md. The source comes second under the same name,
    // so it gets the "-0001" suffix.
    EXPECT_EQ(test::trashedNames(m_home), (QStringList{QStringLiteral("review.md"), QStringLiteral("review.md-0001")}));
    EXPECT_TRUE(QFileInfo(test::trashedPath(m_home, QStringLiteral("review.md"))).isSymLink());
    EXPECT_EQ(test::readFile(test::trashedPath(m_home, QStringLiteral("review.md-0001"))), "review");
}
