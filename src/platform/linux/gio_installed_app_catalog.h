#pragma once

#include "platform/installed_app_catalog.h"

#include <QtCore/QHash>

#include <mutex>
#include <optional>
#include <sys/types.h>

namespace mivolk {

// The desktop entries of the XDG data folders, read through GIO. The folders are read from the environment on
// every listing (GIO's own list of them is fixed for the life of the process), walked in XDG order so that an
// entry of the user's folder masks a system one of the same desktop-file id, and each file is parsed by GIO.
// A listing reads each file once; the next listing (after a folder changed) reads again only the files whose
// identity, size or times changed, and forgets the files that went.
class GioInstalledAppCatalog final : public InstalledAppCatalog {
public:
    QList<DesktopEntry> listApplications() const override;
    QStringList applicationDirectories() const override;
    std::expected<void, QString> launch(const DesktopEntry &entry) override;

    // The desktop-file id of a file below an applications folder: its relative path with "/" turned into "-".
    static QString desktopFileId(const QString &applicationsDirectory, const QString &filePath);

    // How many desktop files the last listing read and parsed (the others were answered from the last listing).
    int filesReadByLastListing() const;

    // What a file was when it was read: a change to any of these means it must be read again.
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;

        bool operator==(const FileStamp &) const = default;
    };

private:
    // A file's answer as read: the entry, or nothing for one that is hidden, not for menus or refused by GIO.
    struct Known {
        FileStamp stamp;
        std::optional<DesktopEntry> entry;
        bool loaded = false;        // false: refused by GIO
        QList<QByteArray> programs; // the installed programs the answer rests on
    };

    // The answer for one desktop file, from the last listing when its stamp is unchanged (read is then left
    // alone); nothing when it cannot be read.
    std::optional<Known> answerFor(const QString &path, bool &read) const;

    mutable std::mutex m_lock; // one listing at a time, over the answers below
    mutable QHash<QString, Known> m_known;
    mutable int m_filesRead = 0;
};

// Icons from the desktop's icon theme (or an icon file), with the generic application icon in place of a
// missing one.
class QtAppIconProvider final : public AppIconProvider {
public:
    QVariant icon(const QString &iconName, int size) override;
};

} // namespace mivolk
