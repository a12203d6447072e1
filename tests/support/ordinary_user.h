#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <sys/fsuid.h>
#include <unistd.h>

namespace mivolk::test {

// While it lives, the calling thread meets the file system as an ordinary user (nobody) rather than as root, who
// passes every permission check: folders left read-only then stop a write as they stop a person's. folder (a temp
// home) and all it holds are handed to that user first. Where the tests do not run as root, the thread already is an
// ordinary user and nothing changes. Only file-system checks change (the thread's fsuid): no other thread is touched.
class AsOrdinaryUser {
public:
    explicit AsOrdinaryUser(const QString &folder)
    {
        if (::geteuid() != 0) {
            return;
        }
        handOver(folder);
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            handOver(it.next());
        }
        ::setfsgid(kNobody);
        ::setfsuid(kNobody);
        m_changed = true;
    }
    ~AsOrdinaryUser()
    {
        if (m_changed) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    static void handOver(const QString &path) { (void)::lchown(QFile::encodeName(path).constData(), kNobody, kNobody); }

    bool m_changed = false;
};

} // namespace mivolk::test
