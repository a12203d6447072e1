#include "search/launch_tool_scan_service.h"

#include "base/app_constants.h"
#include "base/notification_center.h"
#include "config/json_file.h"
#include "search/tools_manager.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QThreadPool>

namespace mivolk {

DefaultProviderConfigSource::DefaultProviderConfigSource(QString filePath, QString homeDirectory)
    : m_filePath(filePath.isEmpty() ? AppConstants::legacyProviderDirectory() + QStringLiteral("/providers.json")
                                    : std::move(filePath)),
      m_homeDirectory(homeDirectory.isEmpty() ? QDir::homePath() : std::move(homeDirectory))
{
}

QList<ProviderConfig> DefaultProviderConfigSource::defaultConfigs() const
{
    ProviderConfig claude{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
    claude.categoryPaths.insert(ToolCategory::skill, {m_homeDirectory + QStringLiteral("/.claude/skills")});
    claude.categoryPaths.insert(ToolCategory::agent, {m_homeDirectory + QStringLiteral("/.claude/agents")});
    claude.categoryPaths.insert(ToolCategory::command, {m_homeDirectory + QStringLiteral("/.claude/commands")});
    claude.categoryPaths.insert(ToolCategory::workflow, {m_homeDirectory + QStringLiteral("/.claude/workflows")});
    return {claude};
}

QList<ProviderConfig> DefaultProviderConfigSource::getConfigs() const
{
    const auto document = readJsonFile(m_filePath);
    if (!document || !document->isArray()) {
        return defaultConfigs();
    }
    QList<ProviderConfig> configs;
    bool anyUsable = false;
    for (const QJsonValue &value : document->array()) {
        const auto config = value.isObject() ? ProviderConfig::fromJson(value.toObject()) : std::nullopt;
        if (!config) {
            return defaultConfigs(); // one bad entry spoils the whole list
        }
        anyUsable = anyUsable || (config->isEnabled && !config->categoryPaths.isEmpty());
        configs.append(*config);
    }
    return anyUsable ? configs : defaultConfigs();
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
        running = m_running;
    }
    running.waitForFinished();
}

bool LaunchToolScanService::startBackgroundScan()
{
    {
        const std::lock_guard lock(m_stateLock);
        if (m_isScanning) {
            log(QStringLiteral("[LaunchToolScan] Scan already in progress, skipping to prevent duplicate"));
            return false;
        }
        m_isScanning = true;
    }
    if (m_deps.onScanStateChanged) {
        m_deps.onScanStateChanged(true);
    }
    QPointer<NotificationCenter> center = m_deps.notificationCenter;
    // Held while the task is started and recorded: its end takes the same lock, so the record is always current.
    const std::lock_guard lock(m_stateLock);
    m_running = QtConcurrent::run(m_deps.pool, [this, center] {
        performBackgroundScan();
        {
            const std::lock_guard lock(m_stateLock);
            m_isScanning = false;
        }
        if (m_deps.onScanStateChanged) {
            m_deps.onScanStateChanged(false);
        }
        if (center) {
            QMetaObject::invokeMethod(
                center.data(),
                [center] {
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
    if (enabled.isEmpty()) {
        log(QStringLiteral("[LaunchToolScan] No enabled providers configured"));
        return;
    }
    QList<ToolItem> globalItems;
    qsizetype invalid = 0;
    for (const ProviderConfig &config : enabled) {
        ToolScanOutput output = m_deps.scanner->scan(config);
        globalItems.append(std::move(output.items));
        for (const ScanResult &result : output.status) {
            invalid += result.status.isValid() ? 0 : 1;
        }
    }
    const QList<ProjectComponent> projectComponents =
        m_deps.projectScan ? m_deps.projectScan() : QList<ProjectComponent>{};
    if ((!globalItems.isEmpty() || !projectComponents.isEmpty()) && m_deps.toolsManager) {
        m_deps.toolsManager->refreshAll(globalItems, projectComponents);
    }
    log(QStringLiteral("[LaunchToolScan] Scan complete: ") + QString::number(globalItems.size()) +
        QStringLiteral(" global tools found, ") + QString::number(projectComponents.size()) +
        QStringLiteral(" project tools found, ") + QString::number(invalid) + QStringLiteral(" invalid paths"));
}

} // namespace mivolk
