#include "platform/qt_trash.h"

#include "support/temp_home.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace mivolk;

namespace {

QString linkText(const QString &link)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QString::fromLocal8Bit(buffer, length);
}

class QtTrashTest : public test::TempHomeTest {
protected:
    QString trashFiles() const { return m_home.dataHome() + QStringLiteral("/Trash/files/"); }
    QString trashInfo(const QString &name) const
    {
        return QString::fromUtf8(
            test::readFile(m_home.dataHome() + QStringLiteral("/Trash/info/") + name + QStringLiteral(".trashinfo")));
    }
    QtTrash m_trash;
};

} // namespace

TEST_F(QtTrashTest, FilesAndFoldersGoToTheHomeTrashWithTheirOrigin)
{
    const QString file = m_home.path(QStringLiteral("p/review.md"));
    const QString folder = m_home.path(QStringLiteral("p/lint"));
    ASSERT_TRUE(test::writeFile(file, "agent"));
    ASSERT_TRUE(test::writeFile(folder + QStringLiteral("/SKILL.md"), "skill"));

    ASSERT_TRUE(m_trash.moveToTrash(file).has_value());
    ASSERT_TRUE(m_trash.moveToTrash(folder).has_value());

    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(test::readFile(trashFiles() + QStringLiteral("review.md")), "agent");
    EXPECT_EQ(test::readFile(trashFiles() + QStringLiteral("lint/SKILL.md")), "skill");
    EXPECT_TRUE(trashInfo(QStringLiteral("review.md")).contains(QStringLiteral("Path=") + file));
}

TEST_F(QtTrashTest, ALinkGoesAsTheLinkAndItsTargetStays)
{
    const QString target = m_home.path(QStringLiteral("global/lint"));
    const QString link = m_home.path(QStringLiteral("p/lint"));
    ASSERT_TRUE(test::writeFile(target + QStringLiteral("/SKILL.md"), "skill"));
    QDir().mkpath(m_home.path(QStringLiteral("p")));
    ASSERT_TRUE(QFile::link(target, link));

    ASSERT_TRUE(m_trash.moveToTrash(link).has_value());

    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(trashFiles() + QStringLiteral("lint")).isSymLink());
    EXPECT_EQ(test::readFile(target + QStringLiteral("/SKILL.md")), "skill");
}

TEST_F(QtTrashTest, NothingToTrashIsReported)
{
    const auto result = m_trash.moveToTrash(m_home.path(QStringLiteral("nothing")));
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().isEmpty());
}

TEST_F(QtTrashTest, ADanglingLinkGoesAsTheLinkWithItsEntryUnderAFreeName)
{
    const QString first = m_home.path(QStringLiteral("p/.claude/agents/review.md"));
    const QString second = m_home.path(QStringLiteral("q/.claude/agents/review.md"));
    const QString spaced = m_home.path(QStringLiteral("p/my skill"));
    ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral("p/.claude/agents/keep")), "x"));
    ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral("q/.claude/agents/keep")), "x"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../gone.md"), first));
    ASSERT_TRUE(QFile::link(m_home.path(QStringLiteral("gone-too.md")), second));
    ASSERT_TRUE(QFile::link(m_home.path(QStringLiteral("gone-folder")), spaced));

    ASSERT_TRUE(m_trash.moveToTrash(first).has_value());
    ASSERT_TRUE(m_trash.moveToTrash(second).has_value());
    ASSERT_TRUE(m_trash.moveToTrash(spaced).has_value());

    for (const QString &link : {first, second, spaced}) {
        EXPECT_FALSE(QFileInfo(link).isSymLink()) << link.toStdString();
    }
    // The link keeps its own target text, so restoring it gives back the same link.
    EXPECT_EQ(linkText(trashFiles() + QStringLiteral("review.md")), QStringLiteral("../../gone.md"));
    EXPECT_EQ(linkText(trashFiles() + QStringLiteral("review.md-0001")), m_home.path(QStringLiteral("gone-too.md")));
    EXPECT_TRUE(QFileInfo(trashFiles() + QStringLiteral("my skill")).isSymLink());

    const QString firstInfo = trashInfo(QStringLiteral("review.md"));
    EXPECT_TRUE(firstInfo.startsWith(QStringLiteral("[Trash Info]\n"))) << firstInfo.toStdString();
    EXPECT_TRUE(firstInfo.contains(QStringLiteral("\nPath=") + first + QStringLiteral("\n")))
        << firstInfo.toStdString();
    EXPECT_TRUE(firstInfo.contains(QStringLiteral("\nDeletionDate=") +
                                   QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')))
        << firstInfo.toStdString();
    EXPECT_TRUE(trashInfo(QStringLiteral("review.md-0001")).contains(QStringLiteral("\nPath=") + second));
    EXPECT_TRUE(trashInfo(QStringLiteral("my skill"))
                    .contains(QStringLiteral("\nPath=") + m_home.path(QStringLiteral("p/my%20skill"))));
}

TEST_F(QtTrashTest, AMissingDataFolderIsCreatedRatherThanTrashingIntoTheCurrentFolder)
{
    ASSERT_TRUE(QDir(m_home.dataHome()).removeRecursively());
    const QString file = m_home.path(QStringLiteral("p/notes.md"));
    ASSERT_TRUE(test::writeFile(file, "x"));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_home.path(QStringLiteral("p"))));

    const auto result = m_trash.moveToTrash(file);
    QDir::setCurrent(previous);

    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(QFileInfo::exists(trashFiles() + QStringLiteral("notes.md")));
    EXPECT_FALSE(QFileInfo::exists(m_home.path(QStringLiteral("p/files"))));
}
