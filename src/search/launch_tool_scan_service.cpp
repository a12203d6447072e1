/*
 * Supplies provider configurations for the tool scan and runs that scan on a thread pool. Both
 * configuration sources fall back to Claude Code's four folders under a home folder when the
 * configuration is missing or lists nothing usable. startBackgroundScan claims the scanning flag
 * under m_stateLock, then starts performBackgroundScan on the pool. When the scan ends, the task
 * clears the flag, reports the state change and queues the completion notice to the GUI thread.
 * performBackgroundScan scans each enabled provider, then the projects, and hands both lists to
 * the tools manager.
 */
#include "search/launch_tool_scan_service.h"

#include "base/app_constants.h"
#include "base/notification_center.h"
#include "config/json_file.h"
#include "config/provider_config_store.h"
#include "search/tools_manager.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QThreadPool>

namespace mivolk {

namespace {

// Claude Code's four folders: what the scan reads when the configuration gives nothing to scan.
QList<ProviderConfig> fallbackConfigs(const QString &homeDirectory)
{
    // Enabled and with one folder per category, so anyUsable holds for the fallback.
    ProviderConfig claude{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
    claude.categoryPaths.insert(ToolCategory::skill, {homeDirectory + QStringLiteral("/.claude/skills")});
    claude.categoryPaths.insert(ToolCategory::agent, {homeDirectory + QStringLiteral("/.claude/agents")});
    claude.categoryPaths.insert(ToolCategory::command, {homeDirectory + QStringLiteral("/.claude/commands")});
    claude.categoryPaths.insert(ToolCategory::workflow, {homeDirectory + QStringLiteral("/.claude/workflows")});
    return {claude};
}

bool anyUsable(const QList<ProviderConfig> &configs)
{
    // Usable means enabled and with at least one category; a disabled configuration with folders
    // does not count.
    return std::ranges::any_of(
        configs, [](const ProviderConfig &config) { return config.isEnabled && !config.categoryPaths.isEmpty(); });
}

QString homeOrDefault(QString homeDirectory)
{
    return homeDirectory.isEmpty() ? QDir::homePath() : std::move(homeDirectory);
}

} // namespace

// An empty path selects providers.json in the legacy provider directory.
DefaultProviderConfigSource::DefaultProviderConfigSource(QString filePath, QString homeDirectory)
    : m_filePath(filePath.isEmpty() ? AppConstants::legacyProviderDirectory() + QStringLiteral("/providers.json")
                                    : std::move(filePath)),
      m_homeDirectory(homeOrDefault(std::move(homeDirectory)))
{
}

QList<ProviderConfig> DefaultProviderConfigSource::defaultConfigs() const
{
    return fallbackConfigs(m_homeDirectory);
}

QList<ProviderConfig> DefaultProviderConfigSource::getConfigs() const
{
    const auto document = readJsonFile(m_filePath);
    // A missing or unreadable file, or a top level that is not an array, gives the fallback.
    if (!document || !document->isArray()) {
        return defaultConfigs();
    }
    QList<ProviderConfig> configs;
    for (const QJsonValue &value : document->array()) {
        // An element that is not an object counts as a bad entry too.
        const auto config = value.isObject() ? ProviderConfig::fromJson(value.toObject()) : std::nullopt;
        if (!config) {
            return defaultConfigs(); // one bad entry spoils the whole list
        }
        configs.append(*config);
    }
    // A well-formed list with nothing usable, such as [] or only disabled entries, also gives the
    // fallback.
    return anyUsable(configs) ? configs : defaultConfigs();
}

StoreProviderConfigSource::StoreProviderConfigSource(ProviderConfigStore &store, QString homeDirectory)
    : m_store(store), m_homeDirectory(homeOrDefault(std::move(homeDirectory)))
{
}

QList<ProviderConfig> StoreProviderConfigSource::getConfigs() const
{
    // From the file at every scan, as a hand edit of providers.json shows in the next scan.
    const auto configs = m_store.reload();
    // A failed reload and a list with nothing usable end the same way.
    return configs && anyUsable(*configs) ? *configs : fallbackConfigs(m_homeDirectory);
}

LaunchToolScanService::LaunchToolScanService(Dependencies dependencies) : m_deps(std::move(dependencies))
{
    if (!m_deps.pool) {
        m_deps.pool = QThreadPool::globalInstance();
    }
}

LaunchToolScanService::~LaunchToolScanService()
{
    waitForScan();
}

void LaunchToolScanService::log(const QString &message) const
{
    if (m_deps.log) {
        m_deps.log(message);
    }
}

bool LaunchToolScanService::isScanning() const
{
    const std::lock_guard lock(m_stateLock);
    return m_isScanning;
}

void LaunchToolScanService::waitForScan()
{
    QFuture<void> running;
    {
        const std::lock_guard lock(m_stateLock);
        // The future is copied under the lock and awaited outside it, because the task takes
        // m_stateLock when it ends; waiting while holding the lock would never return.
        running = m_running;
    }
    running.waitForFinished();
}

bool LaunchToolScanService::startBackgroundScan()
{
    {
        const std::lock_guard lock(m_stateLock);
        // Checking and setting the flag in one locked step keeps two callers from both starting a
        // scan.
        if (m_isScanning) {
            log(QStringLiteral("[LaunchToolScan] Scan already in progress, skipping to prevent duplicate"));
            return false;
        }
        m_isScanning = true;
    }
    // Reported on the caller's thread, outside the lock.
    if (m_deps.onScanStateChanged) {
        m_deps.onScanStateChanged(true);
    }
    // A QPointer sees a center destroyed during the scan as null.
    QPointer<NotificationCenter> center = m_deps.notificationCenter;
    // Held while the task is started and recorded: its end takes the same lock, so the record is always current.
    const std::lock_guard lock(m_stateLock);
    // The task uses this; the destructor waits for it through m_running.
    m_running = QtConcurrent::run(m_deps.pool, [this, center] {
        performBackgroundScan();
        {
            const std::lock_guard lock(m_stateLock);
            // Cleared before the callback and the notice, so isScanning() is already false when
            // either arrives.
            m_isScanning = false;
        }
        if (m_deps.onScanStateChanged) {
            m_deps.onScanStateChanged(false);
        }
        if (center) {
            QMetaObject::invokeMethod(
                center.data(),
                [center] {
                    // Checked again on the GUI thread, since the center may be destroyed between
                    // queuing and running.
                    if (center) {
                        center->post(kToolScanDidComplete);
                    }
                },
                Qt::QueuedConnection);
        }
    });
    log(QStringLiteral("[LaunchToolScan] Background scan started"));
    return true;
}

void LaunchToolScanService::performBackgroundScan()
{
    QList<ProviderConfig> enabled;
    for (const ProviderConfig &config : m_deps.configSource->getConfigs()) {
        if (config.isEnabled) {
            enabled.append(config);
        }
    }
    // With no enabled provider the tools manager is not refreshed and its lists are kept; the task
    // still clears the flag and posts the notice.
    if (enabled.isEmpty()) {
        log(QStringLiteral("[LaunchToolScan] No enabled providers configured"));
        return;
    }
    QList<ToolItem> globalItems;
    qsizetype invalid = 0;
    bool readFailed = false;
    for (const ProviderConfig &config : enabled) {
        ToolScanOutput output = m_deps.scanner->scan(config);
        // One provider with an unreadable path marks the whole scan.
        readFailed = readFailed || output.readFailed;
        globalItems.append(std::move(output.items));
        for (const ScanResult &result : output.status) {
            // Counted only for the log line below.
            invalid += result.status.isValid() ? 0 : 1;
        }
    }
    const QList<ProjectComponent> projectComponents =
        m_deps.projectScan ? m_deps.projectScan() : QList<ProjectComponent>{};
    // Finding nothing is believed only from a scan that could read every configured path (a folder that is not there
    // reads as empty): a folder that could not be read must not empty the launcher.
    const bool foundNothing = globalItems.isEmpty() && projectComponents.isEmpty();
    // Refreshes whenever something was found, even alongside a failed read, and when nothing was
    // found only if every read worked. Every folder readable and empty empties the lists; nothing
    // found with one folder unreadable keeps them.
    if ((!foundNothing || !readFailed) && m_deps.toolsManager) {
        m_deps.toolsManager->refreshAll(globalItems, projectComponents);
    }
    log(QStringLiteral("[LaunchToolScan] Scan complete: ") + QString::number(globalItems.size()) +
        QStringLiteral(" global tools found, ") + QString::number(projectComponents.size()) +
        QStringLiteral(" project tools found, ") + QString::number(invalid) + QStringLiteral(" invalid paths"));
}

} // namespace mivolk
