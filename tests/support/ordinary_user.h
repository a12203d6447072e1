#pragma once

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <grp.h>
#include <unistd.h>

namespace mivolk::test {

// Makes this process an ordinary user (nobody) for good when it runs as root, handing folder (its temp home) and all
// it holds to that user first: root passes every permission check, a person does not. For a child test only (see
// child_test.h): there is no way back. Where the tests do not run as root, the process already is an ordinary user.
inline bool becomeOrdinaryUser(const QString &folder)
{
    if (::geteuid() != 0) {
        return true;
    }
    constexpr uid_t kNobody = 65534;
    const auto handOver = [](const QString &path) {
        return ::lchown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
    };
    bool handed = handOver(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        handed = handOver(it.next()) && handed;
    }
    return handed && ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

} // namespace mivolk::test
