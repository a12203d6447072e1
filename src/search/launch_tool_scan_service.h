#pragma once

#include "config/tool_model.h"
#include "projects/project_component_scanner.h"
#include "search/tool_scanner.h"

#include <QtCore/QFuture>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

namespace mivolk {

class NotificationCenter;
class ProviderConfigStore;
class ToolsManager;

inline const QString kToolScanDidComplete = QStringLiteral("toolScanDidComplete");

// Where the scan reads the provider configurations from. Never fails.
class ProviderConfigSource {
public:
    virtual ~ProviderConfigSource() = default;
    virtual QList<ProviderConfig> getConfigs() const = 0;
};

// Reads providers.json without ever writing it. A missing, unreadable or undecodable file, or one where no
// configuration is both enabled and has a category folder, gives the fallback: Claude Code's four folders under
// the home folder.
class DefaultProviderConfigSource final : public ProviderConfigSource {
public:
    // filePath: empty for the standard providers.json; homeDirectory: empty for the user's home folder.
    explicit DefaultProviderConfigSource(QString filePath = {}, QString homeDirectory = {});

    QList<ProviderConfig> getConfigs() const override;
    QList<ProviderConfig> defaultConfigs() const;
    const QString &fileURL() const { return m_filePath; }

private:
    QString m_filePath;
    QString m_homeDirectory;
};

// Reads providers.json afresh through the application's one provider store, with the fallback of
// DefaultProviderConfigSource when the store cannot load or lists nothing usable.
class StoreProviderConfigSource final : public ProviderConfigSource {
public:
    // homeDirectory: empty for the user's home folder.
    StoreProviderConfigSource(ProviderConfigStore &store, QString homeDirectory = {});

    QList<ProviderConfig> getConfigs() const override;

private:
    ProviderConfigStore &m_store;
    QString m_homeDirectory;
};

// Keeps the tools manager up to date with one background scan at a time: the enabled providers' global folders, then
// every valid registered project. Every started scan ends with "toolScanDidComplete" posted on the GUI thread, after
// the lists are stored. A scan that finds nothing empties the lists, unless a configured path could not be read:
// then they are kept.
class LaunchToolScanService {
public:
    struct Dependencies {
        std::shared_ptr<const ToolScanning> scanner;
        std::shared_ptr<const ProviderConfigSource> configSource;
        ToolsManager *toolsManager = nullptr;
        // The project part of the scan (scanAllValidProjects over the registry), run on the scan's thread.
        std::function<QList<ProjectComponent>()> projectScan;
        NotificationCenter *notificationCenter = nullptr; // lives on the GUI thread
        std::function<void(const QString &)> log;         // any thread
        // true on the starting thread, false on the scan's thread: a receiver that drives widgets hops itself.
        std::function<void(bool)> onScanStateChanged;
        QThreadPool *pool = nullptr; // none: the global pool
    };

    explicit LaunchToolScanService(Dependencies dependencies);
    // Waits for a running scan, which refers to this service.
    ~LaunchToolScanService();
    LaunchToolScanService(const LaunchToolScanService &) = delete;
    LaunchToolScanService &operator=(const LaunchToolScanService &) = delete;

    // Returns at once: true when a scan was started, false when one already runs. Any thread.
    bool startBackgroundScan();
    bool isScanning() const;
    // Blocks until the running scan (if any) has ended; for tests and shutdown.
    void waitForScan();

private:
    void performBackgroundScan();
    void log(const QString &message) const;

    Dependencies m_deps;
    mutable std::mutex m_stateLock;
    bool m_isScanning = false;
    QFuture<void> m_running;
};

} // namespace mivolk
