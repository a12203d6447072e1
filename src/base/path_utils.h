#pragma once

#include <QtCore/QString>

namespace mivolk {

// A leading "~" becomes the home folder ("~" alone gives the home folder); any other path is returned unchanged.
QString expandTilde(const QString &path);

// True when path, standardized, equals root or lies below it ("root/..."). Pure text: no file is touched.
bool isPathInsideRoot(const QString &path, const QString &root);

// The standardized form of a path: "." and ".." folded, no trailing "/" (but "/" itself).
QString standardizedPath(const QString &path);

// True when anything is at path: a file, a folder, or a symbolic link (a dangling link counts).
bool entryExists(const QString &path);

} // namespace mivolk
