#include "platform/qt_trash.h"

#include "base/path_utils.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace mivolk {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// QFile::moveToTrash falls back to the current folder when it cannot create the home Trash (for example while
// $XDG_DATA_HOME does not exist yet), so the home Trash is made first and the call refused when that fails.
// Answers the home Trash folder, or an empty text.
QString ensureHomeTrash()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome)) {
        return {};
    }
    const QString trash = dataHome + QStringLiteral("/Trash");
    if (!QFileInfo(trash).isDir()) {
        if (!QDir().mkdir(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            return {};
        }
    }
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info"))) {
        return {};
    }
    return trash;
}

// "name", then "name-0001", "name-0002"... as QFile::moveToTrash names its entries.
QString trashName(const QFileInfo &item, int counter)
{
    if (counter == 0) {
        return item.fileName();
    }
    return item.fileName() + QStringLiteral("-%1").arg(counter, 4, 10, QLatin1Char('0'));
}

// Moves a link without following it, also onto another volume: a link is only its target text.
std::expected<void, QString> moveLink(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (std::rename(source.constData(), target.constData()) == 0) {
        return {};
    }
    if (errno != EXDEV) {
        return std::unexpected(systemError(errno));
    }
    const std::expected<QByteArray, int> linkText = readLinkTarget(from);
    if (!linkText) {
        return std::unexpected(systemError(linkText.error()));
    }
    if (::symlink(linkText->constData(), target.constData()) != 0) {
        return std::unexpected(systemError(errno));
    }
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        return std::unexpected(systemError(error));
    }
    return {};
}

enum class HomeTrashMove { moved, otherVolume };

// Moves the item at path into the home Trash with its freedesktop.org entry, files/<name> and info/<name>.trashinfo,
// listed as shownPath (the item's own path, or the path it was swapped out of). A link goes as the link, also to
// another volume; any other item on another volume is left where it is (otherVolume), for the volume's own Trash.
std::expected<HomeTrashMove, QString> moveIntoHomeTrash(const QString &path, const QString &shownPath,
                                                        const QString &trash, bool isLink)
{
    const QFileInfo shown(QDir::cleanPath(QFileInfo(shownPath).absoluteFilePath()));
    const QString files = trash + QStringLiteral("/files/");
    const QString info = trash + QStringLiteral("/info/");
    QFile infoFile;
    QString name;
    // The info file is created exclusively first: it reserves the name against other programs trashing at once.
    for (int counter = 0; !infoFile.isOpen(); ++counter) {
        if (counter > 10000) {
            return std::unexpected(QStringLiteral("No free name in the Trash for ") + path);
        }
        name = trashName(shown, counter);
        if (entryExists(files + name)) {
            continue;
        }
        infoFile.setFileName(info + name + QStringLiteral(".trashinfo"));
        if (!infoFile.open(QIODevice::NewOnly | QIODevice::WriteOnly) && QFileInfo::exists(infoFile.fileName())) {
            continue;
        }
        if (!infoFile.isOpen()) {
            return std::unexpected(QStringLiteral("Cannot write the Trash entry for ") + path + QStringLiteral(": ") +
                                   infoFile.errorString());
        }
    }
    const QByteArray entry =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(shown.filePath(), "/") +
        "\nDeletionDate=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() +
        "\n";
    if (infoFile.write(entry) != entry.size() || !infoFile.flush()) {
        const QString reason = infoFile.errorString();
        infoFile.close();
        infoFile.remove();
        return std::unexpected(QStringLiteral("Cannot write the Trash entry for ") + path + QStringLiteral(": ") +
                               reason);
    }
    infoFile.close();
    if (isLink) {
        if (auto moved = moveLink(path, files + name); !moved) {
            infoFile.remove();
            return std::unexpected(QStringLiteral("Cannot move ") + path + QStringLiteral(" to the Trash: ") +
                                   moved.error());
        }
        return HomeTrashMove::moved;
    }
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(files + name).constData()) != 0) {
        const int error = errno;
        infoFile.remove();
        if (error == EXDEV) {
            return HomeTrashMove::otherVolume;
        }
        return std::unexpected(QStringLiteral("Cannot move ") + path + QStringLiteral(" to the Trash: ") +
                               systemError(error));
    }
    return HomeTrashMove::moved;
}

// The home Trash folder, once something is known to be at path to go there.
std::expected<QString, QString> homeTrashFor(const QFileInfo &info, const QString &path)
{
    if (!info.exists() && !info.isSymLink()) {
        return std::unexpected(QStringLiteral("Nothing exists at ") + path);
    }
    const QString trash = ensureHomeTrash();
    if (trash.isEmpty()) {
        return std::unexpected(QStringLiteral("The Trash folder cannot be created"));
    }
    return trash;
}

} // namespace

std::expected<void, QString> QtTrash::moveToTrash(const QString &path)
{
    const QFileInfo info(path);
    const auto homeTrash = homeTrashFor(info, path);
    if (!homeTrash) {
        return std::unexpected(homeTrash.error());
    }
    const QString &trash = *homeTrash;
    if (!info.exists()) {
        // QFile::moveToTrash refuses a link whose target has gone, yet such a link is what a removal must take away.
        auto moved = moveIntoHomeTrash(path, path, trash, true);
        if (!moved) {
            return std::unexpected(moved.error());
        }
        return {};
    }
    QFile file(path);
    if (!file.moveToTrash()) {
        return std::unexpected(file.errorString().isEmpty()
                                   ? QStringLiteral("Cannot move ") + path + QStringLiteral(" to the Trash")
                                   : file.errorString());
    }
    return {};
}

std::expected<void, QString> QtTrash::moveToTrash(const QString &path, const QString &originalPath)
{
    const QFileInfo info(path);
    const auto homeTrash = homeTrashFor(info, path);
    if (!homeTrash) {
        return std::unexpected(homeTrash.error());
    }
    const QString &trash = *homeTrash;
    const auto moved = moveIntoHomeTrash(path, originalPath, trash, info.isSymLink());
    if (!moved) {
        return std::unexpected(moved.error());
    }
    if (*moved == HomeTrashMove::otherVolume) {
        return moveToTrash(path);
    }
    return {};
}

} // namespace mivolk
