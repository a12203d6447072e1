#pragma once

#include "config/tool_model.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <expected>
#include <mutex>
#include <optional>

namespace mivolk {

class Clock;

enum class ProviderStoreError { readFailed, invalidFormat, folderNotCreated, writeFailed };

QString providerStoreErrorText(ProviderStoreError error);

// Owns providers.json: the list of providers and their folders. Reads the file once, keeps the list, and writes
// the whole list after every change. Beside it, removed-default-providers.json remembers the built-in providers the
// person removed, so that the merge of new defaults leaves them out (providers.json is an array of providers that
// older versions read whole: it can carry nothing else). Every operation is one indivisible load-change-save sequence
// under the store's mutex, so the store may be used from any thread; a change also holds the file's lock (JsonFileLock)
// and starts from the file as it is then, so that stores in other processes lose none of each other's changes.
class ProviderConfigStore {
public:
    // homeDirectory is where the default folders lie.
    ProviderConfigStore(QString filePath, const Clock &clock, QString homeDirectory);
    // AppConstants::legacyProviderDirectory() + "providers.json"
    static QString standardFilePath();
    // "removed-default-providers.json" in the folder of filePath.
    static QString removedDefaultsFilePath(const QString &filePath);

    // The cached list; else the file; else (no file) the defaults, written at once. A file that can't be read or
    // decoded is moved aside (kept as "providers.json.corrupt-<time>") and the failure returned; the next load then
    // starts from the defaults.
    std::expected<QList<ProviderConfig>, ProviderStoreError> load();
    std::expected<void, ProviderStoreError> save(const QList<ProviderConfig> &configs);
    // Forgets the kept list and loads the file again, as load() does the first time: for showing what is on disk
    // after a failed write, or a change another process made.
    std::expected<QList<ProviderConfig>, ProviderStoreError> reload();

    // Unknown providers and paths already there (or not there) are logged and no error.
    std::expected<void, ProviderStoreError> addPath(const QString &path, const QString &providerId,
                                                    ToolCategory category);
    std::expected<void, ProviderStoreError> removePath(const QString &path, const QString &providerId,
                                                       ToolCategory category);
    std::expected<void, ProviderStoreError> setProviderEnabled(bool enabled, const QString &providerId);
    // Answers the provider as stored. One with a built-in provider's id that is listed already gets a fresh id; one
    // that brings a removed built-in provider back ends its removal.
    std::expected<ProviderConfig, ProviderStoreError> addProvider(const ProviderConfig &config);
    // Removing a built-in provider is remembered (before the list is written), so the merge does not bring it back.
    std::expected<void, ProviderStoreError> removeProvider(const QString &id);
    // Every built-in provider, as built in; the remembered removals are forgotten.
    std::expected<void, ProviderStoreError> resetToDefaults();
    // Drops every listed path that is in invalidPaths, from every provider and category; saves only when something
    // was dropped. Answers how many entries went.
    std::expected<qsizetype, ProviderStoreError> removeAllInvalidPaths(const QSet<QString> &invalidPaths);
    // Adds the built-in providers and folders the stored list lacks, but no built-in provider the person removed;
    // renames the old id "openCode".
    std::expected<void, ProviderStoreError> mergeNewDefaultProviders();
    // The ids of the built-in providers the person removed and the merge leaves out.
    QSet<QString> removedDefaultProviders();

    // The six built-in providers, every folder under homeDirectory.
    static QList<ProviderConfig> defaultConfigs(const QString &homeDirectory);

private:
    using Configs = QList<ProviderConfig>;
    std::expected<Configs, ProviderStoreError> loadLocked();
    // The list a change starts from: read again from the file (under the file lock the caller holds).
    std::expected<Configs, ProviderStoreError> loadForChange();
    std::expected<void, ProviderStoreError> saveLocked(const Configs &configs);
    std::expected<void, ProviderStoreError> saveToDisk(const Configs &configs) const;
    // The remembered removals, read from their file each time (another process may have changed them); an
    // unreadable file is kept aside and counts as none.
    QSet<QString> readRemovedDefaults() const;
    std::expected<void, ProviderStoreError> writeRemovedDefaults(const QSet<QString> &ids) const;
    // A built-in provider that is listed is not removed: forgets the removals of those in configs.
    void forgetListedRemovals(const Configs &configs) const;
    // Runs change on the provider with the id; change answers false when there is nothing to do.
    template <typename Change>
    std::expected<void, ProviderStoreError> changeProvider(const QString &providerId, Change &&change);

    const QString m_filePath;
    const QString m_removedDefaultsPath;
    const Clock &m_clock;
    const QString m_homeDirectory;
    std::mutex m_mutex;
    std::optional<Configs> m_cachedConfigs;
};

} // namespace mivolk
