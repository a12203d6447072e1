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

class LibraryMoveOperationServiceTest : public test::TempHomeTest {
protected:
    QString path(const char *relative) const { return m_home.path(QString::fromUtf8(relative)); }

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
    LibraryMoveResult move(const LibraryManagementSource &globalSource)
    {
        return LibraryMoveOperationService(m_trash).executeMove({globalSource, m_project});
    }

    test::RecordingTrash m_trash;
    Project m_project = test::makeProject(m_home.path(QStringLiteral("app")), QStringLiteral("App"));
};

} // namespace

TEST_F(LibraryMoveOperationServiceTest, MovesASkillIntoTheProjectAndItsSourceToTheTrash)
{
    ASSERT_TRUE(test::copyOwnComponent("skills/release-notes", path("global/skills/release-notes")));
    ASSERT_TRUE(
        QFile::rename(path("global/skills/release-notes/SKILL.md"), path("global/skills/release-notes/skill.md")));

    const auto result = move(source(path("global/skills/release-notes/skill.md"), ToolCategory::skill));

    EXPECT_EQ(result, LibraryMoveResult::makeSuccess(path("global/skills/release-notes"),
                                                     path("app/.claude/skills/release-notes")));
    EXPECT_FALSE(QFileInfo::exists(path("global/skills/release-notes")));
    EXPECT_EQ(test::readFile(path("app/.claude/skills/release-notes/SKILL.md")),
              test::readFile(test::ownComponent(QStringLiteral("skills/release-notes/SKILL.md"))));
    EXPECT_TRUE(QFileInfo::exists(path("app/.claude/skills/release-notes/examples/sample.md")));
    EXPECT_TRUE(QFileInfo::exists(test::trashedPath(m_home, QStringLiteral("release-notes/skill.md"))));
    EXPECT_EQ(m_trash.trashed, QStringList{path("global/skills/release-notes")});
}

TEST_F(LibraryMoveOperationServiceTest, RefusesBeforeTouchingAnything)
{
    ASSERT_TRUE(test::writeFile(path("global/agents/review.md"), "x"));
    Project missing = m_project;
    missing.status = ProjectStatus::missing;

    const auto projectSource =
        source(path("global/agents/review.md"), ToolCategory::agent, "claude", LibraryManagementSourceKind::project);
    EXPECT_EQ(move(projectSource),
              LibraryMoveResult::makeFailure(path("global/agents/review.md"), LibraryMovePhase::copy,
                                             {MoveKind::sourcePathOutsideGlobalIntake, {}}));
    EXPECT_EQ(LibraryMoveOperationService(m_trash).executeMove(
                  {source(path("global/agents/review.md"), ToolCategory::agent), missing}),
              LibraryMoveResult::makeFailure(path("global/agents/review.md"), LibraryMovePhase::copy,
                                             {MoveKind::projectNotValid, {}}));
    const auto hermes = move(source(path("global/agents/review.md"), ToolCategory::agent, "hermes"));
    EXPECT_EQ(hermes.error, (LibraryMoveError{MoveKind::copyFailed, QStringLiteral("Unsupported provider: hermes")}));
    EXPECT_EQ(toString(*hermes.error), QStringLiteral("copyFailed(Unsupported provider: hermes)"));
    EXPECT_EQ(describe(*hermes.error), QStringLiteral("Unsupported provider: hermes")) << "what a person is told";
    {
        test::LogCapture log;
        EXPECT_EQ(move(source(path("global/agents/gone.md"), ToolCategory::agent)).error,
                  (LibraryMoveError{MoveKind::sourceNotFound, {}}));
        EXPECT_TRUE(log.contains(QStringLiteral("Copy phase failed: sourceNotFound"))) << log.joined().toStdString();
    }

    EXPECT_TRUE(QFileInfo::exists(path("global/agents/review.md")));
    EXPECT_TRUE(test::namesIn(path("app")).isEmpty());
    EXPECT_TRUE(m_trash.trashed.isEmpty());
}

