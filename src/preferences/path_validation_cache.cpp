/*
 * Resolves stored folder paths and tracks which of them fail a check. updatePaths replaces the set
 * of tracked paths, and refresh rebuilds the set of missing paths from nothing by running the
 * checker on each tracked path.
 */
#include "preferences/path_validation_cache.h"

#include "base/path_utils.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace mivolk {

std::optional<QString> absoluteFolderPath(const QString &storedPath)
{
    const QString expanded = expandTilde(storedPath);
    // "~/src" becomes absolute once expanded, but "src" stays relative and gives none.
    if (expanded.isEmpty() || !QDir::isAbsolutePath(expanded)) {
        return std::nullopt;
    }
    return expanded;
}

PathValidationCache::PathValidationCache(const QStringList &paths, Checker checker)
    : m_checker(checker ? std::move(checker) : Checker(&PathValidationCache::existsOnDisk))
{
    updatePaths(paths);
}

void PathValidationCache::updatePaths(const QStringList &paths)
{
    // Duplicate stored paths collapse into one tracked entry.
    m_paths = QSet<QString>(paths.cbegin(), paths.cend());
    refresh();
}

void PathValidationCache::refresh()
{
    m_invalidPaths.clear();
    for (const QString &path : std::as_const(m_paths)) {
        if (!m_checker(path)) {
            m_invalidPaths.insert(path);
        }
    }
}

bool PathValidationCache::existsOnDisk(const QString &storedPath)
{
    const std::optional<QString> path = absoluteFolderPath(storedPath);
    return path && QFileInfo::exists(*path);
}

} // namespace mivolk
