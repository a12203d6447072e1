#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <expected>

namespace mivolk {

// A leading "~" becomes the home folder ("~" alone gives the home folder); any other path is returned unchanged.
QString expandTilde(const QString &path);

// True when path, standardized, equals root or lies below it ("root/..."). Pure text: no file is touched.
bool isPathInsideRoot(const QString &path, const QString &root);

// The standardized form of a path: "." and ".." folded, no trailing "/" (but "/" itself).
QString standardizedPath(const QString &path);

// True for a name that is one path component: not empty, no "/", not "." or "..".
bool isSinglePathComponent(const QString &name);

// True when anything is at path: a file, a folder, or a symbolic link (a dangling link counts).
bool entryExists(const QString &path);

// The target text of the symbolic link at path, exactly as stored (a relative target stays relative), or the errno
// of the failure.
std::expected<QByteArray, int> readLinkTarget(const QString &path);

// A path as it may stand in an error text or a log line: each control character (NUL included, which would cut a C
// string) shown as its visible symbol ("a\0b" gives "a␀b").
QString printablePath(const QString &path);

} // namespace mivolk
