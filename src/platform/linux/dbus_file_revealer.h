#pragma once

#include "platform/file_revealer.h"

#include <QtCore/QString>

namespace mivolk {

class UrlOpener;

// Folders open through the URL opener; a file is shown selected through the file manager's
// org.freedesktop.FileManager1.ShowItems call on the session bus, and where no file manager answers it, its folder
// opens instead.
class DBusFileRevealer final : public FileRevealer {
public:
    // opener must outlive the revealer. serviceName: the bus name to call (tests stand their own in its place).
    explicit DBusFileRevealer(UrlOpener &opener, QString serviceName = QStringLiteral("org.freedesktop.FileManager1"));

    bool revealInFileManager(const QString &path) override;

private:
    UrlOpener &m_opener;
    QString m_serviceName;
};

} // namespace mivolk
