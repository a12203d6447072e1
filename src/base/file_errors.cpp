/*
 * Wraps POSIX folder creation and writes so that failures come back as an errno or in words,
 * rather than as Qt's bare booleans. makeFolderPath climbs to the first existing folder and
 * creates downward through makeFolder. saveFileAtomically opens a QSaveFile unbuffered, so
 * writeWhole writes straight to its descriptor; it cancels on any failure and commits only a
 * complete write.
 */
#include "base/file_errors.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace mivolk {

namespace {

bool isFolder(const QString &path, bool followLink)
{
    struct stat status {};
    const QByteArray name = QFile::encodeName(path);
    // followLink chooses stat, which looks through a link to its target, or lstat, which looks at
    // the link itself.
    return (followLink ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) == 0 &&
           S_ISDIR(status.st_mode);
}

} // namespace

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString describeFileError(int error, const QString &folder)
{
    if (error == EROFS) {
        return QStringLiteral("the folder ") + folder + QStringLiteral(" is read-only");
    }
    return systemErrorText(error);
}

int makeFolder(const QString &path, mode_t mode, bool followLink)
{
    if (::mkdir(QFile::encodeName(path).constData(), mode) == 0) {
        return 0;
    }
    const int error = errno;
    // A folder already there, whether made earlier or by another process meanwhile, counts as
    // success whatever mkdir reported.
    if (isFolder(path, followLink)) {
        return 0;
    }
    // EEXIST with no folder there means a file or another entry holds the name, reported as
    // ENOTDIR.
    return error == EEXIST ? ENOTDIR : error;
}

int makeFolderPath(const QString &path)
{
    if (isFolder(path, true)) {
        return 0;
    }
    const QString parent = QFileInfo(path).path();
    // The path of a root such as "/" or of "." is itself, which ends the recursion.
    if (parent != path) {
        if (const int error = makeFolderPath(parent); error != 0) {
            return error;
        }
    }
    return makeFolder(path, 0777, true);
}

int writeAll(int fd, const char *data, qsizetype size)
{
    qsizetype written = 0;
    while (written < size) {
        const ssize_t count = ::write(fd, data + written, size_t(size - written));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A short write advances by what was written, and the loop writes the rest.
        written += count;
    }
    return 0;
}

std::expected<void, QString> writeWhole(QIODevice &device, const QByteArray &data)
{
    auto *file = qobject_cast<QFileDevice *>(&device);
    if (file != nullptr && file->openMode().testFlag(QIODevice::Unbuffered) && file->handle() >= 0) {
        if (const int error = writeAll(file->handle(), data.constData(), data.size()); error != 0) {
            return std::unexpected(systemErrorText(error));
        }
        return {};
    }
    if (device.write(data) != data.size()) {
        return std::unexpected(device.errorString());
    }
    return {};
}

std::expected<void, QString> saveFileAtomically(const QString &path, const QByteArray &data)
{
    // Unbuffered: every byte is on its way before the commit, so a write the disk cuts short fails here rather than
    // in a flush whose count nobody sees, and a cut file is never committed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return std::unexpected(file.errorString());
    }
    if (auto written = writeWhole(file, data); !written) {
        file.cancelWriting();
        return written;
    }
    if (!file.commit()) {
        return std::unexpected(file.errorString());
    }
    return {};
}

} // namespace mivolk
