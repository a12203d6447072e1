// A source with nothing in it never replaces a working component, whichever operation copies it.
#include "projects/component_operation_service.h"
#include "projects/file_tree_copy.h"
#include "projects/library_move_operation_service.h"
#include "projects/shared_project_copy_operation.h"

#include "component_test_support.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// The three shapes of a source with no usable content: a bare folder, a folder holding only
// folders, and a link whose target does not exist.
enum class EmptySource { emptyFolder, onlyEmptySubfolders, danglingLink };
enum class Operation { componentCopy, libraryMove, sharedProjectCopy };

// Readable names for SCOPED_TRACE, so a failing round says which operation and source shape it
// was; the trailing return covers values outside the enum.
const char *name(EmptySource kind)
{
    switch (kind) {
    case EmptySource::emptyFolder:
        return "empty folder";
    case EmptySource::onlyEmptySubfolders:
        return "only empty subfolders";
    case EmptySource::danglingLink:
        return "dangling link";
    }
    return "";
}

const char *name(Operation operation)
{
    switch (operation) {
    case Operation::componentCopy:
        return "component copy";
    case Operation::libraryMove:
        return "library move";
    case Operation::sharedProjectCopy:
        return "shared project copy";
    }
    return "";
}

class EmptySourceTest : public test::TempHomeTest {
protected:
    QString path(const QString &relative) const { return m_home.path(relative); }

    // Builds the empty source at the given path and reports whether that worked, so the test can
    // stop before running an operation on a missing source.
    bool makeSource(EmptySource kind, const QString &at) const
    {
        switch (kind) {
        case EmptySource::emptyFolder:
            return QDir().mkpath(at);
        case EmptySource::onlyEmptySubfolders:
            return QDir().mkpath(at + QStringLiteral("/scripts/lib")) && QDir().mkpath(at + QStringLiteral("/docs"));
        case EmptySource::danglingLink:
            // The folder gone is never created, so the link made at the source path leads nowhere;
            // makeLink also creates the link's parent folder.
            return test::makeLink(path(QStringLiteral("gone")), at);
        }
        return false;
    }

    // The answer's error text, or an empty text when the operation reported success.
    QString run(Operation operation, const QString &source, const Project &from, const Project &to)
    {
        switch (operation) {
        case Operation::componentCopy: {
            const auto result =
                ComponentOperationService(m_trash, *ProviderTargetPaths().resolver(QStringLiteral("claude")))
                    .copyComponent(source, ToolCategory::skill, to, true);
            EXPECT_TRUE(result.has_value());
            return result && !result->success
                       ? QStringLiteral("failed: ") + result->error.value_or(ComponentOperationError{}).reason
                       : QString();
        }
        case Operation::libraryMove: {
            LibraryManagementSource global;
            global.id = QUuid::createUuid();
            global.sourcePath = source;
            global.matchKey = {QStringLiteral("claude"), ToolCategory::skill, QStringLiteral("tool")};
            global.kind = LibraryManagementSourceKind::globalIntake;
            const auto result = LibraryMoveOperationService(m_trash).executeMove({global, to});
            // A partial move counts as success here, so only an outright failure yields error
            // text.
            return result.success || result.partial ? QString() : toString(result.error.value_or(LibraryMoveError{}));
        }
        case Operation::sharedProjectCopy: {
            // Fields are given by position, so they follow the order LibraryManagementSource
            // declares them in; the source is marked as a folder belonging to the from project.
            const LibraryManagementSource chosen{
                QUuid::createUuid(),
                source,
                ComponentSourceShape::folder,
                QStringLiteral("tool"),
                {QStringLiteral("claude"), ToolCategory::skill, QStringLiteral("tool")},
                from.displayName,
                LibraryManagementSourceAvailability::available,
                LibraryManagementSourceKind::project,
                {}};
            const LibraryManagementItem item{QUuid::createUuid(), chosen.matchKey, {chosen}};
            const auto result = SharedProjectCopyOperation(m_trash).executeCopy(item, from, to, chosen, true);
            // An error from executeCopy is a refusal with a reason; a result that is not
            // successful is still reported as a failure, with fixed text.
            if (!result) {
                return QStringLiteral("refused: ") + result.error().reason;
            }
            return result->successful ? QString() : QStringLiteral("not copied");
        }
        }
        return QString();
    }

    // Wraps the real Trash and records each path it takes; refuse stays empty here, so any trash
    // request would go through and show up in trashed.
    test::RecordingTrash m_trash;
};

} // namespace

