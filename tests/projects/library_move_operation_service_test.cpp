#include "projects/library_move_operation_service.h"

#include "component_test_support.h"

#include "projects/library_management_index.h"
#include "projects/library_text.h"
#include "search/tool_scanner.h"

#include "support/log_capture.h"

#include <QtCore/QDir>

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

// Components the real scan finds as links in the provider folders: the project gets a copy of the content, the
// link goes to the Trash, and what it leads to stays.
TEST_F(LibraryMoveOperationServiceTest, AScannedLinkedComponentMovesAsTheLinkAndItsTargetStays)
{
    struct Case {
        ToolCategory category;
        const char *name;
        const char *target;   // relative to the home folder
        const char *linkText; // as stored in the link: absolute (from the home folder) or relative
        bool absolute;
        const char *link;       // the link in the provider folder
        const char *copiedFile; // in the project, relative to its root
        const char *targetFile; // the file the content lives in, relative to the home folder
    };
    const Case cases[] = {
        {ToolCategory::skill, "linked-skill", "dotfiles/skills/linked-skill", "dotfiles/skills/linked-skill", true,
         ".claude/skills/linked-skill", ".claude/skills/linked-skill/SKILL.md",
         "dotfiles/skills/linked-skill/SKILL.md"},
        {ToolCategory::command, "x", "dotfiles/commands/x.md", "../../dotfiles/commands/x.md", false,
         ".claude/commands/x.md", ".claude/commands/x.md", "dotfiles/commands/x.md"},
        {ToolCategory::rule, "solo", "dotfiles/solo.md", "dotfiles/solo.md", true, "configured/solo.md",
         ".claude/rules/solo.md", "dotfiles/solo.md"},
    };
    ProviderConfig config{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
    config.categoryPaths[ToolCategory::skill] = {path(".claude/skills")};
    config.categoryPaths[ToolCategory::command] = {path(".claude/commands")};
    config.categoryPaths[ToolCategory::rule] = {path("configured/solo.md")}; // a configured file that is a link
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::writeFile(path(c.targetFile), "---\nname: " + QByteArray(c.name) + "\n---\nbody\n"));
        ASSERT_TRUE(test::makeLink(c.absolute ? path(c.linkText) : QString::fromUtf8(c.linkText), path(c.link)));
    }
    const ToolScanOutput scanned = ToolScanner::makeDefault()->scan(config);
    const LibraryManagementIndex index(scanned.items, {});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = index.item({QStringLiteral("claude"), c.category, normalizeLibraryName(c.name)});
        ASSERT_TRUE(item && item->sources.size() == 1);
        m_trash.trashed.clear();

        const auto result = move(item->sources.front());

        EXPECT_TRUE(result.success) << (result.error ? toString(*result.error).toStdString() : "");
        EXPECT_FALSE(QFileInfo(path("app/") + c.copiedFile).isSymLink()) << "the project gets the content";
        EXPECT_EQ(test::readFile(path("app/") + c.copiedFile), "---\nname: " + QByteArray(c.name) + "\n---\nbody\n");
        EXPECT_EQ(m_trash.trashed, QStringList{path(c.link)});
        EXPECT_FALSE(QFileInfo(path(c.link)).isSymLink()) << "the link is gone";
        EXPECT_TRUE(QFileInfo::exists(path(c.targetFile))) << "the link's target stays";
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
