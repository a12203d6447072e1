#pragma once

#include <QtCore/QString>

#include <sys/types.h>

namespace mivolk {

// The system's own words for an errno value, as strerror gives them ("No space left on device").
QString systemErrorText(int error);

// Why a change in folder failed, in words: on a read-only volume "the folder <folder> is read-only", otherwise the
// system's own words.
QString describeFileError(int error, const QString &folder);

// Creates the folder (with mode) unless a folder is there; followLink: a link to a folder counts as the folder.
// Answers 0 or the errno of the failure, which QDir's calls do not give.
int makeFolder(const QString &path, mode_t mode, bool followLink);

// The folder and every missing one above it, as QDir::mkpath does; 0 or the errno of the failure.
int makeFolderPath(const QString &path);

// Writes all size bytes to fd, going on after short writes and interruptions; 0 or the errno of the failure.
int writeAll(int fd, const char *data, qsizetype size);

} // namespace mivolk
