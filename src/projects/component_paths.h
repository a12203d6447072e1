#pragma once

#include <QtCore/QString>

namespace mivolk {

// True when anything is at path: a file, a folder, or a symbolic link (a dangling link counts).
bool entryExists(const QString &path);

// The absolute path with every symbolic link resolved as far as the path exists, dangling links included; the part
// that does not exist yet is appended as written (standardized).
QString resolvedPath(const QString &path);

// Containment on resolved paths, so that a linked folder cannot redirect a write outside root.
bool isResolvedPathInside(const QString &path, const QString &root);

// Whether two paths lead to the same place once links are resolved.
bool isSameResolvedPath(const QString &a, const QString &b);

} // namespace mivolk
