#pragma once

#include "platform/installed_app_catalog.h"

namespace mivolk {

// The desktop entries of the XDG data folders, read through GIO. The folders are read from the environment on
// every listing (GIO's own list of them is fixed for the life of the process), walked in XDG order so that an
// entry of the user's folder masks a system one of the same desktop-file id, and each file is parsed by GIO.
class GioInstalledAppCatalog final : public InstalledAppCatalog {
public:
    QList<DesktopEntry> listApplications() const override;
    QStringList applicationDirectories() const override;
    std::expected<void, QString> launch(const DesktopEntry &entry) override;

    // The desktop-file id of a file below an applications folder: its relative path with "/" turned into "-".
    static QString desktopFileId(const QString &applicationsDirectory, const QString &filePath);
};

// Icons from the desktop's icon theme (or an icon file), with the generic application icon in place of a
// missing one.
class QtAppIconProvider final : public AppIconProvider {
public:
    QVariant icon(const QString &iconName, int size) override;
};

} // namespace mivolk
