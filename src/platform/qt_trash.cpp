#include "platform/qt_trash.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace mivolk {

namespace {

// QFile::moveToTrash falls back to the current folder when it cannot create the home Trash (for example while
// $XDG_DATA_HOME does not exist yet), so the home Trash is made first and the call refused when that fails.
bool ensureHomeTrash()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome)) {
        return false;
    }
    const QString trash = dataHome + QStringLiteral("/Trash");
    if (!QFileInfo(trash).isDir()) {
        if (!QDir().mkdir(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            return false;
        }
    }
    return QDir().mkpath(trash + QStringLiteral("/files")) && QDir().mkpath(trash + QStringLiteral("/info"));
}

} // namespace

std::expected<void, QString> QtTrash::moveToTrash(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return std::unexpected(QStringLiteral("Nothing exists at ") + path);
    }
    if (!ensureHomeTrash()) {
        return std::unexpected(QStringLiteral("The Trash folder cannot be created"));
    }
    QFile file(path);
    if (!file.moveToTrash()) {
        return std::unexpected(file.errorString().isEmpty()
                                   ? QStringLiteral("Cannot move ") + path + QStringLiteral(" to the Trash")
                                   : file.errorString());
    }
    return {};
}

} // namespace mivolk
