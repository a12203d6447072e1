/*
 * Tests moving items to the Trash in the freedesktop layout: the item goes under files/, and
 * info/<name>.trashinfo records its Path and DeletionDate. Each test runs in a temp home, and the
 * fixture reads the home Trash under dataHome. The first tests cover files and folders, links
 * trashed as links, a missing item, name clashes, percent-encoded paths, and a data folder that
 * does not exist. The later tests mount small volumes to check a full disk, the Trash of each
 * volume, and a read-only volume; they skip where mounting is not permitted.
 */
#include "platform/qt_trash.h"

#include "base/path_utils.h"

#include "support/small_volume.h"
#include "support/temp_home.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

using namespace mivolk;

namespace {

// Returns a link's own target text, not the resolved path, or an empty string when readlink fails.
// readlink does not add a terminator, so the length it returns bounds the text.
QString linkText(const QString &link)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QString::fromLocal8Bit(buffer, length);
}

class QtTrashTest : public test::TempHomeTest {
protected:
    // The trailing slash lets callers append an entry name directly.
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

    // moveToTrash returns a std::expected; having a value means the move succeeded.
    ASSERT_TRUE(m_trash.moveToTrash(file).has_value());
    ASSERT_TRUE(m_trash.moveToTrash(folder).has_value());

    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(test::readFile(trashFiles() + QStringLiteral("review.md")), "agent");
    EXPECT_EQ(test::readFile(trashFiles() + QStringLiteral("lint/SKILL.md")), "skill");
    // The info file records the item's original absolute path.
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

    // The link is gone, the Trash holds a link, and the target's contents are untouched, so the
    // link was not followed.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(trashFiles() + QStringLiteral("lint")).isSymLink());
    EXPECT_EQ(test::readFile(target + QStringLiteral("/SKILL.md")), "skill");
}

TEST_F(QtTrashTest, NothingToTrashIsReported)
{
    const auto result = m_trash.moveToTrash(m_home.path(QStringLiteral("nothing")));
    ASSERT_FALSE(result.has_value());
    // A failure must come with an explanation.
    EXPECT_FALSE(result.error().isEmpty());
}

