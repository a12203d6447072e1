#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QString>

#include <expected>
#include <functional>

namespace mivolk {

// Reading and writing the application's JSON files. Writes are atomic (temporary file, then one rename), so a
// reader never sees half a file and a failed write leaves the earlier file whole.
enum class JsonFileError { notFound, readFailed, notJson, folderNotCreated, writeFailed, notRegularFile, tooLarge };

// No file of ours is near this; anything larger is treated as unreadable rather than read into memory.
inline constexpr qint64 kMaxJsonFileBytes = 16 * 1024 * 1024;

QString jsonFileErrorText(JsonFileError error);

// The parsed document; notFound when nothing is at the path, readFailed when it can't be read (a folder, no
// permission), notRegularFile for a pipe, device, socket or a link to one (never waited on: the open does not
// block), tooLarge past kMaxJsonFileBytes, notJson when the bytes don't parse.
std::expected<QJsonDocument, JsonFileError> readJsonFile(const QString &path);

// Indented, one member per line; object members are always in ascending order of their names.
QByteArray prettyJson(const QJsonDocument &document);

// Writes data to path atomically. With createFolder the containing folder is made first (with its parents). What is
// at path must be a regular file or nothing (a link to a regular file is written through): a pipe, a device, a
// folder or a link leading to one or to nowhere is never replaced nor written through (notRegularFile).
std::expected<void, JsonFileError> writeFileAtomically(const QString &path, const QByteArray &data,
                                                       bool createFolder = false);

// Moves a file that could not be read out of the way, to "<path>.corrupt-<UTC yyyyMMdd-HHmmss>" (with "-2", "-3"
// ... appended when that name is taken), so that it is never lost when defaults take its place. Only a regular file
// (or a folder) is moved: a pipe, a device or a link to one is left where it is. Answers the new path, or an empty
// text when nothing was moved. With tell, the kept-aside listener hears of it.
QString keepFileAside(const QString &path, const QDateTime &now, bool tell = false);

// Whether what is at path (links followed) is a regular file or a folder: what keepFileAside moves.
bool canKeepFileAside(const QString &path);

// Hears of each file kept aside with tell: its path and the path it was kept as. Called on the thread that kept it.
// The application sets one to tell the user; none is set by default. Files kept aside while none was set are told
// to the next one set, at once.
using KeptAsideListener = std::function<void(const QString &path, const QString &keptPath)>;
void setKeptAsideListener(KeptAsideListener listener);

// An advisory lock (flock) on "<path>.lock" beside a JSON file, held for its lifetime, so that the load-change-save
// sequences of several processes on one file follow each other instead of overwriting each other. Waits a few
// seconds at most for another holder; a lock that can't be had is logged and the work goes on without it.
class JsonFileLock {
public:
    explicit JsonFileLock(const QString &path);
    ~JsonFileLock();
    JsonFileLock(const JsonFileLock &) = delete;
    JsonFileLock &operator=(const JsonFileLock &) = delete;

    bool isLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace mivolk
