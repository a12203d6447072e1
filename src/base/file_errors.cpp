#include "base/file_errors.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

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
    if (isFolder(path, followLink)) {
        return 0;
    }
    return error == EEXIST ? ENOTDIR : error;
}

int makeFolderPath(const QString &path)
{
    if (isFolder(path, true)) {
        return 0;
    }
    const QString parent = QFileInfo(path).path();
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
        written += count;
    }
    return 0;
}

} // namespace mivolk
