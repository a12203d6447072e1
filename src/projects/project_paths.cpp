#include "projects/project_paths.h"

#include "base/path_utils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <sys/stat.h>

namespace mivolk {

namespace {

// As the kernel's limit on links followed in one lookup.
constexpr int kMaxLinkFollows = 40;

// Walks path component by component from `base` (an already resolved folder). Once a component is missing the rest
// is appended as text, since nothing below it can be a link yet. step, when given, sees each place before it is
// looked at.
std::optional<QString> resolveFrom(const QString &base, const QString &path, int &followsLeft,
                                   const LinkWalkStep *step = nullptr)
{
    QString current = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : base;
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool missing = false;
    for (const QString &component : components) {
        if (component == QLatin1String(".")) {
            continue;
        }
        if (component == QLatin1String("..")) {
            current = deletingLastPathComponent(current);
            continue;
        }
        QString next = joinPath(current, component);
        if (missing) {
            current = next;
            continue;
        }
        if (step && !(*step)(next)) {
            return std::nullopt;
        }
        const QByteArray native = QFile::encodeName(next);
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0) {
            missing = true;
            current = next;
            continue;
        }
        if (!S_ISLNK(info.st_mode)) {
            current = next;
            continue;
        }
        if (--followsLeft < 0) {
            return std::nullopt;
        }
        const std::expected<QByteArray, int> target = readLinkTarget(next);
        if (!target) {
            return std::nullopt;
        }
        std::optional<QString> resolved = resolveFrom(current, QFile::decodeName(*target), followsLeft, step);
        if (!resolved) {
            return std::nullopt;
        }
        current = *resolved;
    }
    return current;
}

} // namespace

QString withoutTrailingSlashes(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    return trimmed;
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty()) {
        return folder + name;
    }
    if (folder.endsWith(QLatin1Char('/'))) {
        return folder + name;
    }
    return folder + QLatin1Char('/') + name;
}

QString lastPathComponent(const QString &path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    if (trimmed == QLatin1String("/")) {
        return trimmed;
    }
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString deletingLastPathComponent(const QString &path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QStringLiteral(".");
    }
    if (slash == 0) {
        return QStringLiteral("/");
    }
    return trimmed.left(slash);
}

std::optional<QString> resolveSymlinks(const QString &path)
{
    return resolveSymlinks(path, {});
}

std::optional<QString> resolveSymlinks(const QString &path, const LinkWalkStep &step)
{
    int followsLeft = kMaxLinkFollows;
    const QString start = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QDir::currentPath();
    std::optional<QString> base = resolveFrom(QStringLiteral("/"), start, followsLeft);
    if (!base) {
        return std::nullopt;
    }
    return resolveFrom(*base, path, followsLeft, step ? &step : nullptr);
}

QString canonicalProjectPath(const QString &path)
{
    const QString expanded = expandTilde(path);
    if (std::optional<QString> resolved = resolveSymlinks(expanded)) {
        return *resolved;
    }
    return standardizedPath(QDir(expanded).absolutePath());
}

bool isContainedAfterResolvingLinks(const QString &target, const QString &root)
{
    if (!isPathInsideRoot(target, root)) {
        return false;
    }
    const QString standardTarget = standardizedPath(target);
    const QString standardRoot = standardizedPath(root);
    if (standardTarget == standardRoot) {
        return true;
    }
    const std::optional<QString> resolvedRoot = resolveSymlinks(standardRoot);
    if (!resolvedRoot) {
        return false;
    }
    // The walk from the resolved root over the components below it is the walk of the whole path, minus the
    // components already resolved.
    const QString below = standardTarget.mid(standardRoot == QLatin1String("/") ? 1 : standardRoot.size() + 1);
    const qsizetype slash = below.lastIndexOf(QLatin1Char('/'));
    int followsLeft = kMaxLinkFollows;
    const std::optional<QString> resolvedParent =
        slash < 0 ? resolvedRoot : resolveFrom(*resolvedRoot, below.left(slash), followsLeft);
    if (!resolvedParent) {
        return false;
    }
    return isPathInsideRoot(joinPath(*resolvedParent, below.mid(slash + 1)), *resolvedRoot);
}

} // namespace mivolk
