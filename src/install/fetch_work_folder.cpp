/*
 * Makes uniquely named work folders for fetches, holds an exclusive flock on each one while its
 * FetchWorkFolder lives, and deletes the tree when that object is destroyed. The lock lets
 * sweepLeftoverFetchFolders tell abandoned folders from busy ones. The sweep removes only folders
 * that match the name pattern, are owned by the effective user, were modified before the given
 * time, and whose lock it can take without waiting. Walking and removal use raw byte paths and
 * lstat, so a link is reported or removed as itself and never followed. readableName escapes the
 * bytes of a name that would not survive the file-name encoding.
 */
#include "install/fetch_work_folder.h"

#include "base/app_logger.h"
#include "base/file_errors.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>

#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mivolk {

namespace {

const QLoggingCategory &logger()
{
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("FetchWorkFolder"));
    return category;
}

constexpr char kNamePrefix[] = "mivolk-fetch-";

bool isWorkFolderName(const char *name)
{
    // The prefix test is a cheap first filter, and the pattern then requires the upper-case UUID
    // form that create writes.
    static const QRegularExpression pattern(QStringLiteral("^mivolk-fetch-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                                           "[0-9A-F]{4}-[0-9A-F]{12}$"));
    return std::strncmp(name, kNamePrefix, sizeof(kNamePrefix) - 1) == 0 &&
           pattern.match(QString::fromLatin1(name)).hasMatch();
}

// Opens the folder at path for its lock; -1 when it cannot be opened or is no folder.
int openForLock(const QByteArray &path)
{
    // O_NOFOLLOW makes a link in the folder's place fail instead of locking its target, and
    // O_DIRECTORY rejects a plain file.
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in a folder open for reading, "." and ".." left out, in the order it lists them.
QList<QByteArray> namesIn(DIR *dir)
{
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.append(QByteArray(entry->d_name));
        }
    }
    return names;
}

// Walks below folder, open as dir, which it closes; false once visit ended the walk. Each folder is open only while
// its names are read, so a walk of any depth holds one at a time.
bool walkIn(const QByteArray &folder, DIR *dir, const std::function<bool(const UnpackedEntry &)> &visit)
{
    const QList<QByteArray> names = namesIn(dir);
    ::closedir(dir);
    for (const QByteArray &name : names) {
        UnpackedEntry entry;
        entry.path = folder + '/' + name;
        DIR *below = nullptr;
        // A failed lstat or opendir is passed to visit through entry.error instead of stopping the
        // walk.
        if (::lstat(entry.path.constData(), &entry.status) != 0) {
            entry.error = errno;
        } else if (S_ISDIR(entry.status.st_mode)) {
            below = ::opendir(entry.path.constData());
            entry.error = below ? 0 : errno;
        }
        // visit sees a folder before anything inside it. Returning false ends the whole walk, and
        // the folder already opened for the next level is closed first.
        if (!visit(entry)) {
            if (below) {
                ::closedir(below);
            }
            return false;
        }
        if (below && !walkIn(entry.path, below, visit)) {
            return false;
        }
    }
    return true;
}

void removeTreeAt(const QByteArray &path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0) {
        return;
    }
    // Anything that is not a folder, links included, is unlinked, so a removal never reaches
    // through a link.
    if (!S_ISDIR(status.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    // unzip gives folders their stored permissions once it is done with them; their owner can take them back.
    if ((status.st_mode & S_IRWXU) != S_IRWXU) {
        ::chmod(path.constData(), (status.st_mode & 07777) | S_IRWXU);
    }
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(path.constData())) {
        names = namesIn(dir);
        ::closedir(dir);
    }
    // The names are read and the folder is closed before recursing, so only one folder is open at
    // a time. A folder that could not be listed is still passed to rmdir, which fails if the
    // folder has contents.
    for (const QByteArray &name : names) {
        removeTreeAt(path + '/' + name);
    }
    ::rmdir(path.constData());
}

} // namespace

QString FetchWorkFolder::defaultRoot()
{
    return QDir::tempPath();
}

