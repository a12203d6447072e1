#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <expected>
#include <vector>

namespace mivolk {

// A link that a copy made: its path inside the copy, as bytes ("" for a copy that is itself a link), and its text.
struct CopiedLink {
    QByteArray path;
    QByteArray text;

    bool operator==(const CopiedLink &) const = default;
};

// Every file-system change made when components are placed or installed goes through here, so that tests can make
// any one step fail. Errors are readable reasons naming the path.
class FileOperations {
public:
    virtual ~FileOperations() = default;

    // Creates the folder and every missing folder above it; an existing folder is no error.
    virtual std::expected<void, QString> createDirectory(const QString &path) = 0;
    // Writes the bytes to the file atomically, replacing a file that is there.
    virtual std::expected<void, QString> write(const QByteArray &content, const QString &path) = 0;
    // Copies a file, link or folder tree to a destination that does not exist yet (links copied as links). links,
    // when given, is told each link the copy made.
    virtual std::expected<void, QString> copyTree(const QString &source, const QString &destination,
                                                  std::vector<CopiedLink> *links = nullptr) = 0;
    // Renames; fails when anything is at to.
    virtual std::expected<void, QString> moveItem(const QString &from, const QString &to) = 0;
    // Swaps the two entries (files, links or folders, same file system) in one step, so that no moment exists when
    // either path is empty. unsupported: the file system has no such swap and nothing was changed.
    enum class Exchange { exchanged, unsupported };
    virtual std::expected<Exchange, QString> exchangeItems(const QString &first, const QString &second) = 0;
    // Removes a file or link (never its target), or a folder with all its contents.
    virtual std::expected<void, QString> removeItem(const QString &path) = 0;
    // Removes the folder only while it is empty (a link is never followed); anything else fails and stays.
    virtual std::expected<void, QString> removeEmptyFolder(const QString &path) = 0;

    // Whether anything, a dangling link included, is at path.
    virtual bool exists(const QString &path) const = 0;
    // Whether path leads to a folder (a link to a folder counts).
    virtual bool isDirectory(const QString &path) const = 0;
};

} // namespace mivolk
