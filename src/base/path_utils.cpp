/*
 * Path text helpers that touch no file, plus two that ask the file system: one checks existence
 * and counts dangling links, one reads raw link targets.
 */
#include "base/path_utils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace mivolk {

QString expandTilde(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~'))) {
        return path;
    }
    return QDir::homePath() + path.mid(1);
}

QString standardizedPath(const QString &path)
{
    if (path.isEmpty()) {
        return path;
    }
    QString cleaned = QDir::cleanPath(path);
    return cleaned;
}

bool isSinglePathComponent(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

bool entryExists(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows the link, so a dangling link fails it, while isSymLink() still sees the
    // link itself.
    return info.exists() || info.isSymLink();
}

std::expected<QByteArray, int> readLinkTarget(const QString &path)
{
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), target.size());
    if (length < 0) {
        return std::unexpected(errno);
    }
    // A length equal to the buffer size means readlink may have filled the buffer and cut the
    // target short.
    if (length >= target.size()) {
        return std::unexpected(ENAMETOOLONG); // the text was cut short
    }
    target.truncate(length);
    return target;
}

bool isPathInsideRoot(const QString &path, const QString &root)
{
    const QString p = standardizedPath(path);
    const QString r = standardizedPath(root);
    if (p.isEmpty() || r.isEmpty()) {
        return false;
    }
    if (p == r) {
        return true;
    }
    // The added slash keeps a sibling with a longer name from matching: "/data2" is not inside
    // "/data".
    const QString prefix = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
    return p.startsWith(prefix);
}

QString printablePath(const QString &path)
{
    QString shown = path;
    for (QChar &c : shown) {
        if (c.unicode() < 0x20) {
            // Unicode control pictures: each code below 0x20 maps to U+2400 plus that code, so a
            // tab (0x09) shows as U+2409.
            c = QChar(char16_t(0x2400 + c.unicode()));
        } else if (c.unicode() == 0x7f) {
            c = QChar(char16_t(0x2421));
        }
    }
    return shown;
}

} // namespace mivolk
