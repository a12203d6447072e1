/*
 * Declares the local-file-system overrides of FileOperations and one shared instance.
 */
#pragma once

#include "platform/file_operations.h"

namespace mivolk {

// The file operations on the local file system.
class LocalFileOperations : public FileOperations {
public:
    std::expected<void, QString> createDirectory(const QString &path) override;
    std::expected<void, QString> write(const QByteArray &content, const QString &path) override;
    std::expected<void, QString> copyTree(const QString &source, const QString &destination,
                                          std::vector<CopiedLink> *links = nullptr) override;
    // Fails rather than replace an existing target.
    std::expected<void, QString> moveItem(const QString &from, const QString &to) override;
    // An unsupported file system is reported as a value rather than an error.
    std::expected<Exchange, QString> exchangeItems(const QString &first, const QString &second) override;
    // Removes a folder with its contents, and a link as the link itself.
    std::expected<void, QString> removeItem(const QString &path) override;
    // Removes only an empty folder.
    std::expected<void, QString> removeEmptyFolder(const QString &path) override;
    bool exists(const QString &path) const override;
    bool isDirectory(const QString &path) const override;

    // One shared instance: the operations keep no state.
    static LocalFileOperations &shared();
};

} // namespace mivolk