TEST_F(LibraryMoveOperationServiceTest, AProjectFolderDeletedSinceItsStatusWasReadIsNotMadeAgain)
{
    ASSERT_TRUE(test::writeFile(path("global/skills/review/SKILL.md"), "review"));
    ASSERT_EQ(m_project.status, ProjectStatus::valid);
    ASSERT_TRUE(QDir(path("app")).removeRecursively());

    const auto result = move(source(path("global/skills/review"), ToolCategory::skill));

    EXPECT_EQ(result, LibraryMoveResult::makeFailure(
                          path("global/skills/review"), LibraryMovePhase::copy,
                          {MoveKind::projectNotValid, QStringLiteral("The project folder no longer exists")}));
    EXPECT_EQ(toString(*result.error), QStringLiteral("projectNotValid(The project folder no longer exists)"));
    EXPECT_EQ(describe(*result.error), QStringLiteral("The project folder no longer exists"));
    EXPECT_FALSE(QFileInfo::exists(path("app")));
    EXPECT_EQ(test::readFile(path("global/skills/review/SKILL.md")), "review");
    EXPECT_TRUE(m_trash.trashed.isEmpty());
}

TEST_F(LibraryMoveOperationServiceTest, ATrashThatRefusesTheSourceGivesAPartialMove)
{
    ASSERT_TRUE(test::writeFile(path("global/commands/deploy.md"), "deploy"));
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
    EXPECT_EQ(m_trash.trashed, (QStringList{path("app/.claude/agents/review.md"), path("global/agents/review.md")}));

    // The project's entry is a link to the global source: the move must not trash what it would copy.
    ASSERT_TRUE(test::writeFile(path("global/skills/lint/SKILL.md"), "lint"));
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
    ProviderConfig config{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
    config.categoryPaths[ToolCategory::skill] = {path(".claude/skills")};
    config.categoryPaths[ToolCategory::command] = {path(".claude/commands")};
    config.categoryPaths[ToolCategory::rule] = {path("configured/solo.md")}; // a configured file that is a link
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::writeFile(path(c.targetFile), "---\nname: " + QByteArray(c.name) + "\n---\nbody\n"));
        for (const Hop &hop : c.hops) {
            ASSERT_TRUE(test::makeLink(hop.absolute ? path(hop.text) : QString::fromUtf8(hop.text), path(hop.link)));
        }
    }
    const ToolScanOutput scanned = ToolScanner::makeDefault()->scan(config);
    const LibraryManagementIndex index(scanned.items, {});
    const ProviderTargetPaths paths;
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
        const auto item = index.item({QStringLiteral("claude"), c.category, normalizeLibraryName(c.name)});
        ASSERT_TRUE(item && item->sources.size() == 1);
        m_trash.trashed.clear();

        const auto copied =
            copier.copyComponent(item->sources.front().effectiveSourceURL(paths), c.category, copyTarget, false);
        ASSERT_TRUE(copied);
        EXPECT_TRUE(copied->success) << (copied->error ? describe(*copied->error).toStdString() : "");
        const auto result = move(item->sources.front());
        EXPECT_TRUE(result.success) << (result.error ? toString(*result.error).toStdString() : "");

        for (const QString &project : {path("copy"), path("app")}) {
            EXPECT_EQ(linkOnTheWay(project, c.copiedFile), QString()) << "the project gets the content";
            EXPECT_EQ(test::readFile(project + QLatin1Char('/') + c.copiedFile), content);
        }
        EXPECT_EQ(m_trash.trashed, QStringList{path(c.hops.front().link)});
        EXPECT_FALSE(QFileInfo(path(c.hops.front().link)).isSymLink()) << "the link is gone";
        EXPECT_EQ(test::readFile(path(c.targetFile)), content) << "the link's target stays";
    }
}

