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

} // namespace

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    const QByteArray encoded = url.toEncoded();
    // An address never starts with "-", so the opener cannot read it as an option.
    if (encoded.isEmpty() || encoded.startsWith('-')) {
        return false;
    }
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty()) {
        if (QProcess::startDetached(xdgOpen, {QString::fromUtf8(encoded)})) {
            return true;
        }
        qCWarning(log(), "xdg-open could not be started for %s", encoded.constData());
    }
    GError *error = nullptr;
    if (g_app_info_launch_default_for_uri(encoded.constData(), nullptr, &error)) {
        return true;
    }
    qCWarning(log(), "No application opens %s: %s", encoded.constData(), error != nullptr ? error->message : "");
    g_clear_error(&error);
    return false;
}

} // namespace mivolk
