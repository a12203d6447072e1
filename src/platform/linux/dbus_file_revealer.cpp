/*
 * Reveals a path in the file manager. Folders open through the UrlOpener. A file goes to the
 * ShowItems call on the session bus, and when that call gets no reply, the file's containing
 * folder opens through the same opener instead.
 */
#include "platform/linux/dbus_file_revealer.h"

#include "base/app_logger.h"
#include "platform/url_opener.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::logger(QStringLiteral("UrlOpener"));
}

} // namespace

DBusFileRevealer::DBusFileRevealer(UrlOpener &opener, QString serviceName)
    : m_opener(opener), m_serviceName(std::move(serviceName))
{
}

bool DBusFileRevealer::revealInFileManager(const QString &path)
{
    const QFileInfo info(path);
    // An empty or missing path answers false without starting anything.
    if (path.isEmpty() || !info.exists()) {
        return false;
    }
    if (info.isDir()) {
        return m_opener.openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_serviceName, QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of fully encoded file URIs followed by a startup id, which is sent
    // empty here.
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
    // A file manager that is not running is started by the bus first: give it a few seconds.
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    qCInfo(log(), "No file manager shows %s selected (%s); opening its folder", qUtf8Printable(path),
           qUtf8Printable(answer.errorMessage()));
    // Any answer other than a reply falls back to the parent folder, whether it is an error, a
    // missing service or the five-second timeout; the opener's result becomes the method's answer.
    return m_opener.openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

} // namespace mivolk