TEST_F(QtTrashTest, ADanglingLinkGoesAsTheLinkWithItsEntryUnderAFreeName)
{
    const QString first = m_home.path(QStringLiteral("p/.claude/agents/review.md"));
    const QString second = m_home.path(QStringLiteral("q/.claude/agents/review.md"));
    const QString spaced = m_home.path(QStringLiteral("p/my skill"));
    ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral("p/.claude/agents/keep")), "x"));
    ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral("q/.claude/agents/keep")), "x"));
    // A relative target that points nowhere; the linkText check below shows it is kept word for
    // word.
    ASSERT_TRUE(QFile::link(QStringLiteral("../../gone.md"), first));
    // Same name, review.md, as the first link, so this one is stored under the next free name,
    // review.md-0001.
    ASSERT_TRUE(QFile::link(m_home.path(QStringLiteral("gone-too.md")), second));
    // The space in this name appears as %20 in the recorded Path.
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
    // DeletionDate begins with today's date followed by 'T'.
    EXPECT_TRUE(firstInfo.contains(QStringLiteral("\nDeletionDate=") +
                                   QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')))
        << firstInfo.toStdString();
    EXPECT_TRUE(trashInfo(QStringLiteral("review.md-0001")).contains(QStringLiteral("\nPath=") + second));
    EXPECT_TRUE(trashInfo(QStringLiteral("my skill"))
                    .contains(QStringLiteral("\nPath=") + m_home.path(QStringLiteral("p/my%20skill"))));
}

TEST_F(QtTrashTest, AMissingDataFolderIsCreatedRatherThanTrashingIntoTheCurrentFolder)
{
    // The whole data folder is removed, so the Trash folders must be created from nothing.
    ASSERT_TRUE(QDir(m_home.dataHome()).removeRecursively());
    const QString file = m_home.path(QStringLiteral("p/notes.md"));
    ASSERT_TRUE(test::writeFile(file, "x"));
    const QString previous = QDir::currentPath();
    // The current folder is p: if the missing data folder were resolved as a relative path, a
    // files folder would appear inside p.
    ASSERT_TRUE(QDir::setCurrent(m_home.path(QStringLiteral("p"))));

    const auto result = m_trash.moveToTrash(file);
    // Restored before any ASSERT can return early and leave the process in p.
    QDir::setCurrent(previous);

    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(QFileInfo::exists(trashFiles() + QStringLiteral("notes.md")));
    EXPECT_FALSE(QFileInfo::exists(m_home.path(QStringLiteral("p/files"))));
}

namespace {

// The entry the Trash keeps for name in the Trash folder trash, or nothing when there is none.
std::optional<QByteArray> trashEntry(const QString &trash, const QString &name)
{
    const QString path = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    return test::readFile(path);
}

} // namespace

// Nothing goes to a Trash that cannot say where it came from: with the disk full, the entry cannot be written, so the
// item stays where it was and the error gives the system's reason.
TEST_F(QtTrashTest, OnAFullDiskTheItemStaysAndTheErrorSaysSo)
{
    test::SmallVolume volume(m_home.path(QStringLiteral("vol")));
    if (!volume.isMounted()) {
        GTEST_SKIP() << "mounting a volume is not permitted here";
    }
    struct Case {
        const char *what;
        bool homeTrashOnTheVolume;
        bool swappedOut;
    };
    // The three rows are: the home Trash lying on the full volume, the same with a second path
    // argument, and the volume's own Trash.
    const Case cases[] = {
        {"home Trash on the full disk", true, false},
        {"home Trash on the full disk, a version swapped out", true, true},
        {"the full disk's own Trash", false, false},
    };
    const QString dataHome = volume.path(QStringLiteral("share"));
    const QString homeTrash = dataHome + QStringLiteral("/Trash");
    // A volume's own Trash sits at its top as .Trash-<uid>.
    const QString volumeTrash = volume.path(QStringLiteral(".Trash-%1").arg(::getuid()));
    const QString folder = volume.path(QStringLiteral("p/.claude/skills/big"));
    ASSERT_TRUE(test::writeFile(folder + QStringLiteral("/SKILL.md"), "skill"));
    // The home Trash folders exist before the disk is filled, so the failure comes from writing
    // the entry, not from creating folders.
    ASSERT_TRUE(QDir().mkpath(homeTrash + QStringLiteral("/info")) &&
                QDir().mkpath(homeTrash + QStringLiteral("/files")));
    ASSERT_TRUE(volume.fill());
    for (const Case &row : cases) {
        SCOPED_TRACE(row.what);
        // When the home Trash is not on the volume, data home points back to the temp home; the
        // item on the volume then goes to the volume's own Trash.
        qputenv("XDG_DATA_HOME", (row.homeTrashOnTheVolume ? dataHome : m_home.dataHome()).toUtf8());
        std::expected<void, QString> result;
        if (!row.swappedOut) {
            result = m_trash.moveToTrash(folder);
        } else if (const auto moved = m_trash.moveToTrash(folder, volume.path(QStringLiteral("p/x"))); !moved) {
            result = std::unexpected(moved.error());
        }

        ASSERT_FALSE(result.has_value());
        // The error carries the system's own text for a full device.
        EXPECT_TRUE(result.error().contains(QStringLiteral("No space left on device"))) << result.error().toStdString();
        EXPECT_EQ(test::readFile(folder + QStringLiteral("/SKILL.md")), "skill");
        const QString trash = row.homeTrashOnTheVolume ? homeTrash : volumeTrash;
        const QString name = row.swappedOut ? QStringLiteral("x") : QStringLiteral("big");
        // Neither an info entry nor an item may be left in the Trash.
        EXPECT_EQ(trashEntry(trash, name), std::nullopt);
        EXPECT_FALSE(entryExists(trash + QStringLiteral("/files/") + name));
    }
}

// A link goes as the link, into the Trash of the volume it lies on, wherever its target is; an item on a volume of its
// own goes to that volume's Trash, listed relative to the volume.
TEST_F(QtTrashTest, EachEntryGoesToTheTrashOfTheVolumeItLiesOn)
{
    test::SmallVolume other(m_home.path(QStringLiteral("other")));
    if (!other.isMounted()) {
        GTEST_SKIP() << "mounting a volume is not permitted here";
    }
    const QString target = other.path(QStringLiteral("big"));
    const QString link = m_home.path(QStringLiteral("p/.claude/skills/big"));
    ASSERT_TRUE(test::writeFile(target + QStringLiteral("/SKILL.md"), "skill"));
    QDir().mkpath(m_home.path(QStringLiteral("p/.claude/skills")));
    // The link lies on the home volume, while its target lies on the other volume.
    ASSERT_TRUE(QFile::link(target, link));

    const auto trashedLink = m_trash.moveToTrash(link);

    ASSERT_TRUE(trashedLink.has_value()) << trashedLink.error().toStdString();
    EXPECT_FALSE(entryExists(link));
    // The link goes to the home Trash, keeping its target text.
    EXPECT_EQ(linkText(trashFiles() + QStringLiteral("big")), target);
    EXPECT_TRUE(trashInfo(QStringLiteral("big")).contains(QStringLiteral("\nPath=") + link + QLatin1Char('\n')));
    EXPECT_EQ(test::readFile(target + QStringLiteral("/SKILL.md")), "skill");

    const QString otherTrash = other.path(QStringLiteral(".Trash-%1").arg(::getuid()));
    // The target itself lies on the other volume, so it goes to that volume's .Trash-<uid>.
    const auto trashedTarget = m_trash.moveToTrash(target);

    ASSERT_TRUE(trashedTarget.has_value()) << trashedTarget.error().toStdString();
    EXPECT_FALSE(entryExists(target));
    EXPECT_EQ(test::readFile(otherTrash + QStringLiteral("/files/big/SKILL.md")), "skill");
    const QString entry = QString::fromUtf8(trashEntry(otherTrash, QStringLiteral("big")).value_or(QByteArray()));
    // In a volume's Trash, Path is relative to the volume's top, so the folder at its root is
    // recorded as just big.
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Trash Info]\nPath=big\nDeletionDate="))) << entry.toStdString();
}

