#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace mivolk {

// A stored folder path as a place on disk: a leading "~" expanded to the home folder; none when the path is still
// not absolute, since a relative one would land wherever the application happens to run.
std::optional<QString> absoluteFolderPath(const QString &storedPath);

// The folder paths the Providers tab watches, and those of them that are missing on disk. Paths are kept and
// compared exactly as stored; only the check itself expands "~". GUI thread.
class PathValidationCache {
public:
    // True when something is at the stored path. Default: the disk, after absoluteFolderPath (a path that is not
    // absolute counts as missing).
    using Checker = std::function<bool(const QString &storedPath)>;

    explicit PathValidationCache(const QStringList &paths, Checker checker = {});

    // Tracks exactly these paths from now on, and checks them.
    void updatePaths(const QStringList &paths);
    // Checks the tracked paths again.
    void refresh();

    const QSet<QString> &invalidPaths() const { return m_invalidPaths; }
    bool isMissing(const QString &path) const { return m_invalidPaths.contains(path); }

    static bool existsOnDisk(const QString &storedPath);

private:
    Checker m_checker;
    QSet<QString> m_paths;
    QSet<QString> m_invalidPaths;
};

} // namespace mivolk
