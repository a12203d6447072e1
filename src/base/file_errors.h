#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <expected>
#include <sys/types.h>

class QIODevice;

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

// Writes all of data to device; on failure, why in words. A file open without Qt's buffer (QIODevice::Unbuffered) is
// written through its descriptor with writeAll: on a disk that runs out part-way, Qt's own write answers a short count
// and leaves the reason "Unknown error". Any other device is written as it writes itself.
std::expected<void, QString> writeWhole(QIODevice &device, const QByteArray &data);

// Writes data to the file at path atomically (QSaveFile): what is there is replaced by the whole of data or not at
// all. On failure, why in words, as the system gives them.
std::expected<void, QString> saveFileAtomically(const QString &path, const QByteArray &data);

} // namespace mivolk
