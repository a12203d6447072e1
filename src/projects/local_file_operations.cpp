/*
 * Implements FileOperations with direct calls on the local file system. Every failure becomes a
 * message that names the path and, where the call sets errno, adds the system's error text. Moves
 * and swaps use Linux renameat2, so a move does not replace what is at the target and a swap is
 * atomic; the other operations go through Qt and shared path helpers.
 */
#include "projects/local_file_operations.h"

#include "base/file_errors.h"
#include "base/path_utils.h"
#include "projects/file_tree_copy.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace mivolk {

std::expected<void, QString> LocalFileOperations::createDirectory(const QString &path)
{
    // The error is described against the parent folder: creating /a/b/c reports on /a/b.
    if (const int error = makeFolderPath(path); error != 0) {
        return std::unexpected(QStringLiteral("Cannot create the folder ") + path + QStringLiteral(": ") +
                               describeFileError(error, QFileInfo(path).path()));
    }
    return {};
}

std::expected<void, QString> LocalFileOperations::write(const QByteArray &content, const QString &path)
{
    if (auto saved = saveFileAtomically(path, content); !saved) {
        return std::unexpected(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + saved.error());
    }
    return {};
}

std::expected<void, QString> LocalFileOperations::copyTree(const QString &source, const QString &destination,
                                                           std::vector<CopiedLink> *links)
{
    return copyFileTree(source, destination, links);
}

std::expected<void, QString> LocalFileOperations::moveItem(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing an existing target.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    int error = errno;
    // std::rename replaces an existing target, so the existence test here is what keeps the
    // no-replace rule on these file systems.
    if (error == EINVAL || error == ENOSYS) {
        // A file system without no-replace renames: test, then rename.
        if (entryExists(to)) {
            error = EEXIST;
        } else if (std::rename(source.constData(), target.constData()) == 0) {
            return {};
        } else {
            error = errno;
        }
    }
    return std::unexpected(QStringLiteral("Cannot move ") + from + QStringLiteral(" to ") + to + QStringLiteral(": ") +
                           systemErrorText(error));
}

std::expected<FileOperations::Exchange, QString> LocalFileOperations::exchangeItems(const QString &first,
                                                                                    const QString &second)
{
    const QByteArray a = QFile::encodeName(first);
    const QByteArray b = QFile::encodeName(second);
    // Both entries must exist; on success each path holds what the other held.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0) {
        return Exchange::exchanged;
    }
    const int error = errno;
    // File systems without the swap (some network and FUSE ones) say so in one of these ways.
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        return Exchange::unsupported;
    }
    return std::unexpected(QStringLiteral("Cannot swap ") + first + QStringLiteral(" and ") + second +
                           QStringLiteral(": ") + systemErrorText(error));
}

std::expected<void, QString> LocalFileOperations::removeItem(const QString &path)
{
    const QFileInfo info(path);
    if (!entryExists(path)) {
        return std::unexpected(QStringLiteral("Cannot remove ") + path + QStringLiteral(": nothing is there"));
    }
    // A link to a folder goes through QFile::remove and is removed as a link; only a real folder
    // is removed together with its contents.
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed) {
        return std::unexpected(QStringLiteral("Cannot remove ") + path);
    }
    return {};
}

std::expected<void, QString> LocalFileOperations::removeEmptyFolder(const QString &path)
{
    // rmdir fails on a folder that still has entries, so nothing inside a folder is ever removed
    // here.
    if (::rmdir(QFile::encodeName(path).constData()) != 0) {
        return std::unexpected(QStringLiteral("Cannot remove the folder ") + path + QStringLiteral(": ") +
                               systemErrorText(errno));
    }
    return {};
}

bool LocalFileOperations::exists(const QString &path) const
{
    return entryExists(path);
}

bool LocalFileOperations::isDirectory(const QString &path) const
{
    // QFileInfo follows links, so a link to a folder counts as a folder.
    return QFileInfo(path).isDir();
}

LocalFileOperations &LocalFileOperations::shared()
{
    static LocalFileOperations operations;
    return operations;
}

} // namespace mivolk