// A skill folder whose entry file is a link is a skill folder: it is copied and moved whole with its entry link
// copied as a link, unless that link is relative and leads out of the folder, where the copy would lead nowhere;
// then nothing moves and the reason is said.
TEST_F(LibraryMoveOperationServiceTest, ASkillWhoseEntryFileIsALinkMovesWithTheLinkOrIsRefusedWithTheReason)
{
    struct Case {
        const char *name;
        const char *linkText; // SKILL.md's link, from the home folder when absolute
        bool absolute;
        const char *targetFile; // relative to the home folder
        const char *refusal;    // empty when the skill moves
    };
    const Case cases[] = {
        {"absolute-entry", "dotfiles/absolute.md", true, "dotfiles/absolute.md", ""},
        {"inner-entry", "versions/v2.md", false, ".claude/skills/inner-entry/versions/v2.md", ""},
        {"outer-entry", "../../../dotfiles/outer.md", false, "dotfiles/outer.md",
         "The skill's SKILL.md is a link to ../../../dotfiles/outer.md, outside the skill's folder: a copy "
         "would lead nowhere"},
    };
    ProviderConfig config{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
    config.categoryPaths[ToolCategory::skill] = {path(".claude/skills")};
    for (const Case &c : cases) {
        ASSERT_TRUE(test::writeFile(path(c.targetFile), "---\ndescription: " + QByteArray(c.name) + "\n---\n"));
        const QString folder = path(".claude/skills/") + c.name;
        ASSERT_TRUE(
            test::makeLink(c.absolute ? path(c.linkText) : QString::fromUtf8(c.linkText), folder + "/SKILL.md"));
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
        const QString expectedLink = c.absolute ? path(c.linkText) : QString::fromUtf8(c.linkText);
        const auto item = index.item({QStringLiteral("claude"), ToolCategory::skill, normalizeLibraryName(c.name)});
        ASSERT_TRUE(item && item->sources.size() == 1) << "listed by its folder's name";
        EXPECT_EQ(item->sources.front().effectiveSourceURL(paths), listed) << "the component is the folder";
        m_trash.trashed.clear();

        const auto copied = copier.copyComponent(item->sources.front().effectiveSourceURL(paths), ToolCategory::skill,
                                                 copyTarget, false);
        const auto moved = move(item->sources.front());

        ASSERT_TRUE(copied);
        if (*c.refusal != 0) {
            ASSERT_TRUE(copied->error);
            EXPECT_EQ(describe(*copied->error), QString::fromUtf8(c.refusal));
            ASSERT_TRUE(moved.error);
            EXPECT_EQ(describe(*moved.error), QString::fromUtf8(c.refusal));
            EXPECT_TRUE(test::namesIn(path("app/.claude/skills")).filter(c.name).isEmpty()) << "no copy, no staging";
            EXPECT_TRUE(test::namesIn(path("copy/.claude/skills")).filter(c.name).isEmpty());
            EXPECT_TRUE(m_trash.trashed.isEmpty());
            EXPECT_EQ(QFile::symLinkTarget(listed + "/SKILL.md"), path(c.targetFile)) << "the source stays";
            EXPECT_EQ(test::readFile(listed + "/SKILL.md"), content);
            continue;
        }
        EXPECT_TRUE(copied->success) << (copied->error ? describe(*copied->error).toStdString() : "");
        EXPECT_TRUE(moved.success) << (moved.error ? describe(*moved.error).toStdString() : "");
        for (const char *project : {"copy/", "app/"}) {
            const QString folder = path(project) + ".claude/skills/" + c.name;
            EXPECT_TRUE(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink()) << folder.toStdString();
            const std::expected<QByteArray, int> text = readLinkTarget(folder + "/SKILL.md");
            EXPECT_EQ(text.value_or("not a link"), expectedLink.toUtf8()) << "the entry link is copied as it is";
            EXPECT_EQ(test::readFile(folder + "/SKILL.md"), content);
        }
        EXPECT_EQ(m_trash.trashed, QStringList{listed});
        EXPECT_TRUE(QFileInfo(test::trashedPath(m_home, QString::fromUtf8(c.name)) + "/SKILL.md").isSymLink());
        if (c.absolute) {
            EXPECT_EQ(test::readFile(path(c.targetFile)), content) << "the link's target stays";
        }
    }
}

TEST_F(LibraryMoveOperationServiceTest, ALinkedProviderFolderOutsideTheProjectStopsTheMove)
{
    ASSERT_TRUE(test::writeFile(path("global/agents/review.md"), "x"));
    QDir().mkpath(path("outside"));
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
    ASSERT_TRUE(test::makeLink(path("gone/review.md"), path("app/.claude/agents/review.md")));
    EXPECT_TRUE(move(source(path("global/agents/review.md"), ToolCategory::agent)).success);
    EXPECT_EQ(test::readFile(path("app/.claude/agents/review.md")), "review");
    EXPECT_EQ(test::trashedNames(m_home), (QStringList{QStringLiteral("review.md"), QStringLiteral("review.md-0001")}));
    EXPECT_TRUE(QFileInfo(test::trashedPath(m_home, QStringLiteral("review.md"))).isSymLink());
    EXPECT_EQ(test::readFile(test::trashedPath(m_home, QStringLiteral("review.md-0001"))), "review");
}
