/*
 * Copies a fixture file or folder tree to a destination, then gives the owner write permission on
 * the copy and on every entry beneath it, hidden ones included; returns false only when the copy
 * itself fails.
 */
#include "component_test_support.h"

#include "projects/file_tree_copy.h"

#include <QtCore/QDirIterator>

namespace mivolk::test {

bool copyFixtureTree(const QString &source, const QString &destination)
{
    // The destination's parent is made first, so a nested destination whose folders don't exist
    // yet can still be copied into.
    QDir().mkpath(QFileInfo(destination).absolutePath());
    if (!copyFileTree(source, destination)) {
        return false;
    }
    // Published fixtures are read-only; the copies must be writable like a user's own files.
    const auto makeWritable = [](const QString &path) {
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    };
    makeWritable(destination);
    if (QFileInfo(destination).isDir()) {
        QDirIterator it(destination, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            makeWritable(it.next());
        }
    }
    return true;
}

} // namespace mivolk::test
