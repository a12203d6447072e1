/*
 * Turns a provider's configured paths into tool items and statuses. Each path is first expanded
 * and resolved through its links, then looked at with stat and sent to the folder scanner or the
 * file scanner. A failure becomes one status holding a placeholder item, with readFailed set
 * whenever the failure leaves unknown what the path holds. scan merges the output of every path,
 * category by category, in the config's order.
 */
#include "search/tool_scanner.h"

#include "base/path_utils.h"
#include "projects/project_paths.h"

#include <QtCore/QFile>

#include <cerrno>
#include <sys/stat.h>

namespace mivolk {

namespace {

// The failure output has no items and exactly one status, whose item has a fresh UUID and only
// names the path.
ToolScanOutput failure(const QString &name, const QString &path, ToolCategory category, const QString &providerId,
                       ScanStatus status, bool readFailed)
{
    return {{},
            {ScanResult{ToolItem{QUuid::createUuid(), name, category, path, providerId, {}, {}}, std::move(status)}},
            readFailed};
}

// Whether nothing is at path: the one outcome of a failed look that says what the path holds (nothing).
bool isAbsent(const QString &path)
{
    // Only ENOENT or ENOTDIR count as absent. Any other error, such as EACCES, or a path that stat
    // succeeds on, gives false.
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

QString resolveSymlink(const QString &path)
{
    return resolveSymlinkForScanner(path);
}

QString safePath(const QString &path)
{
    // The tilde is expanded first, so a link named with "~" is resolved at its expanded path.
    return resolveSymlink(expandTilde(path));
}

ToolScanner::ToolScanner(std::shared_ptr<const FolderScanner> folderScanner,
                         std::shared_ptr<const FileScanner> fileScanner)
    : m_folderScanner(std::move(folderScanner)), m_fileScanner(std::move(fileScanner))
{
}

std::shared_ptr<ToolScanner> ToolScanner::makeDefault(QThreadPool *pool)
{
    // A single file scanner serves both configured files and the files found inside folders, so
    // both are read the same way. A null pool makes the folder scanner use Qt's global pool.
    auto fileScanner = std::make_shared<const DefaultFileScanner>();
    return std::make_shared<ToolScanner>(std::make_shared<const DefaultFolderScanner>(fileScanner, pool), fileScanner);
}

ToolScanOutput ToolScanner::scan(const ProviderConfig &providerConfig) const
{
    ToolScanOutput output;
    // A disabled provider gives empty output with readFailed false.
    if (!providerConfig.isEnabled) {
        return output;
    }
    for (auto it = providerConfig.categoryPaths.cbegin(); it != providerConfig.categoryPaths.cend(); ++it) {
        for (const QString &path : it.value()) {
            ToolScanOutput part = scanPath(path, it.key(), providerConfig.id);
            output.items.append(std::move(part.items));
            output.status.append(std::move(part.status));
            // A single path whose read failed marks the whole provider's output as read-failed.
            output.readFailed = output.readFailed || part.readFailed;
        }
    }
    return output;
}

ToolScanOutput ToolScanner::scanPath(const QString &path, ToolCategory category, const QString &providerId) const
{
    const QString target = safePath(path);
    struct stat info;
    // The status names the path as configured, not the resolved target.
    if (::stat(QFile::encodeName(target).constData(), &info) != 0) {
        // A folder on the way that can't be searched hides whether the path is there.
        return failure(lastPathComponent(path), path, category, providerId, ScanStatus::missing(path),
                       !isAbsent(target));
    }
    if (S_ISDIR(info.st_mode)) {
        return scanFolder(target, category, providerId);
    }
    ToolScanOutput output = scanFile(target, category, providerId);
    // A configured file that is a link is read at its target but moved or removed as the link.
    if (const QString listed = expandTilde(path); listed != target) {
        for (ToolItem &item : output.items) {
            item.listedPath = listed;
        }
    }
    return output;
}

ToolScanOutput ToolScanner::scanFolder(const QString &target, ToolCategory category, const QString &providerId) const
{
    auto results = m_folderScanner->scanFolder(target, category, providerId);
    if (!results) {
        const FolderScannerError &error = results.error();
        ScanStatus status;
        bool readFailed = true;
        switch (error.kind) {
        case FolderScannerError::Kind::invalidPath:
            status = ScanStatus::invalidPath(error.path);
            // readFailed stays true if something is still at the target but is not a folder, and
            // turns false once the target is confirmed absent.
            readFailed = !isAbsent(target); // gone since it was found
            break;
        case FolderScannerError::Kind::unreadable:
        case FolderScannerError::Kind::scanFailed:
            status = ScanStatus::unreadable(error.path);
            break;
        case FolderScannerError::Kind::listingFailed:
            // A listing failure is reported at the target, with readFailed true.
            status = ScanStatus::invalidPath(target);
            break;
        }
        return failure(lastPathComponent(target), target, category, providerId, status, readFailed);
    }
    ToolScanOutput output;
    output.items.reserve(results->size());
    // Only successful entries become items, while status keeps every entry's result, failures
    // included.
    for (const ScanResult &result : *results) {
        if (result.status.isValid()) {
            output.items.append(result.toolItem);
        }
    }
    output.status = std::move(*results);
    return output;
}

ToolScanOutput ToolScanner::scanFile(const QString &target, ToolCategory category, const QString &providerId) const
{
    const auto item = m_fileScanner->scanFile(target, category, providerId);
    if (!item) {
        // A hidden file, or one gone since it was found, holds no component; any other failure leaves it unknown.
        return failure(lastPathComponent(target), target, category, providerId, scanStatus(item.error(), target),
                       item.error().kind != FileScannerError::Kind::invalidPath);
    }
    if (!*item) {
        // An absent item gives no items and no status.
        return {};
    }
    // The item appears twice: once in items and once in its success status.
    return {{**item}, {ScanResult{**item, ScanStatus::success()}}, false};
}

} // namespace mivolk