std::expected<FetchWorkFolder, int> FetchWorkFolder::create(const QString &root)
{
    if (const int error = makeFolderPath(root); error != 0) {
        return std::unexpected(error);
    }
    // The UUID is upper-cased to match the pattern in isWorkFolderName.
    const QString path =
        root + u'/' + QLatin1String(kNamePrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray encoded = QFile::encodeName(path);
    // mkdir fails when the name already exists, so an existing folder is never taken over. The
    // process umask narrows the 0777 mode.
    if (::mkdir(encoded.constData(), 0777) != 0) {
        return std::unexpected(errno);
    }
    const int lock = openForLock(encoded);
    // LOCK_NB makes the lock succeed or fail at once. On failure, errno is saved before close and
    // rmdir can change it, and the empty folder is removed so that no unlocked work folder is left
    // behind.
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (lock >= 0) {
            ::close(lock);
        }
        ::rmdir(encoded.constData());
        return std::unexpected(error);
    }
    return FetchWorkFolder(path, lock);
}

FetchWorkFolder::FetchWorkFolder(QString path, int lock) : m_path(std::move(path)), m_lock(lock) {}

// The moved-from object is left with an empty path and a lock of -1, so its destructor neither
// removes nor closes anything.
FetchWorkFolder::FetchWorkFolder(FetchWorkFolder &&other) noexcept
    : m_path(std::exchange(other.m_path, QString())), m_lock(std::exchange(other.m_lock, -1))
{
}

FetchWorkFolder::~FetchWorkFolder()
{
    // The tree is removed before the lock is closed, so a sweep never finds this folder unlocked
    // while it still has contents.
    if (!m_path.isEmpty()) {
        removeUnpackedTree(m_path);
    }
    if (m_lock >= 0) {
        ::close(m_lock);
    }
}

void removeUnpackedTree(const QString &path)
{
    removeTreeAt(QFile::encodeName(path));
}

void walkUnpackedTree(const QByteArray &folder, const std::function<bool(const UnpackedEntry &)> &visit)
{
    if (DIR *dir = ::opendir(folder.constData())) {
        walkIn(folder, dir, visit);
    }
}

QString readableName(QByteArrayView name)
{
    QString readable;
    for (qsizetype at = 0; at < name.size();) {
        // The whole character that starts here, if one does: UTF-8 takes at most four bytes for one.
        qsizetype length = 0;
        // Tries lengths 1 to 4 and keeps the shortest run of bytes that survives the round trip. A
        // byte that starts no such run is written as \xHH, so byte 0xFF becomes "\xFF".
        for (qsizetype n = 1; n <= 4 && at + n <= name.size() && length == 0; ++n) {
            length = isCarriedName(name.sliced(at, n)) ? n : 0;
        }
        if (length > 0) {
            readable += QString::fromUtf8(name.sliced(at, length));
            at += length;
        } else {
            readable +=
                QStringLiteral("\\x") + QString::number(uchar(name.at(at)), 16).toUpper().rightJustified(2, u'0');
            ++at;
        }
    }
    return readable;
}

bool isCarriedName(QByteArrayView name)
{
    // A name is carried when decoding it to a QString and encoding it back gives the same bytes.
    // Otherwise the QString would name a different file.
    return QFile::encodeName(QFile::decodeName(name.toByteArray())) == name;
}

QStringList sweepLeftoverFetchFolders(const QString &root, const QDateTime &before)
{
    QStringList removed;
    const QByteArray encodedRoot = QFile::encodeName(root);
    DIR *dir = ::opendir(encodedRoot.constData());
    if (!dir) {
        return removed;
    }
    QList<QByteArray> candidates;
    while (const dirent *entry = ::readdir(dir)) {
        // The root is closed before any removal, and only names that match the work-folder pattern
        // are collected.
        if (isWorkFolderName(entry->d_name)) {
            candidates.append(encodedRoot + '/' + entry->d_name);
        }
    }
    ::closedir(dir);
    const qint64 beforeSeconds = before.toSecsSinceEpoch();
    for (const QByteArray &path : candidates) {
        struct stat status {};
        // Skips links, non-folders, folders owned by another user, and folders modified at or
        // after before, compared in whole seconds.
        if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
            status.st_mtim.tv_sec >= beforeSeconds) {
            continue;
        }
        const int lock = openForLock(path);
        if (lock < 0) {
            continue;
        }
        // A running fetch holds its folder's lock, in this process as in any other.
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            // The tree is removed while this lock is held. A folder whose lock someone else holds
            // is left for a later sweep.
            removeTreeAt(path);
            qCInfo(logger(), "🗑️ Removed what a fetch of an earlier run left: %s", path.constData());
            removed.append(QFile::decodeName(path));
        }
        ::close(lock);
    }
    return removed;
}

} // namespace mivolk