// On a read-only volume nothing can leave its folder: the error says so, rather than naming a move across volumes.
TEST_F(QtTrashTest, OnAReadOnlyVolumeTheErrorSaysTheFolderIsReadOnly)
{
    test::SmallVolume volume(m_home.path(QStringLiteral("vol")));
    test::SmallVolume other(m_home.path(QStringLiteral("other")));
    if (!volume.isMounted() || !other.isMounted()) {
        GTEST_SKIP() << "mounting a volume is not permitted here";
    }
    const QString skills = volume.path(QStringLiteral("p/.claude/skills"));
    ASSERT_TRUE(test::writeFile(other.path(QStringLiteral("big/SKILL.md")), "skill"));
    ASSERT_TRUE(test::writeFile(skills + QStringLiteral("/lint/SKILL.md"), "lint"));
    // A link on the read-only volume that points to the other volume.
    ASSERT_TRUE(QFile::link(other.path(QStringLiteral("big")), skills + QStringLiteral("/big")));
    ASSERT_TRUE(volume.makeReadOnly());

    // Both a link and a real folder must fail with an error that names their read-only parent
    // folder.
    const QString items[] = {skills + QStringLiteral("/big"), skills + QStringLiteral("/lint")};
    for (const QString &item : items) {
        SCOPED_TRACE(item.toStdString());
        const auto result = m_trash.moveToTrash(item);

        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().contains(QStringLiteral("the folder ") + skills + QStringLiteral(" is read-only")))
            << result.error().toStdString();
        EXPECT_TRUE(entryExists(item));
    }
    // The link's target on the other volume is untouched.
    EXPECT_EQ(test::readFile(other.path(QStringLiteral("big/SKILL.md"))), "skill");
}
