#include "launcher/launcher_library_operations.h"

#include "platform/qt_trash.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

using namespace mivolk;

namespace {

class LauncherLibraryMoveTest : public ::testing::Test {
protected:
    LauncherLibraryMoveTest()
    {
        source = home.home() + "/intake/skills/review";
        write(source + "/SKILL.md", "---\nname: review\n---\nReview code.\n");
    }

    static void write(const QString &path, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    Project project(const QString &name, bool exists = true)
    {
        Project p;
        p.id = QUuid::createUuid();
        p.displayName = name;
        p.rootPath = p.canonicalPath = home.home() + "/" + name;
        p.status = exists ? ProjectStatus::valid : ProjectStatus::missing;
        if (exists)
            QDir().mkpath(p.rootPath);
        return p;
    }

    LibraryManagementItem item(const QString &path, const QString &provider = "claude") const
    {
        LibraryManagementSource global;
        global.id = QUuid::createUuid();
        global.sourcePath = path;
        global.sourceBasename = "review";
        global.matchKey = {provider, ToolCategory::skill, "review"};
        return LibraryManagementItem{QUuid::createUuid(), global.matchKey, {global}};
    }

    QStringList trashed() const
    {
        return QDir(home.dataHome() + "/Trash/files").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    test::TempHome home;
    QtTrash trash;
    LauncherLibraryOperations operations{trash};
    QString source;
};

TEST_F(LauncherLibraryMoveTest, CopiesIntoEveryValidProjectThenTrashesTheSource)
{
    const Project a = project("alpha"), b = project("beta"), gone = project("gone", false);
    EXPECT_EQ(operations.moveToProjects(item(source), {a, gone, b}),
              (LibraryOperationReport{ToastType::success, "Moved claude Skill review to 2 projects", true}));
    EXPECT_TRUE(QFile::exists(a.rootPath + "/.claude/skills/review/SKILL.md"));
    EXPECT_TRUE(QFile::exists(b.rootPath + "/.claude/skills/review/SKILL.md"));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(trashed(), QStringList{"review"});

    write(source + "/SKILL.md", "again");
    EXPECT_EQ(operations.moveToProjects(item(source), {gone, project("gamma")}).message,
              "Moved claude Skill review to gamma");
}

TEST_F(LauncherLibraryMoveTest, NothingMovedIsAFailureAndKeepsTheSource)
{
    const Project a = project("alpha");
    write(a.rootPath + "/.claude/skills/review/SKILL.md", "theirs");
    const LibraryOperationReport failed{ToastType::error, "Failed to move review to any project", true};
    EXPECT_EQ(operations.moveToProjects(item(source), {a}), failed) << "nothing is overwritten";
    EXPECT_EQ(operations.moveToProjects(item(source), {}), failed);
    EXPECT_EQ(operations.moveToProjects(item(source), {project("gone", false)}), failed);
    EXPECT_TRUE(QFile::exists(source + "/SKILL.md"));
    EXPECT_TRUE(trashed().isEmpty());

    const Project b = project("beta");
    EXPECT_EQ(operations.moveToProjects(item(source), {a, b}).message, "Moved to 1 projects, failed: alpha");
    EXPECT_FALSE(QFile::exists(source)) << "one copy is enough to let the source go";
}

// When the project already holds the very source, the copy is skipped: trashing the source would lose it.
TEST_F(LauncherLibraryMoveTest, ASkippedCopyNeverTrashesTheSource)
{
    const Project a = project("alpha");
    const QString inProject = a.rootPath + "/.claude/skills/review";
    write(inProject + "/SKILL.md", "mine");
    const LibraryOperationReport report = operations.moveToProjects(item(inProject), {a});
    EXPECT_EQ(report.type, ToastType::success);
    EXPECT_TRUE(QFile::exists(inProject + "/SKILL.md"));
    EXPECT_TRUE(trashed().isEmpty());
}

TEST_F(LauncherLibraryMoveTest, EntriesWithoutGlobalSourceOrRulesAreRefused)
{
    LibraryManagementItem projectOnly = item(source);
    projectOnly.sources[0].kind = LibraryManagementSourceKind::project;
    EXPECT_EQ(operations.moveToProjects(projectOnly, {project("alpha")}),
              (LibraryOperationReport{ToastType::error, "No global source found for review", false}));
    EXPECT_EQ(operations.moveToProjects(item(source, "nosuch"), {project("alpha")}),
              (LibraryOperationReport{ToastType::error, "Unsupported provider: nosuch", false}));
    EXPECT_TRUE(QFile::exists(source + "/SKILL.md"));
}

} // namespace
