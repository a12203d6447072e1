#pragma once

#include "projects/local_file_operations.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace mivolk::test {

// The real file operations, made to fail on demand: after a number of successful writes or copies (a copy failing
// half-way), or on a move whose destination is listed; or a file system without the swap of two entries. Each failure
// first does nothing.
class FailingFileOperations : public LocalFileOperations {
public:
    std::expected<void, QString> write(const QByteArray &content, const QString &path) override
    {
        if (writesBeforeFailure >= 0 && writes++ >= writesBeforeFailure) {
            return std::unexpected(QStringLiteral("Disk full writing ") + path);
        }
        return LocalFileOperations::write(content, path);
    }
    std::expected<void, QString> copyTree(const QString &source, const QString &destination,
                                          std::vector<CopiedLink> *links = nullptr) override
    {
        if (failCopies) {
            // Half a copy: the folder is made, then the copy gives up.
            (void)createDirectory(destination);
            return std::unexpected(QStringLiteral("Disk full copying to ") + destination);
        }
        return LocalFileOperations::copyTree(source, destination, links);
    }
    std::expected<void, QString> moveItem(const QString &from, const QString &to) override
    {
        if (failMovesTo.contains(to)) {
            return std::unexpected(QStringLiteral("Cannot move ") + from + QStringLiteral(" to ") + to);
        }
        return LocalFileOperations::moveItem(from, to);
    }
    std::expected<Exchange, QString> exchangeItems(const QString &first, const QString &second) override
    {
        if (exchangeUnsupported) {
            return Exchange::unsupported;
        }
        return LocalFileOperations::exchangeItems(first, second);
    }

    int writesBeforeFailure = -1; // -1: never fail
    int writes = 0;
    bool failCopies = false;
    bool exchangeUnsupported = false; // as on a file system that cannot swap two entries
    QStringList failMovesTo;
};

} // namespace mivolk::test
