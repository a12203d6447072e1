#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QString>

#include <expected>

namespace mivolk {

// Reading and writing the application's JSON files. Writes are atomic (temporary file, then one rename), so a
// reader never sees half a file and a failed write leaves the earlier file whole.
enum class JsonFileError { notFound, readFailed, notJson, folderNotCreated, writeFailed };

QString jsonFileErrorText(JsonFileError error);

// The parsed document; notFound when nothing is at the path, readFailed when it can't be read (a folder, no
// permission), notJson when the bytes don't parse.
std::expected<QJsonDocument, JsonFileError> readJsonFile(const QString &path);

// Indented, one member per line; object members are always in ascending order of their names.
QByteArray prettyJson(const QJsonDocument &document);

// Writes data to path atomically. With createFolder the containing folder is made first (with its parents).
std::expected<void, JsonFileError> writeFileAtomically(const QString &path, const QByteArray &data,
                                                       bool createFolder = false);

// Moves a file that could not be read out of the way, to "<path>.corrupt-<UTC yyyyMMdd-HHmmss>" (with "-2", "-3"
// ... appended when that name is taken), so that it is never lost when defaults take its place. Answers the new
// path, or an empty text when the move failed.
QString keepFileAside(const QString &path, const QDateTime &now);

} // namespace mivolk
