/*
 * Keeps the provider list in a JSON array file, plus a side file of the built-in provider ids the
 * person removed. Public methods take the in-process mutex and, before any file access, the
 * JsonFileLock on the providers file; the *Locked helpers, loadForChange and the side-file helpers
 * expect both locks to be held already. A loaded list is cached in m_cachedConfigs. Changes reload
 * from disk when the file exists, edit a copy and write the whole list atomically through
 * saveLocked. The side file lets mergeNewDefaultProviders add newly built-in providers without
 * bringing back ones that were removed.
 */
#include "config/provider_config_store.h"

#include "base/app_constants.h"
#include "base/app_logger.h"
#include "base/path_utils.h"
#include "base/scheduler.h"
#include "base/stored_text.h"
#include "config/category_folder.h"
#include "config/json_file.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <algorithm>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::settingsView();
}

// One built-in provider: its id, its shown name, whether it starts enabled, and its folder under
// the home directory.
struct Default {
    const char *id;
    const char *name;
    bool enabled;
    const char *folder;
};
// Order matters here: defaultConfigs reaches Antigravity by index 1, and missing defaults are
// appended by the merge in this order.
constexpr Default kDefaults[] = {
    {"claude", "Claude Code", true, ".claude"},   {"antigravity", "Antigravity", false, ".gemini"},
    {"codex", "Codex", false, ".codex"},          {"cursor", "Cursor", false, ".cursor"},
    {"opencode", "OpenCode", false, ".opencode"}, {"hermes", "Hermes Agent", false, ".hermes"},
};

// removeProvider uses this to decide whether a removal must be remembered; a custom provider is
// simply dropped from the list.
bool isDefaultProviderId(const QString &id)
{
    return std::ranges::any_of(kDefaults, [&](const Default &entry) { return id == QLatin1String(entry.id); });
}

// The member of removed-default-providers.json: the ids of the built-in providers the person removed.
const QString kRemovedDefaultsKey = QStringLiteral("removedDefaultProviders");

// A file that could not be read goes aside before defaults take its place, and the log says where.
// what: the file's content in words ("provider configs").
void keepUnreadableFileAside(const QString &path, const QDateTime &now, const char *what)
{
    // An empty result means nothing was moved. canKeepFileAside then separates an entry that is
    // not a regular file, which stays in place, from a move that failed.
    const QString aside = keepFileAside(path, now, /*tell=*/true);
    if (aside.isEmpty() && !canKeepFileAside(path)) {
        qCCritical(log(), "❌ %s is not a regular file; it is left as it is and not replaced", qUtf8Printable(path));
    } else if (aside.isEmpty()) {
        qCCritical(log(), "❌ Could not keep the unreadable %s aside: %s", what, qUtf8Printable(path));
    } else {
        qCWarning(log(), "⚠️ Kept the unreadable %s as: %s", what, qUtf8Printable(aside));
    }
}

// Only a missing folder has its own store error; every other write failure becomes writeFailed.
ProviderStoreError writeError(JsonFileError error)
{
    return error == JsonFileError::folderNotCreated ? ProviderStoreError::folderNotCreated
                                                    : ProviderStoreError::writeFailed;
}

