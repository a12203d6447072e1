// Export and import of the settings record (members of SettingsManager).
#include "config/settings_manager.h"

#include "base/app_logger.h"
#include "base/scheduler.h"
#include "config/json_file.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <utility>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::settingsManager();
}

// Appends the imported items whose id is not in current yet (of imported items sharing an id, the first). The ids
// are looked up in a hash: walking the list for each took 45 s on the window's thread for 100,000 quick links.
template <typename T>
void appendMissingById(QList<T> &current, const QList<T> &imported)
{
    QSet<QString> ids;
    ids.reserve(current.size() + imported.size());
    for (const T &item : std::as_const(current)) {
        ids.insert(item.id);
    }
    QList<qsizetype> missing;
    for (qsizetype i = 0; i < imported.size(); ++i) {
        if (!ids.contains(imported[i].id)) {
            ids.insert(imported[i].id);
            missing.append(i);
        }
    }
    // Items are copied, not moved, when a list grows: grown once, each is copied once.
    current.reserve(current.size() + missing.size());
    for (const qsizetype i : std::as_const(missing)) {
        current.append(imported[i]);
    }
}

template <typename Map>
void addMissingKeys(Map &current, const Map &imported)
{
    for (auto it = imported.cbegin(); it != imported.cend(); ++it) {
        if (!current.contains(it.key())) {
            current.insert(it.key(), it.value());
        }
    }
}

} // namespace

QString SettingsManager::generateExportFilename(const QDateTime &timestamp)
{
    // QDateTime formats with the C locale: Gregorian calendar and ASCII digits whatever the user's locale.
    return QStringLiteral("mivolk_settings_") + timestamp.toUTC().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           QStringLiteral(".json");
}

MivolkSettings SettingsManager::exportSettings() const
{
    MivolkSettings exported = m_settings.withoutSecrets();
    exported.lastModified = m_clock.now();
    return exported;
}

std::expected<QString, SettingsExportError> SettingsManager::exportToFile()
{
    const MivolkSettings exported = exportSettings();
    const QByteArray bytes = prettyJson(QJsonDocument(exported.toJson()));
    const QString name = generateExportFilename(exported.lastModified);
    if (m_locations.documentsDirectory.isEmpty() || !QDir().mkpath(m_locations.documentsDirectory)) {
        return std::unexpected(SettingsExportError::documentsFolderUnavailable);
    }
    // A second export within the same second gets a name of its own instead of replacing the first.
    const QDir documents(m_locations.documentsDirectory);
    QString path = documents.filePath(name);
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n) {
        path = documents.filePath(name.chopped(5) + QLatin1Char('-') + QString::number(n) + QStringLiteral(".json"));
    }
    if (!writeFileAtomically(path, bytes)) {
        return std::unexpected(SettingsExportError::writeFailed);
    }
    qCInfo(log(), "Exported settings to: %s", qUtf8Printable(path));
    return path;
}

std::expected<void, SettingsError> SettingsManager::importFromFile(const QString &path, bool overwriteExisting)
{
    const auto document = readJsonFile(path);
    if (!document) {
        switch (document.error()) {
        case JsonFileError::notFound:
            return std::unexpected(SettingsError{SettingsError::Kind::fileNotFound, {}});
        case JsonFileError::notJson:
            return std::unexpected(SettingsError{SettingsError::Kind::invalidFormat, {}});
        default:
            return std::unexpected(
                SettingsError{SettingsError::Kind::importFailed, jsonFileErrorText(document.error())});
        }
    }
    if (!document->isObject()) {
        return std::unexpected(SettingsError{SettingsError::Kind::invalidFormat, {}});
    }
    const auto imported = MivolkSettings::fromJson(document->object(), m_clock.now());
    if (!imported) {
        return std::unexpected(SettingsError{SettingsError::Kind::invalidFormat, {}});
    }
    if (imported->version != QLatin1String("1.0")) {
        return std::unexpected(SettingsError{SettingsError::Kind::incompatibleVersion, imported->version});
    }
    if (auto done = importSettings(*imported, overwriteExisting); !done) {
        return done;
    }
    qCInfo(log(), "Successfully imported settings from: %s", qUtf8Printable(path));
    return {};
}

std::expected<void, SettingsError> SettingsManager::importSettings(const MivolkSettings &imported,
                                                                   bool overwriteExisting)
{
    qCInfo(log(), "Importing settings (overwrite: %s)...", overwriteExisting ? "true" : "false");
    const MivolkSettings current = m_settings;
    MivolkSettings next = current;
    if (overwriteExisting) {
        next = imported;
        if (next.githubAccessToken.isEmpty()) {
            next.githubAccessToken = current.githubAccessToken;
        }
    } else {
        const MivolkSettings defaults;
        if (next.resultsLayout == defaults.resultsLayout) {
            next.resultsLayout = imported.resultsLayout;
        }
        if (next.antigravityRootName == defaults.antigravityRootName) {
            next.antigravityRootName = imported.antigravityRootName;
        }
        if (next.mainHotkeyKeyCode == defaults.mainHotkeyKeyCode &&
            next.mainHotkeyModifiers == defaults.mainHotkeyModifiers) {
            next.mainHotkeyKeyCode = imported.mainHotkeyKeyCode;
            next.mainHotkeyModifiers = imported.mainHotkeyModifiers;
        }
        addMissingKeys(next.windowHotkeys, imported.windowHotkeys);
        addMissingKeys(next.appHotkeys, imported.appHotkeys);
        appendMissingById(next.quickLinks, imported.quickLinks);
        appendMissingById(next.modelProviders, imported.modelProviders);
    }
    // Before a stored key is handed on: of entries sharing an id only the first keeps it, and an id that named an
    // endpoint at another address is not taken over, so a key only ever goes where it was entered for.
    giveEachEndpointItsOwnId(next.modelProviders, current.modelProviders);
    if (overwriteExisting) {
        QHash<QString, QString> currentKeys; // the first entry of an id owns its key
        for (const MivolkSettings::ModelProviderConfig &existing : current.modelProviders) {
            if (!currentKeys.contains(existing.id)) {
                currentKeys.insert(existing.id, existing.apiKey);
            }
        }
        for (MivolkSettings::ModelProviderConfig &provider : next.modelProviders) {
            if (provider.apiKey.isEmpty()) {
                provider.apiKey = currentKeys.value(provider.id);
            }
        }
    }
    next.version = imported.version;
    // As the save will store it (a root name that is not one folder name keeps the current one), so that what is
    // measured is what gets written.
    prepareForSave(next);
    // The next start refuses a larger settings.json and runs on the defaults: everything would be lost to it. A
    // result far over is told by the bound, without the cost of writing it out.
    if (settingsFileSizeAtLeast(next) > kMaxJsonFileBytes || settingsFileBytes(next).size() > kMaxJsonFileBytes) {
        qCWarning(log(), "⚠️ Import refused: settings.json would be larger than the 16 MB a start reads");
        return std::unexpected(
            SettingsError{SettingsError::Kind::importFailed,
                          QStringLiteral("The imported settings would make a settings file larger than 16 MB, which "
                                         "Mivolk could not load at its next start. Nothing was changed.")});
    }
    setSettings(next);
    saveSettings();
    qCInfo(log(), "Successfully imported settings");
    return {};
}

} // namespace mivolk
