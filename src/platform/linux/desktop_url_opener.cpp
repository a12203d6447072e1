#include "platform/linux/desktop_url_opener.h"

#include "base/app_logger.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>

#include <gio/gio.h>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::logger(QStringLiteral("UrlOpener"));
}

// BROWSER lists commands separated by ':'; each gets the address in place of "%s", or as its last argument. The
// first that starts opens it.
bool startBrowserFromEnvironment(const QString &address)
{
    const QStringList commands = qEnvironmentVariable("BROWSER").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &command : commands) {
        QStringList words = QProcess::splitCommand(command);
        if (words.isEmpty()) {
            continue;
        }
        const QString program = QStandardPaths::findExecutable(words.takeFirst());
        if (program.isEmpty()) {
            continue;
        }
        bool placed = false;
        for (QString &word : words) {
            if (word.contains(QLatin1String("%s"))) {
                word.replace(QLatin1String("%s"), address);
                placed = true;
            }
        }
        if (!placed) {
            words.append(address);
        }
        if (QProcess::startDetached(program, words)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    const QByteArray encoded = url.toEncoded();
    // An address without a scheme names nothing an application could be found for (and one starting with "-" could
    // be read as an option).
    if (!url.isValid() || url.scheme().isEmpty()) {
        qCWarning(log(), "Not an address to open: %s", encoded.constData());
        return false;
    }
    GError *error = nullptr;
    if (g_app_info_launch_default_for_uri(encoded.constData(), nullptr, &error)) {
        return true;
    }
    const QByteArray reason = error != nullptr ? QByteArray(error->message) : QByteArray();
    g_clear_error(&error);
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        startBrowserFromEnvironment(QString::fromUtf8(encoded))) {
        return true;
    }
    qCWarning(log(), "No application opens %s: %s", encoded.constData(), reason.constData());
    return false;
}

} // namespace mivolk
