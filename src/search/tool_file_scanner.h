#pragma once

#include "config/tool_model.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <expected>
#include <memory>
#include <optional>

class QThreadPool;

namespace mivolk {

// What became of one scanned entry. The path is the one the case names (see the scanners).
struct ScanStatus {
    enum class Kind {
        invalidPath, // not there, hidden, not the kind of item expected, or its scan failed
        unreadable,  // there, but reading it failed
        missing,     // a configured path that does not exist at all
        success
    };
    Kind kind = Kind::success;
    QString path; // empty for success

    static ScanStatus invalidPath(const QString &path) { return {Kind::invalidPath, path}; }
    static ScanStatus unreadable(const QString &path) { return {Kind::unreadable, path}; }
    static ScanStatus missing(const QString &path) { return {Kind::missing, path}; }
    static ScanStatus success() { return {Kind::success, {}}; }

    bool isValid() const { return kind == Kind::success; }
    bool operator==(const ScanStatus &) const = default;
};

// For a failure the item only names the entry that failed.
struct ScanResult {
    ToolItem toolItem;
    ScanStatus status;
};

struct FileScannerError {
    enum class Kind { invalidPath, unreadable, parsingError, other };
    Kind kind = Kind::invalidPath;
    QString path;
    bool operator==(const FileScannerError &) const = default;
};

// The status a scanner records for a file it could not scan. entryPath names the failed entry (the folder's entry, or
// the configured file); an unreadable file is named by its own resolved path.
ScanStatus scanStatus(const FileScannerError &error, const QString &entryPath);

struct FolderScannerError {
    // listingFailed: the folder was there and readable but listing it failed (errno in the text).
    enum class Kind { invalidPath, unreadable, scanFailed, listingFailed };
    Kind kind = Kind::invalidPath;
    QString path;
    bool operator==(const FolderScannerError &) const = default;
};

// One component file to one tool item. Implementations must be safe to call from several threads at once: a folder's
// files are scanned in parallel.
class FileScanner {
public:
    virtual ~FileScanner() = default;
    // A present item, an absent one (nothing to list), or an error.
    virtual std::expected<std::optional<ToolItem>, FileScannerError>
    scanFile(const QString &path, ToolCategory category, const QString &providerId) const = 0;
};

// One category folder, one level deep, to one result per entry.
class FolderScanner {
public:
    virtual ~FolderScanner() = default;
    virtual std::expected<QList<ScanResult>, FolderScannerError> scanFolder(const QString &path, ToolCategory category,
                                                                            const QString &providerId) const = 0;
};

// Markdown files ("md" in any case) give their front matter's name, description and icon; an agent's "agent.json"
// gives the folder's name with its "name" (as "displayName") and "description"; any other file its base name.
// Only as much of a markdown file is read as its front matter needs.
class DefaultFileScanner final : public FileScanner {
public:
    std::expected<std::optional<ToolItem>, FileScannerError> scanFile(const QString &path, ToolCategory category,
                                                                      const QString &providerId) const override;

    // The scan of one file that the caller has already opened (O_NONBLOCK; closed here). requested is the path as
    // given, resolved the path it was read at (the end of its links). Lets the folder scanner hand over what it found
    // without a second look at the disk.
    static std::expected<std::optional<ToolItem>, FileScannerError> scanOpened(int fd, const QString &requested,
                                                                               const QString &resolved,
                                                                               ToolCategory category,
                                                                               const QString &providerId);
};

// Lists a folder in the file system's order; hidden names are skipped; a sub-folder stands for its entry file
// (skill.md, then SKILL.md; for agents agent.json or else the folder itself). The entries' files are read in
// parallel on the pool; the results keep the listing order.
class DefaultFolderScanner final : public FolderScanner {
public:
    explicit DefaultFolderScanner(std::shared_ptr<const FileScanner> fileScanner, QThreadPool *pool = nullptr);

    std::expected<QList<ScanResult>, FolderScannerError> scanFolder(const QString &path, ToolCategory category,
                                                                    const QString &providerId) const override;

private:
    std::shared_ptr<const FileScanner> m_fileScanner;
    QThreadPool *m_pool;
};

// A path that is itself a symbolic link becomes where its chain of links ends, every link on the way resolved (a
// dangling chain gives the path it leads to, which is not there); anything else, and a looping chain, gives the path
// unchanged.
QString resolveSymlinkForScanner(const QString &path);
bool isHiddenFile(const QString &name);

// The last path component without its last extension ("notes.txt" gives "notes").
QString toolNameFromPath(const QString &path);

} // namespace mivolk
