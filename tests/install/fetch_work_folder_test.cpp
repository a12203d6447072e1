#include "install/fetch_work_folder.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace mivolk {
namespace {

using test::readFile;
using test::writeFile;

QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// An hour ago, as the folder of a fetch that ended long before this start.
void backdate(const QString &path)
{
    const struct utimbuf times {
        ::time(nullptr) - 3600, ::time(nullptr) - 3600
    };
    ::utime(QFile::encodeName(path).constData(), &times);
}

TEST(FetchWorkFolderTest, AWorkFolderGoesWithAllInItAndNothingItLinksTo)
{
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(writeFile(elsewhere.filePath("kept.md"), "kept"));
    QString path;
    {
        auto work = FetchWorkFolder::create(root.filePath("made/here"));
        ASSERT_TRUE(work);
        path = work->path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("mivolk-fetch-"));
        ASSERT_TRUE(writeFile(path + "/archive.zip", "zip"));
        // What an archive may unpack to: links out, a name that is no UTF-8, folders left without write or search
        // permission for their owner (which bind only a user other than root).
        ASSERT_TRUE(writeFile(path + "/extracted/top/locked/file.md", "x"));
        ASSERT_TRUE(QFile::link(elsewhere.path(), path + "/extracted/top/out"));
        ASSERT_TRUE(QFile::link(elsewhere.filePath("kept.md"), path + "/extracted/top/out.md"));
        const QByteArray notUtf8Name = QFile::encodeName(path) + "/extracted/top/\xff\xfe.md";
        const int notUtf8 = ::open(notUtf8Name.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(notUtf8, 0);
        ::close(notUtf8);
        ASSERT_EQ(::chmod(QFile::encodeName(path + "/extracted/top/locked").constData(), 0500), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path + "/extracted/top").constData(), 0), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(entriesOf(root.filePath("made/here")), QStringList{});
    EXPECT_EQ(readFile(elsewhere.filePath("kept.md")), "kept");
}

TEST(FetchWorkFolderTest, TheSweepTakesWhatEndedFetchesLeftAndNothingElse)
{
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    const QString name = QStringLiteral("mivolk-fetch-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Left by an ended fetch: its lock went with its process.
    const QString left = root.filePath(name);
    ASSERT_TRUE(writeFile(left + "/extracted/top/SKILL.md", "x"));
    ASSERT_EQ(::chmod(QFile::encodeName(left + "/extracted/top").constData(), 0500), 0);
    backdate(left);
    // Held by a fetch that runs.
    auto running = FetchWorkFolder::create(root.path());
    ASSERT_TRUE(running);
    backdate(running->path());
    // Names a fetch does not make, and a link under a fetch's name.
    ASSERT_TRUE(QDir().mkpath(root.filePath("mivolk-fetch-other")));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())));
    ASSERT_TRUE(writeFile(elsewhere.filePath("kept.md"), "kept"));
    const QString link = QStringLiteral("mivolk-fetch-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    ASSERT_TRUE(QFile::link(elsewhere.path(), root.filePath(link)));
    QStringList others = entriesOf(root.path());
    others.removeOne(name);

    // A folder modified since the moment given may be one whose fetch has not locked it yet.
    EXPECT_EQ(sweepLeftoverFetchFolders(root.path(), QDateTime::currentDateTimeUtc().addSecs(-7200)), QStringList{});
    EXPECT_TRUE(QFileInfo::exists(left));

    EXPECT_EQ(sweepLeftoverFetchFolders(root.path(), QDateTime::currentDateTimeUtc().addSecs(-60)), QStringList{left});
    EXPECT_EQ(entriesOf(root.path()), others);
    EXPECT_EQ(readFile(elsewhere.filePath("kept.md")), "kept");
    EXPECT_TRUE(QFileInfo(running->path()).isDir());
    EXPECT_EQ(sweepLeftoverFetchFolders(root.filePath("missing"), QDateTime::currentDateTimeUtc()), QStringList{});
}

} // namespace
} // namespace mivolk
