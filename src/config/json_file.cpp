#include "config/json_file.h"

#include "base/path_utils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonParseError>
#include <QtCore/QSaveFile>

namespace mivolk {

QString jsonFileErrorText(JsonFileError error)
{
    switch (error) {
    case JsonFileError::notFound:
        return QStringLiteral("The file does not exist");
    case JsonFileError::readFailed:
        return QStringLiteral("The file could not be read");
    case JsonFileError::notJson:
        return QStringLiteral("The file does not hold valid JSON");
    case JsonFileError::folderNotCreated:
        return QStringLiteral("The folder could not be created");
    case JsonFileError::writeFailed:
        return QStringLiteral("The file could not be written");
    }
    return {};
}

std::expected<QJsonDocument, JsonFileError> readJsonFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return std::unexpected(JsonFileError::notFound);
    }
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        return std::unexpected(JsonFileError::readFailed);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::unexpected(JsonFileError::readFailed);
    }
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return std::unexpected(JsonFileError::notJson);
    }
    return document;
}

QByteArray prettyJson(const QJsonDocument &document)
{
    // QJsonObject keeps its members sorted by name, so the indented form is also the sorted-keys form.
    return document.toJson(QJsonDocument::Indented);
}

std::expected<void, JsonFileError> writeFileAtomically(const QString &path, const QByteArray &data, bool createFolder)
{
    if (createFolder && !QDir().mkpath(QFileInfo(path).absolutePath())) {
        return std::unexpected(JsonFileError::folderNotCreated);
    }
    // Unbuffered: a write cut short (a full disk) shows in write()'s count; a buffered save would commit the cut file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(data) != data.size() || !file.commit()) {
        return std::unexpected(JsonFileError::writeFailed);
    }
    return {};
}

QString keepFileAside(const QString &path, const QDateTime &now)
{
    const QString base = path + QStringLiteral(".corrupt-") + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 2; entryExists(target); ++n) {
        target = base + QLatin1Char('-') + QString::number(n);
    }
    // QDir::rename also moves a folder that sits where the file belongs.
    return QDir().rename(path, target) ? target : QString();
}

} // namespace mivolk
