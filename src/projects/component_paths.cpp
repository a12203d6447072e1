#include "projects/component_paths.h"

#include "base/path_utils.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

namespace mivolk {

namespace {

constexpr int kMaxLinkHops = 40;

QString resolvedPath(const QString &path, int hops)
{
    const QString absolute =
        standardizedPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    QString prefix = absolute;
    QStringList tail;
    while (!QFileInfo::exists(prefix)) {
        const QFileInfo info(prefix);
        if (info.isSymLink() && hops < kMaxLinkHops) {
            // A dangling link: what a write through it would create lies at its target.
            QString target = info.symLinkTarget();
            if (!tail.isEmpty()) {
                target += QLatin1Char('/') + tail.join(QLatin1Char('/'));
            }
            return resolvedPath(target, hops + 1);
        }
        if (prefix == u"/") {
            break;
        }
        tail.prepend(info.fileName());
        prefix = info.path();
    }
    QString base = QFileInfo(prefix).canonicalFilePath();
    if (base.isEmpty()) {
        base = prefix;
    }
    if (tail.isEmpty()) {
        return base;
    }
    return standardizedPath(base + QLatin1Char('/') + tail.join(QLatin1Char('/')));
}

} // namespace

bool entryExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString resolvedPath(const QString &path)
{
    return resolvedPath(path, 0);
}

bool isResolvedPathInside(const QString &path, const QString &root)
{
    return isPathInsideRoot(resolvedPath(path), resolvedPath(root));
}

bool isSameResolvedPath(const QString &a, const QString &b)
{
    return resolvedPath(a) == resolvedPath(b);
}

} // namespace mivolk