TEST_F(EmptySourceTest, AnEmptySourceIsRefusedAndTheDestinationAndTrashStayAsTheyWere)
{
    for (const Operation operation : {Operation::componentCopy, Operation::libraryMove, Operation::sharedProjectCopy}) {
        for (const EmptySource kind :
             {EmptySource::emptyFolder, EmptySource::onlyEmptySubfolders, EmptySource::danglingLink}) {
            SCOPED_TRACE(std::string(name(operation)) + ", " + name(kind));
            // Two digits tell the rounds apart: a library move (1) with a dangling link (2) gives
            // 12, so each round gets its own from, to and global folders.
            const QString round = QString::number(int(operation)) + QString::number(int(kind));
            const Project from = test::makeProject(path(QStringLiteral("from") + round), QStringLiteral("From"));
            const Project to = test::makeProject(path(QStringLiteral("to") + round), QStringLiteral("To"));
            // A shared project copy reads from inside the from project; the other operations take
            // a global folder outside any project.
            const QString source = operation == Operation::sharedProjectCopy
                                       ? from.rootPath + QStringLiteral("/.claude/skills/tool")
                                       : path(QStringLiteral("global") + round + QStringLiteral("/skills/tool"));
            ASSERT_TRUE(makeSource(kind, source));
            const QString destination = to.rootPath + QStringLiteral("/.claude/skills/tool");
            // The destination holds a working component, a SKILL.md plus a script one folder down,
            // so the checks below can see that nothing replaced or removed it.
            ASSERT_TRUE(test::writeFile(destination + QStringLiteral("/SKILL.md"), "---\nname: tool\n---\n"));
            ASSERT_TRUE(test::writeFile(destination + QStringLiteral("/scripts/run.sh"), "#!/bin/sh\necho run\n"));
            const QStringList trashBefore = test::trashedNames(m_home);

            const QString error = run(operation, source, from, to);

            EXPECT_FALSE(error.isEmpty());
            // Only the folder shapes are held to the empty-folder wording; a dangling link just
            // has to fail.
            if (kind != EmptySource::danglingLink) {
                EXPECT_TRUE(error.contains(QStringLiteral("source folder is empty"))) << error.toStdString();
            }
            EXPECT_EQ(test::namesIn(destination), (QStringList{QStringLiteral("SKILL.md"), QStringLiteral("scripts")}));
            EXPECT_EQ(test::readFile(destination + QStringLiteral("/SKILL.md")), "---\nname: tool\n---\n");
            EXPECT_EQ(test::readFile(destination + QStringLiteral("/scripts/run.sh")), "#!/bin/sh\necho run\n");
            EXPECT_EQ(test::trashedNames(m_home), trashBefore);
            // m_trash is shared by all nine rounds, so trashed staying empty means no round sent
            // anything to the Trash.
            EXPECT_TRUE(m_trash.trashed.isEmpty());
            // QFileInfo::isDir follows links, so a dangling link is found only through isSymLink.
            EXPECT_TRUE(QFileInfo(source).isSymLink() || QFileInfo(source).isDir()) << "the source stays";
            // tool must be the only entry beside the destination, so nothing staged for the copy
            // outlived the refusal.
            EXPECT_EQ(test::namesIn(to.rootPath + QStringLiteral("/.claude/skills")),
                      QStringList{QStringLiteral("tool")})
                << "no staging left behind";
        }
    }
}

TEST_F(EmptySourceTest, AFolderWithAnyFileStillCopiesWithoutAnEntryFile)
{
    // Only Antigravity needs the entry file: a claude skill folder holding one file deep inside is copied.
    const QString source = path(QStringLiteral("global/skills/tool"));
    ASSERT_TRUE(test::writeFile(source + QStringLiteral("/scripts/lib/run.sh"), "echo\n"));
    const Project to = test::makeProject(path(QStringLiteral("app")), QStringLiteral("App"));
    // The component copy only uses the target project, so the same project also stands in as the
    // source project.
    EXPECT_TRUE(run(Operation::componentCopy, source, to, to).isEmpty());
    EXPECT_EQ(test::readFile(to.rootPath + QStringLiteral("/.claude/skills/tool/scripts/lib/run.sh")), "echo\n");

    // A link inside that leads to a file counts; one that leads nowhere does not.
    const QString linked = path(QStringLiteral("global/skills/linked"));
    ASSERT_TRUE(test::writeFile(path(QStringLiteral("dotfiles/SKILL.md")), "x"));
    ASSERT_TRUE(test::makeLink(path(QStringLiteral("dotfiles/SKILL.md")), linked + QStringLiteral("/SKILL.md")));
    // A folder whose only entry is a link to an existing file counts as having content.
    EXPECT_TRUE(checkSourceHasContent(linked).has_value());
    const QString dangling = path(QStringLiteral("global/skills/dangling"));
    ASSERT_TRUE(test::makeLink(path(QStringLiteral("nowhere")), dangling + QStringLiteral("/SKILL.md")));
    // A folder whose only entry is a dangling link is refused with the empty-folder message naming
    // that folder.
    EXPECT_EQ(checkSourceHasContent(dangling).error(), QStringLiteral("The source folder is empty: ") + dangling);
}
