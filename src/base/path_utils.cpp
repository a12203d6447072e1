#include "base/path_utils.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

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

bool entryExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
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
    const QString prefix = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
    return p.startsWith(prefix);
}

} // namespace mivolk
