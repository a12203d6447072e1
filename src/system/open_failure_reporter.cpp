#include "system/open_failure_reporter.h"

#include "base/toast_manager.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

namespace mivolk {

namespace {

QString absolutePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

OpenFailureReporter::OpenFailureReporter(UrlOpener &opener, FileRevealer &revealer, ToastManager &toasts)
    : m_opener(opener), m_revealer(revealer), m_toasts(toasts)
{
}

bool OpenFailureReporter::openUrl(const QUrl &url)
{
    if (m_opener.openUrl(url)) {
        return true;
    }
    m_toasts.showWarning(openFailureMessage(url));
    return false;
}

bool OpenFailureReporter::revealInFileManager(const QString &path)
{
    if (m_revealer.revealInFileManager(path)) {
        return true;
    }
    m_toasts.showWarning(revealFailureMessage(path));
    return false;
}

QString OpenFailureReporter::openFailureMessage(const QUrl &url)
{
    if (!url.isLocalFile()) {
        // As it was handed over, so that it can be typed or pasted elsewhere; a password in it is not shown.
        return QStringLiteral("Could not open %1: no application on this desktop opens it")
            .arg(url.toString(QUrl::RemovePassword | QUrl::FullyEncoded));
    }
    const QString path = absolutePath(url.toLocalFile());
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("Could not open %1: it does not exist").arg(path);
    }
    return (info.isDir() ? QStringLiteral("Could not open the folder: %1")
                         : QStringLiteral("Could not open the file: %1"))
        .arg(path);
}

QString OpenFailureReporter::revealFailureMessage(const QString &path)
{
    const QString shown = absolutePath(path);
    const QFileInfo info(shown);
    if (!info.exists()) {
        return QStringLiteral("Could not show %1: it does not exist").arg(shown);
    }
    // A folder is opened, not shown in its parent, so its failure reads as an open's.
    if (info.isDir()) {
        return openFailureMessage(QUrl::fromLocalFile(shown));
    }
    return QStringLiteral("Could not show the file: %1").arg(shown);
}

} // namespace mivolk
