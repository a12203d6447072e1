#include "platform/qt_trash.h"

#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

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

TEST_F(QtTrashTest, MissingItemsAndDanglingLinksAreReportedAndLeftAlone)
{
    EXPECT_FALSE(m_trash.moveToTrash(m_home.path(QStringLiteral("nothing"))).has_value());

    const QString dangling = m_home.path(QStringLiteral("dangling.md"));
    ASSERT_TRUE(QFile::link(m_home.path(QStringLiteral("gone.md")), dangling));
    const auto result = m_trash.moveToTrash(dangling);
    EXPECT_FALSE(result.has_value());
    if (!result) {
        EXPECT_FALSE(result.error().isEmpty());
    }
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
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
