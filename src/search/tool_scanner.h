#pragma once

#include "search/tool_file_scanner.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

class QThreadPool;

namespace mivolk {

struct ToolScanOutput {
    QList<ToolItem> items;    // the tools of the successful results, in their order
    QList<ScanResult> status; // one per scanned entry, configured file and failed configured path
    // A configured path was there but could not be read or listed, so what it holds is unknown. A path that is not
    // there at all was read: it holds nothing.
    bool readFailed = false;
};

// Scans everything one provider configuration points to. Never fails: a failure is a result whose status is not
// success. Safe to call from any thread but the GUI thread (it blocks on the disk).
class ToolScanning {
public:
    virtual ~ToolScanning() = default;
    virtual ToolScanOutput scan(const ProviderConfig &providerConfig) const = 0;
};

class ToolScanner final : public ToolScanning {
public:
    ToolScanner(std::shared_ptr<const FolderScanner> folderScanner, std::shared_ptr<const FileScanner> fileScanner);
    // A default folder scanner over a default file scanner, and a default file scanner.
    static std::shared_ptr<ToolScanner> makeDefault(QThreadPool *pool = nullptr);

    // Categories in the map's order (the enumeration's), each category's paths in list order, one after another.
    ToolScanOutput scan(const ProviderConfig &providerConfig) const override;

private:
    ToolScanOutput scanPath(const QString &path, ToolCategory category, const QString &providerId) const;
    ToolScanOutput scanFolder(const QString &target, ToolCategory category, const QString &providerId) const;
    ToolScanOutput scanFile(const QString &target, ToolCategory category, const QString &providerId) const;

    std::shared_ptr<const FolderScanner> m_folderScanner;
    std::shared_ptr<const FileScanner> m_fileScanner;
};

// The same resolution as resolveSymlinkForScanner.
QString resolveSymlink(const QString &path);
// resolveSymlink(expandTilde(path)).
QString safePath(const QString &path);

} // namespace mivolk