// Gives the index of the first entry with that id, or -1. An entry with the same id further down
// is never found.
qsizetype indexOfProvider(const QList<ProviderConfig> &configs, const QString &id)
{
    for (qsizetype i = 0; i < configs.size(); ++i) {
        if (configs.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

} // namespace

QString providerStoreErrorText(ProviderStoreError error)
{
    switch (error) {
    case ProviderStoreError::readFailed:
        return QStringLiteral("The provider configuration file could not be read");
    case ProviderStoreError::invalidFormat:
        return QStringLiteral("The provider configuration file is not in the expected format");
    case ProviderStoreError::folderNotCreated:
        return QStringLiteral("The folder of the provider configuration file could not be created");
    case ProviderStoreError::writeFailed:
        return QStringLiteral("The provider configuration file could not be written");
    }
    // Reached only for a value outside the enum, such as a cast integer; it gives an empty string.
    return {};
}

// The side file is placed beside the providers file, so a store built on a test path keeps both
// files in that folder.
ProviderConfigStore::ProviderConfigStore(QString filePath, const Clock &clock, QString homeDirectory)
    : m_filePath(std::move(filePath)), m_removedDefaultsPath(removedDefaultsFilePath(m_filePath)), m_clock(clock),
      m_homeDirectory(std::move(homeDirectory))
{
}

QString ProviderConfigStore::standardFilePath()
{
    return QDir(AppConstants::legacyProviderDirectory()).filePath(QStringLiteral("providers.json"));
}

QString ProviderConfigStore::removedDefaultsFilePath(const QString &filePath)
{
    // Example: "/x/providers.json" gives "/x/removed-default-providers.json".
    return QFileInfo(filePath).dir().filePath(QStringLiteral("removed-default-providers.json"));
}

// Each built-in provider gets one path per category under its own folder. For example, home "/h"
// and Claude give "/h/.claude/" followed by the category's folder name. Antigravity's skill and
// agent entries are then replaced below.
QList<ProviderConfig> ProviderConfigStore::defaultConfigs(const QString &homeDirectory)
{
    QList<ProviderConfig> configs;
    for (const Default &entry : kDefaults) {
        const QString base = homeDirectory + QLatin1Char('/') + QLatin1String(entry.folder) + QLatin1Char('/');
        ProviderConfig config{QLatin1String(entry.id), QLatin1String(entry.name), entry.enabled, {}};
        for (ToolCategory category : kAllToolCategories) {
            config.categoryPaths.insert(category, {base + categoryFolderName(category)});
        }
        configs.append(config);
    }
    // Antigravity keeps its own skills and agents under antigravity-cli, and also reads the shared skills folder.
    ProviderConfig &antigravity = configs[1];
    const QString gemini = homeDirectory + QStringLiteral("/.gemini/");
    antigravity.categoryPaths[ToolCategory::skill] = {gemini + QStringLiteral("antigravity-cli/skills"),
                                                      gemini + QStringLiteral("skills")};
    antigravity.categoryPaths[ToolCategory::agent] = {gemini + QStringLiteral("antigravity-cli/agents")};
    return configs;
}

std::expected<QList<ProviderConfig>, ProviderStoreError> ProviderConfigStore::load()
{
    std::lock_guard lock(m_mutex);
    // A cached list is returned without the file lock and without reading the disk. Another
    // process's save shows up only after reload or after a change call.
    if (m_cachedConfigs) {
        return *m_cachedConfigs;
    }
    const JsonFileLock fileLock(m_filePath);
    return loadLocked();
}

// The caller holds both locks. A missing file is not an error: the defaults are cached and
// written. If that write fails, the error is returned, but the cache still keeps the defaults.
std::expected<QList<ProviderConfig>, ProviderStoreError> ProviderConfigStore::loadLocked()
{
    if (m_cachedConfigs) {
        return *m_cachedConfigs;
    }
    const auto document = readJsonFile(m_filePath);
    if (!document && document.error() == JsonFileError::notFound) {
        m_cachedConfigs = defaultConfigs(m_homeDirectory);
        if (auto written = saveToDisk(*m_cachedConfigs); !written) {
            return std::unexpected(written.error());
        }
        return *m_cachedConfigs;
    }

    std::optional<ProviderStoreError> failure;
    Configs configs;
    if (!document) {
        failure = document.error() == JsonFileError::notJson ? ProviderStoreError::invalidFormat
                                                             : ProviderStoreError::readFailed;
    } else if (!document->isArray()) {
        failure = ProviderStoreError::invalidFormat;
    } else {
        for (const QJsonValue &value : document->array()) {
            // An entry that is not an object, or that ProviderConfig::fromJson rejects, fails the
            // whole file; no partial list is kept.
            const auto config = value.isObject() ? ProviderConfig::fromJson(value.toObject()) : std::nullopt;
            if (!config) {
                failure = ProviderStoreError::invalidFormat;
                break;
            }
            configs.append(*config);
        }
    }
    if (failure) {
        qCCritical(log(), "❌ Failed to load provider configs from %s: %s", qUtf8Printable(m_filePath),
                   qUtf8Printable(providerStoreErrorText(*failure)));
        // Keep the bad file: the next load writes the defaults in its place.
        keepUnreadableFileAside(m_filePath, m_clock.now(), "provider configs");
        return std::unexpected(*failure);
    }
    // Only a list that was read in full is cached. After a failure the cache stays empty, so the
    // next load goes back to disk.
    m_cachedConfigs = configs;
    qCDebug(log(), "Loaded %lld provider configs", static_cast<long long>(configs.size()));
    return configs;
}

std::expected<QList<ProviderConfig>, ProviderStoreError> ProviderConfigStore::reload()
{
    std::lock_guard lock(m_mutex);
    const JsonFileLock fileLock(m_filePath);
    // Dropping the cache under both locks makes loadLocked read the file again, or write the
    // defaults if the file is gone.
    m_cachedConfigs.reset();
    return loadLocked();
}

std::expected<void, ProviderStoreError> ProviderConfigStore::save(const QList<ProviderConfig> &configs)
{
    std::lock_guard lock(m_mutex);
    const JsonFileLock fileLock(m_filePath);
    return saveLocked(configs);
}

std::expected<void, ProviderStoreError> ProviderConfigStore::saveLocked(const Configs &configs)
{
    // The cache takes the new list before the write. After a failed write, load still returns the
    // new list while the file keeps its old content.
    m_cachedConfigs = configs;
    if (auto written = saveToDisk(configs); !written) {
        return written;
    }
    qCDebug(log(), "Saved %lld provider configs", static_cast<long long>(configs.size()));
    return {};
}

// The caller holds both locks.
std::expected<QList<ProviderConfig>, ProviderStoreError> ProviderConfigStore::loadForChange()
{
    // Another process may have saved since this one read the file: a change starts from what is on disk now.
    if (entryExists(m_filePath)) {
        m_cachedConfigs.reset();
    }
    return loadLocked();
}

// Serializes the whole list and replaces the file in one atomic write, creating its folder when
// needed. It never touches the cache.
std::expected<void, ProviderStoreError> ProviderConfigStore::saveToDisk(const Configs &configs) const
{
    QJsonArray array;
    for (const ProviderConfig &config : configs) {
        array.append(config.toJson());
    }
    // Slashes escaped as "\/", as earlier versions wrote them; "/" occurs only inside strings in JSON.
    QByteArray bytes = prettyJson(QJsonDocument(array));
    bytes.replace("/", "\\/");
    const auto written = writeFileAtomically(m_filePath, bytes, /*createFolder=*/true);
    if (!written) {
        const ProviderStoreError error = writeError(written.error());
        qCCritical(log(), "❌ Failed to save provider configs to %s: %s", qUtf8Printable(m_filePath),
                   qUtf8Printable(providerStoreErrorText(error)));
        return std::unexpected(error);
    }
    return {};
}

// Shared read-modify-write for one provider. change edits a copy and returns whether anything
// changed. When it returns false, or the id is unknown, nothing is written and the result is
// success.
template <typename Change>
std::expected<void, ProviderStoreError> ProviderConfigStore::changeProvider(const QString &providerId, Change &&change)
{
    std::lock_guard lock(m_mutex);
    const JsonFileLock fileLock(m_filePath);
    auto configs = loadForChange();
    if (!configs) {
        return std::unexpected(configs.error());
    }
    const qsizetype index = indexOfProvider(*configs, providerId);
    if (index < 0) {
        qCCritical(log(), "Provider not found: %s", qUtf8Printable(providerId));
        // An unknown id is logged, yet the result is success, so callers cannot tell it apart from
        // a change.
        return {};
    }
    ProviderConfig changed = configs->at(index);
    if (!change(changed)) {
        return {};
    }
    (*configs)[index] = changed;
    return saveLocked(*configs);
}

std::expected<void, ProviderStoreError> ProviderConfigStore::addPath(const QString &path, const QString &providerId,
                                                                     ToolCategory category)
{
    bool added = false;
    auto result = changeProvider(providerId, [&](ProviderConfig &config) {
        QStringList &paths = config.categoryPaths[category];
        if (paths.contains(path)) {
            qCDebug(log(), "Path already exists: %s", qUtf8Printable(path));
            return false;
        }
        paths.append(path);
        // added is set only inside the lambda, so the log below runs only when a path was really
        // appended and then saved.
        return added = true;
    });
    if (result && added) {
        qCInfo(log(), "Added path to %s/%s: %s", qUtf8Printable(providerId), qUtf8Printable(toString(category)),
               qUtf8Printable(path));
    }
    return result;
}

std::expected<void, ProviderStoreError> ProviderConfigStore::removePath(const QString &path, const QString &providerId,
                                                                        ToolCategory category)
{
    bool removed = false;
    auto result = changeProvider(providerId, [&](ProviderConfig &config) {
        const auto it = config.categoryPaths.find(category);
        // A category missing from the map counts as the path not being there. find is used so that
        // no empty entry is created, as operator[] would do.
        if (it == config.categoryPaths.end() || !it->contains(path)) {
            qCDebug(log(), "Path not found: %s", qUtf8Printable(path));
            return false;
        }
        it->removeOne(path); // an emptied category stays, with an empty list
        return removed = true;
    });
    if (result && removed) {
        qCInfo(log(), "Removed path from %s/%s: %s", qUtf8Printable(providerId), qUtf8Printable(toString(category)),
               qUtf8Printable(path));
    }
    return result;
}

std::expected<void, ProviderStoreError> ProviderConfigStore::setProviderEnabled(bool enabled, const QString &providerId)
{
    bool found = false;
    auto result = changeProvider(providerId, [&](ProviderConfig &config) {
        config.isEnabled = enabled;
        return found = true; // saved even when the flag had that value already
    });
    if (result && found) {
        qCInfo(log(), "Set provider %s enabled: %s", qUtf8Printable(providerId), enabled ? "true" : "false");
    }
    return result;
}

// An id that is already listed is appended as a second entry, and indexOfProvider later finds only
// the first one. On success the config is returned as it was given.
std::expected<ProviderConfig, ProviderStoreError> ProviderConfigStore::addProvider(const ProviderConfig &config)
{
    std::lock_guard lock(m_mutex);
    const JsonFileLock fileLock(m_filePath);
    auto configs = loadForChange();
    if (!configs) {
        return std::unexpected(configs.error());
    }
    configs->append(config);
    if (auto saved = saveLocked(*configs); !saved) {
        return std::unexpected(saved.error());
    }
    qCInfo(log(), "Added provider: %s", qUtf8Printable(config.name));
    return config;
}

std::expected<void, ProviderStoreError> ProviderConfigStore::removeProvider(const QString &id)
{
    std::lock_guard lock(m_mutex);
    const JsonFileLock fileLock(m_filePath);
    auto configs = loadForChange();
    if (!configs) {
        return std::unexpected(configs.error());
    }
    const qsizetype index = indexOfProvider(*configs, id);
    if (index < 0) {
        qCCritical(log(), "Provider not found for removal: %s", qUtf8Printable(id));
        return {};
    }
    configs->removeAt(index);
    // The second lookup matters when the id was listed twice: the removal is remembered only once
    // no entry with that id remains.
    if (isDefaultProviderId(id) && indexOfProvider(*configs, id) < 0) {
        // Remembered first: a removal the list holds but the merge does not know of would be undone at the next
        // showing. Should the list then fail to be written, the provider is still listed, and a listed provider's
        // removal is forgotten at the next merge.
        QSet<QString> removed = readRemovedDefaults();
        if (!removed.contains(id)) {
            removed.insert(id);
            if (auto remembered = writeRemovedDefaults(removed); !remembered) {
                return remembered;
            }
        }
    }
    if (auto saved = saveLocked(*configs); !saved) {
        return saved;
    }
    qCInfo(log(), "Removed provider: %s", qUtf8Printable(id));
    return {};
}

std::expected<void, ProviderStoreError> ProviderConfigStore::resetToDefaults()
{
    std::lock_guard lock(m_mutex);
    const JsonFileLock fileLock(m_filePath);
    // Overwrites the file without reading it, so an unreadable file is replaced as well.
    const Configs defaults = defaultConfigs(m_homeDirectory);
    if (auto saved = saveLocked(defaults); !saved) {
        return saved;
    }
    // Every default is now listed, so only ids this version does not know stay in the side file.
    // With none left, the side file is deleted.
    forgetListedRemovals(defaults);
    qCInfo(log(), "Reset provider configs to defaults");
    return {};
}

std::expected<qsizetype, ProviderStoreError>
ProviderConfigStore::removeAllInvalidPaths(const QSet<QString> &invalidPaths)
{
    std::lock_guard lock(m_mutex);
    const JsonFileLock fileLock(m_filePath);
    auto configs = loadForChange();
    if (!configs) {
        return std::unexpected(configs.error());
    }
    qsizetype removed = 0;
    for (ProviderConfig &config : *configs) {
        for (ToolCategory category : kAllToolCategories) {
            const auto it = config.categoryPaths.find(category);
            if (it != config.categoryPaths.end()) {
                // removeIf returns how many paths it dropped, so removed counts every occurrence
                // across all providers and categories.
                removed += it->removeIf([&](const QString &path) { return invalidPaths.contains(path); });
            }
        }
    }
    // With nothing matched, the file is not written and 0 is returned.
    if (removed == 0) {
        qCDebug(log(), "No invalid paths to remove");
        return 0;
    }
    if (auto saved = saveLocked(*configs); !saved) {
        return std::unexpected(saved.error());
    }
    qCInfo(log(), "Removed %lld invalid paths across providers", static_cast<long long>(removed));
    return removed;
}

std::expected<void, ProviderStoreError> ProviderConfigStore::mergeNewDefaultProviders()
{
    std::lock_guard lock(m_mutex);
    const JsonFileLock fileLock(m_filePath);
    auto loaded = loadForChange();
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    Configs configs = *loaded;
    bool changed = false;

    for (ProviderConfig &config : configs) {
        // The stored id "openCode" becomes "opencode", so the loop below matches it with the
        // built-in entry instead of appending a second Opencode.
        if (config.id == QLatin1String("openCode")) {
            qCInfo(log(), "Normalizing provider ID: %s -> %s", "openCode", "opencode");
            config.id = QStringLiteral("opencode");
            changed = true;
        }
    }

    // The merge brings the built-in providers of a newer version; it never undoes a removal the person confirmed.
    const QSet<QString> removed = readRemovedDefaults();
    for (const ProviderConfig &defaults : defaultConfigs(m_homeDirectory)) {
        const qsizetype index = indexOfProvider(configs, defaults.id);
        // Example: after Codex was removed, the side file holds "codex", so a missing Codex is
        // skipped here instead of being added back.
        if (index < 0 && removed.contains(defaults.id)) {
            qCDebug(log(), "Leaving out removed default provider: %s", qUtf8Printable(defaults.id));
            continue;
        }
        if (index < 0) {
            configs.append(defaults);
            changed = true;
            continue;
        }
        // For a default that is listed, each built-in path missing from its category is appended.
        // Paths the person added stay, and none are taken away.
        ProviderConfig &stored = configs[index];
        for (auto it = defaults.categoryPaths.cbegin(); it != defaults.categoryPaths.cend(); ++it) {
            QStringList &paths = stored.categoryPaths[it.key()];
            for (const QString &path : it.value()) {
                if (!paths.contains(path)) {
                    paths.append(path);
                    changed = true;
                }
            }
        }
    }

    // An unchanged list is not rewritten. A failed save returns before any removal is forgotten.
    if (!changed) {
        qCDebug(log(), "No new default providers or paths to merge");
    } else if (auto saved = saveLocked(configs); !saved) {
        return saved;
    } else {
        qCInfo(log(), "Merged new default providers and paths");
    }
    // Listed again (by an older version, or by hand): no longer removed.
    forgetListedRemovals(configs);
    return {};
}

// Read under both locks, like every other access to the side file.
QSet<QString> ProviderConfigStore::removedDefaultProviders()
{
    std::lock_guard lock(m_mutex);
    const JsonFileLock fileLock(m_filePath);
    return readRemovedDefaults();
}

QSet<QString> ProviderConfigStore::readRemovedDefaults() const
{
    const auto document = readJsonFile(m_removedDefaultsPath);
    // No side file means no removals.
    if (!document && document.error() == JsonFileError::notFound) {
        return {};
    }
    // A file that is not JSON, not an object, or has no array under the key is moved aside and
    // read as empty. The next merge then treats every default as never removed.
    if (!document || !document->isObject() || !document->object().value(kRemovedDefaultsKey).isArray()) {
        qCCritical(log(), "❌ Failed to read the removed default providers from %s",
                   qUtf8Printable(m_removedDefaultsPath));
        keepUnreadableFileAside(m_removedDefaultsPath, m_clock.now(), "removed default providers");
        return {};
    }
    QSet<QString> ids;
    // Ids this version does not know stay: a newer version's built-in providers.
    for (const QJsonValue &value : document->object().value(kRemovedDefaultsKey).toArray()) {
        // Non-string entries are skipped without a message.
        if (value.isString()) {
            ids.insert(value.toString());
        }
    }
    return ids;
}

std::expected<void, ProviderStoreError> ProviderConfigStore::writeRemovedDefaults(const QSet<QString> &ids) const
{
    // An empty set deletes the file instead of writing an empty list. A file that is already
    // missing counts as success.
    if (ids.isEmpty()) {
        if (entryExists(m_removedDefaultsPath) && !QFile::remove(m_removedDefaultsPath)) {
            qCCritical(log(), "❌ Failed to remove %s", qUtf8Printable(m_removedDefaultsPath));
            return std::unexpected(ProviderStoreError::writeFailed);
        }
        return {};
    }
    // Sorted so that the same set always gives the same bytes on disk.
    QStringList sorted(ids.cbegin(), ids.cend());
    sorted.sort();
    const QJsonObject object{{kRemovedDefaultsKey, QJsonArray::fromStringList(sorted)}};
    const auto written = writeFileAtomically(m_removedDefaultsPath, prettyJson(QJsonDocument(object)),
                                             /*createFolder=*/true);
    if (!written) {
        const ProviderStoreError error = writeError(written.error());
        qCCritical(log(), "❌ Failed to save the removed default providers to %s: %s",
                   qUtf8Printable(m_removedDefaultsPath), qUtf8Printable(providerStoreErrorText(error)));
        return std::unexpected(error);
    }
    return {};
}

// Drops from the side file every id that configs lists again, and rewrites the file only if that
// made the set smaller.
void ProviderConfigStore::forgetListedRemovals(const Configs &configs) const
{
    QSet<QString> removed = readRemovedDefaults();
    const qsizetype before = removed.size();
    removed.removeIf([&](const QString &id) { return indexOfProvider(configs, id) >= 0; });
    if (removed.size() != before) {
        // A failure is logged; a listed provider's stale removal changes nothing, and the next merge tries again.
        (void)writeRemovedDefaults(removed);
    }
}

} // namespace mivolk
