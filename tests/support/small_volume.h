#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace mivolk::test {

// A small volume of its own (tmpfs) mounted on a folder while it lives: a disk that can be filled to the last byte,
// another volume for cross-volume moves, a read-only mount. Mounting needs root; where it is not permitted,
// isMounted() is false and the test skips.
class SmallVolume {
public:
    explicit SmallVolume(const QString &folder, const QByteArray &options = "size=1m") : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", encoded().constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallVolume()
    {
        if (m_mounted) {
            ::umount2(encoded().constData(), MNT_DETACH);
        }
    }
    SmallVolume(const SmallVolume &) = delete;
    SmallVolume &operator=(const SmallVolume &) = delete;

    bool isMounted() const { return m_mounted; }
    QString path(const QString &relative) const { return m_folder + QLatin1Char('/') + relative; }

    // Writes a file until not one byte more fits. True when the volume answered "no space".
    bool fill() const
    {
        const int fd =
            ::open(QFile::encodeName(path(QStringLiteral(".filler"))).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            return false;
        }
        const QByteArray block(64 * 1024, 'f');
        qsizetype size = block.size();
        int error = 0;
        while (size > 0) {
            if (::write(fd, block.constData(), size_t(size)) < 0) {
                error = errno;
                size /= 2; // the last pages take smaller writes
            }
        }
        ::close(fd);
        return error == ENOSPC;
    }
    // Takes one file slot after another until the volume has none left (for a volume mounted with nr_inodes).
    bool fillSlots() const
    {
        for (int n = 0;; ++n) {
            const int fd = ::open(QFile::encodeName(path(QStringLiteral(".slot-%1").arg(n))).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0) {
                return errno == ENOSPC;
            }
            ::close(fd);
        }
    }
    bool makeReadOnly() const
    {
        return ::mount(nullptr, encoded().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray encoded() const { return QFile::encodeName(m_folder); }

    QString m_folder;
    bool m_mounted = false;
};

} // namespace mivolk::test
