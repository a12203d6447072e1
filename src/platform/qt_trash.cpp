#include "platform/qt_trash.h"

#include "base/file_errors.h"
#include "base/path_utils.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QStorageInfo>
#include <QtCore/QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mivolk {

namespace {

// A Trash folder: the home Trash (topdir empty: its entries list absolute paths) or the Trash at the top of a volume
// (its entries list paths relative to topdir, so that they hold wherever the volume is mounted).
struct TrashFolder {
    QString path;
    QString topdir;
};

std::expected<struct stat, int> entryStatus(const QString &path, bool followLink)
{
    struct stat status {};
    const QByteArray name = QFile::encodeName(path);
    if ((followLink ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) != 0) {
        return std::unexpected(errno);
    }
    return status;
}

// The home Trash under $XDG_DATA_HOME, made when missing. Made here rather than left to chance: a Trash that cannot be
// made must fail the call, never send the item somewhere else.
std::expected<TrashFolder, QString> homeTrash()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) {
        return std::unexpected(QStringLiteral("The Trash folder cannot be created: no data folder"));
    }
    const QString trash = dataHome + QStringLiteral("/Trash");
    int error = makeFolderPath(dataHome);
    const QString folders[] = {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")};
    for (const QString &folder : folders) {
        error = error != 0 ? error : makeFolder(folder, S_IRWXU, true);
        if (error != 0) {
            return std::unexpected(QStringLiteral("The Trash folder cannot be created: ") +
                                   describeFileError(error, QFileInfo(folder).path()));
        }
    }
    return TrashFolder{trash, {}};
}

// A Trash folder on a volume that only this user may use: a real folder (never a link) of this user's, with its
// files/ and info/.
int makeOwnTrash(const QString &trash)
{
    if (const int error = makeFolder(trash, S_IRWXU, false); error != 0) {
        return error;
    }
    const auto status = entryStatus(trash, false);
    if (!status) {
        return status.error();
    }
    if (!S_ISDIR(status->st_mode) || status->st_uid != ::getuid()) {
        return EACCES;
    }
    const QString folders[] = {trash + QStringLiteral("/files"), trash + QStringLiteral("/info")};
    for (const QString &folder : folders) {
        if (const int error = makeFolder(folder, S_IRWXU, false); error != 0) {
            return error;
        }
    }
    return 0;
}

// The Trash at the top of the volume that holds folder (device): $topdir/.Trash/$uid where an administrator made a
// shared $topdir/.Trash (a real folder with the sticky bit), else $topdir/.Trash-$uid.
std::expected<TrashFolder, int> volumeTrash(const QString &folder, dev_t device)
{
    const QString topdir = QStorageInfo(QFileInfo(folder).canonicalFilePath()).rootPath();
    const auto top = entryStatus(topdir, false);
    if (topdir.isEmpty() || !top || top->st_dev != device) {
        return std::unexpected(EXDEV);
    }
    const QString base = topdir.endsWith(QLatin1Char('/')) ? topdir : topdir + QLatin1Char('/');
    const QString uid = QString::number(::getuid());
    const auto shared = entryStatus(base + QStringLiteral(".Trash"), false);
    if (shared && S_ISDIR(shared->st_mode) && (shared->st_mode & S_ISVTX) != 0) {
        const QString trash = base + QStringLiteral(".Trash/") + uid;
        if (makeOwnTrash(trash) == 0) {
            return TrashFolder{trash, topdir};
        }
    }
    const QString trash = base + QStringLiteral(".Trash-") + uid;
    if (const int error = makeOwnTrash(trash); error != 0) {
        return std::unexpected(error);
    }
    return TrashFolder{trash, topdir};
}

// "name", then "name-0001", "name-0002"... as QFile::moveToTrash names its entries.
QString trashName(const QString &name, int counter)
{
    if (counter == 0) {
        return name;
    }
    return name + QStringLiteral("-%1").arg(counter, 4, 10, QLatin1Char('0'));
}

// Writes all of data to fd, stored: a short or failed write, a failed sync or a size that does not match all fail.
// Answers 0 or the errno.
int writeWhole(int fd, const QByteArray &data)
{
    if (const int error = writeAll(fd, data.constData(), data.size()); error != 0) {
        return error;
    }
    struct stat status {};
    if (::fsync(fd) != 0 || ::fstat(fd, &status) != 0) {
        return errno;
    }
    return status.st_size == data.size() ? 0 : EIO;
}

// The entry's info file, info/<name>.trashinfo, under a name free in files/ and info/ alike. It is created
// exclusively, which reserves the name against other programs trashing at once, and written whole before anything
// moves: an item whose origin is not on disk is never in the Trash. Answers the name, or the text of the failure
// (nothing of the entry is left behind then).
std::expected<QString, QString> writeEntry(const TrashFolder &trash, const QString &path, const QString &shownPath)
{
    const QString relative = trash.topdir.isEmpty() ? QString() : QDir(trash.topdir).relativeFilePath(shownPath);
    const bool listRelative = !relative.isEmpty() && !relative.startsWith(QStringLiteral(".."));
    const QByteArray entry =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(listRelative ? relative : shownPath, "/") +
        "\nDeletionDate=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() +
        "\n";
    const QString baseName = QFileInfo(shownPath).fileName();
    const QString info = trash.path + QStringLiteral("/info/");
    const auto failed = [&](int error) {
        return std::unexpected(QString(QStringLiteral("Cannot write the Trash entry for ") + path +
                                       QStringLiteral(": ") + describeFileError(error, info.chopped(1))));
    };
    for (int counter = 0; counter <= 10000; ++counter) {
        const QString name = trashName(baseName, counter);
        if (entryExists(trash.path + QStringLiteral("/files/") + name)) {
            continue;
        }
        const QByteArray infoPath = QFile::encodeName(info + name + QStringLiteral(".trashinfo"));
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return failed(errno);
        }
        int error = writeWhole(fd, entry);
        if (::close(fd) != 0 && error == 0) {
            error = errno;
        }
        if (error != 0) {
            ::unlink(infoPath.constData());
            return failed(error);
        }
        return name;
    }
    return std::unexpected(QStringLiteral("No free name in the Trash for ") + path);
}

