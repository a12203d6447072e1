#include "projects/file_tree_copy.h"

#include "base/file_errors.h"
#include "base/path_utils.h"
#include "projects/component_paths.h"
#include "projects/project_paths.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mivolk {

namespace {

// Where a copy tells the links it makes: made, when set, takes each one's path inside the copy at root.
struct MadeLinks {
    std::vector<CopiedLink> *made = nullptr;
    QString root;
};

// absoluteTarget: a relative target is rewritten from the link's own folder, for a link that moves to another folder.
std::expected<void, QString> copyLink(const QString &source, const QString &destination, bool absoluteTarget,
                                      const MadeLinks &links)
{
    // The stored text keeps a relative target relative; QFileInfo::symLinkTarget would make it absolute.
    const std::expected<QByteArray, int> read = readLinkTarget(source);
    if (!read) {
        return std::unexpected(QStringLiteral("Cannot read the link ") + source + QStringLiteral(": ") +
                               systemErrorText(read.error()));
    }
    QByteArray target = *read;
    if (absoluteTarget && !target.startsWith('/')) {
        // Taken from the folder the kernel reads the link in, its links resolved, so that ".." climbs where it
        // climbs for the source; names stay bytes.
        const QByteArray path = QFile::encodeName(QDir::cleanPath(QFileInfo(source).absoluteFilePath()));
        const QByteArray written = PathWalker().placeOf(path).value_or(path);
        target = absoluteLinkText(parentOf(written), target);
    }
    if (::symlink(target.constData(), QFile::encodeName(destination).constData()) != 0) {
        return std::unexpected(QStringLiteral("Cannot create the link ") + destination + QStringLiteral(": ") +
                               systemErrorText(errno));
    }
    if (links.made) {
        links.made->push_back({QFile::encodeName(destination.mid(links.root.size() + 1)), target});
    }
    return {};
}

// Copies the bytes of from to to, a new file, then gives it from's permissions. Answers 0 or the errno of the
// failure. By hand rather than QFile::copy, which tries the system's temporary folder when the destination's is full
// and then reports the failed rename across volumes instead of the full disk.
int copyFileContent(int from, int to)
{
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(from, buffer.data(), size_t(buffer.size()));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (count == 0) {
            break;
        }
        if (const int error = writeAll(to, buffer.constData(), count); error != 0) {
            return error;
        }
    }
    struct stat status {};
    if (::fstat(from, &status) != 0 || ::fchmod(to, status.st_mode & 07777) != 0) {
        return errno;
    }
    return 0;
}

std::expected<void, QString> copyFile(const QString &source, const QString &destination)
{
    const QByteArray target = QFile::encodeName(destination);
    const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        return std::unexpected(QStringLiteral("Cannot copy ") + source + QStringLiteral(": ") + systemErrorText(errno));
    }
    const int to = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (to < 0) {
        const int error = errno;
        ::close(from);
        return std::unexpected(QStringLiteral("Cannot create ") + destination + QStringLiteral(": ") +
                               describeFileError(error, QFileInfo(destination).path()));
    }
    int error = copyFileContent(from, to);
    ::close(from);
    // A write the file system took in but could not store shows here (a full network share).
    if (::close(to) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(target.constData());
        return std::unexpected(QStringLiteral("Cannot copy ") + source + QStringLiteral(": ") + systemErrorText(error));
    }
    return {};
}

std::expected<void, QString> copyEntry(const QFileInfo &source, const QString &destination, const MadeLinks &links);

// A link counts when it leads to something; folders are walked without following links, so a loop ends.
bool isContent(const QFileInfo &entry)
{
    return entry.isSymLink() ? entry.exists() : !entry.isDir();
}

std::expected<void, QString> copyFolder(const QFileInfo &source, const QString &destination, const MadeLinks &links)
{
    const QString sourcePath = source.absoluteFilePath();
    if (!source.isReadable() || !source.isExecutable()) {
        return std::unexpected(QStringLiteral("Cannot read the folder ") + sourcePath);
    }
    if (::mkdir(QFile::encodeName(destination).constData(), 0777) != 0) {
        return std::unexpected(QStringLiteral("Cannot create the folder ") + destination + QStringLiteral(": ") +
                               describeFileError(errno, QFileInfo(destination).path()));
    }
    QDirIterator it(sourcePath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (auto copied = copyEntry(entry, destination + QLatin1Char('/') + entry.fileName(), links); !copied) {
            return copied;
        }
    }
    // Permissions last, so that a read-only source folder does not block filling its copy; the copy stays its
    // owner's to name its files in and to remove, as a read-only source's would not be.
    struct stat status {};
    if (::stat(QFile::encodeName(sourcePath).constData(), &status) == 0) {
        ::chmod(QFile::encodeName(destination).constData(), (status.st_mode & 07777) | S_IRWXU);
    }
    return {};
}

std::expected<void, QString> copyEntry(const QFileInfo &source, const QString &destination, const MadeLinks &links)
{
    if (source.isSymLink()) {
        return copyLink(source.absoluteFilePath(), destination, false, links);
    }
    if (source.isDir()) {
        return copyFolder(source, destination, links);
    }
    if (source.isFile()) {
        return copyFile(source.absoluteFilePath(), destination);
    }
    if (!source.exists()) {
        return std::unexpected(QStringLiteral("Nothing exists at ") + source.absoluteFilePath());
    }
    return std::unexpected(QStringLiteral("Not a regular file: ") + source.absoluteFilePath());
}

} // namespace

std::expected<void, QString> copyFileTree(const QString &source, const QString &destination,
                                          std::vector<CopiedLink> *links)
{
    if (entryExists(destination)) {
        return std::unexpected(QStringLiteral("Already exists: ") + destination);
    }
    const QFileInfo info(source);
    if (info.isDir() && !info.isSymLink() && isResolvedPathInside(destination, source)) {
        return std::unexpected(QStringLiteral("Cannot copy a folder into itself: ") + destination);
    }
    const MadeLinks made{links, destination};
    if (info.isSymLink()) {
        return copyLink(info.absoluteFilePath(), destination, true, made);
    }
    return copyEntry(info, destination, made);
}

std::expected<void, QString> checkSourceHasContent(const QString &source)
{
    const QFileInfo info(source);
    if (info.isSymLink() && !info.exists()) {
        return std::unexpected(QStringLiteral("The source is a link that points nowhere: ") + source);
    }
    if (!info.exists()) {
        return std::unexpected(QStringLiteral("The source does not exist: ") + source);
    }
    if (isContent(info)) {
        return {};
    }
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (isContent(it.fileInfo())) {
            return {};
        }
    }
    return std::unexpected(QStringLiteral("The source folder is empty: ") + source);
}

} // namespace mivolk