// Moves a link without following it, also onto another volume: a link is only its target text. Answers 0 or the
// errno; on a failure the link is where it was.
int moveLink(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (std::rename(source.constData(), target.constData()) == 0) {
        return 0;
    }
    if (errno != EXDEV) {
        return errno;
    }
    const std::expected<QByteArray, int> linkText = readLinkTarget(from);
    if (!linkText) {
        return linkText.error();
    }
    if (::symlink(linkText->constData(), target.constData()) != 0) {
        return errno;
    }
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        return error;
    }
    return 0;
}

// Renames from to to; a link may cross volumes (see moveLink), anything else stays on its own (EXDEV). Answers 0 or
// the errno.
int moveEntry(const QString &from, const QString &to, bool crossAsLink)
{
    if (crossAsLink) {
        return moveLink(from, to);
    }
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

// The item at path into trash/files, listed as shownPath, with its entry written first. A link may cross volumes;
// anything else stays on its own (EXDEV). On any failure the item is where it was and its entry is gone.
std::expected<TrashedItem, std::pair<int, QString>> moveInto(const TrashFolder &trash, const QString &path,
                                                             const QString &shownPath, bool crossAsLink)
{
    const auto name = writeEntry(trash, path, shownPath);
    if (!name) {
        return std::unexpected(std::pair{0, name.error()});
    }
    const TrashedItem item{trash.path + QStringLiteral("/files/") + *name,
                           trash.path + QStringLiteral("/info/") + *name + QStringLiteral(".trashinfo")};
    if (const int error = moveEntry(path, item.path, crossAsLink); error != 0) {
        QFile::remove(item.infoPath);
        return std::unexpected(std::pair{error, QString()});
    }
    return item;
}

// The freedesktop.org Trash, by hand rather than through QFile::moveToTrash: that one picks the Trash of a link's
// target instead of the link's own volume, and keeps an item in the Trash whose entry could not be written.
std::expected<TrashedItem, QString> trashItem(const QString &path, const QString &shownPath)
{
    const QString item = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString shown = QDir::cleanPath(QFileInfo(shownPath).absoluteFilePath());
    const QString folder = QFileInfo(item).path();
    // The entry itself, never what a link leads to: the link lies in its folder's volume, and goes as the link.
    const auto status = entryStatus(item, false);
    if (!status) {
        return std::unexpected(QStringLiteral("Nothing exists at ") + path);
    }
    const bool isLink = S_ISLNK(status->st_mode);
    const auto home = homeTrash();
    if (!home) {
        return std::unexpected(home.error());
    }
    const auto failure = [&](int error) {
        return std::unexpected(QString(QStringLiteral("Cannot move ") + path + QStringLiteral(" to the Trash: ") +
                                       describeFileError(error, folder)));
    };
    const auto finish =
        [&](const std::expected<TrashedItem, std::pair<int, QString>> &moved) -> std::expected<TrashedItem, QString> {
        if (moved) {
            return *moved;
        }
        if (moved.error().first == 0) {
            return std::unexpected(moved.error().second);
        }
        return failure(moved.error().first);
    };

    const auto homeStatus = entryStatus(home->path, true);
    if (homeStatus && homeStatus->st_dev == status->st_dev) {
        const auto moved = moveInto(*home, item, shown, false);
        // The same device seen through another mount still refuses the rename: then the volume's own Trash.
        if (moved || moved.error().first != EXDEV) {
            return finish(moved);
        }
    }
    const auto own = volumeTrash(folder, status->st_dev);
    if (own) {
        const auto moved = moveInto(*own, item, shown, false);
        if (moved || !isLink || moved.error().first != EXDEV) {
            return finish(moved);
        }
    }
    if (isLink) {
        // A link is only its target text, so the home Trash takes it from any volume.
        return finish(moveInto(*home, item, shown, true));
    }
    return failure(own.error());
}

} // namespace

std::expected<void, QString> QtTrash::moveToTrash(const QString &path)
{
    if (auto trashed = trashItem(path, path); !trashed) {
        return std::unexpected(trashed.error());
    }
    return {};
}

std::expected<TrashedItem, QString> QtTrash::moveToTrash(const QString &path, const QString &originalPath)
{
    return trashItem(path, originalPath);
}

std::expected<void, QString> QtTrash::putBack(const TrashedItem &item, const QString &path)
{
    const auto failure = [&](const QString &why) {
        return std::unexpected(QStringLiteral("Cannot take ") + path + QStringLiteral(" back from the Trash: ") + why);
    };
    const auto status = entryStatus(item.path, false);
    if (item.path.isEmpty() || !status) {
        return failure(QStringLiteral("it is no longer there"));
    }
    if (entryExists(path)) {
        return failure(QStringLiteral("something else is there"));
    }
    // Back the way it went: a link may have crossed volumes into the home Trash.
    if (const int error = moveEntry(item.path, path, S_ISLNK(status->st_mode)); error != 0) {
        return failure(describeFileError(error, QFileInfo(path).path()));
    }
    QFile::remove(item.infoPath);
    return {};
}

} // namespace mivolk
