#include "config/settings_manager.h"

#include "base/app_constants.h"
#include "base/app_logger.h"
#include "base/path_utils.h"
#include "base/scheduler.h"
#include "base/stored_text.h"
#include "config/json_file.h"
#include "config/secret_call_queue.h"
#include "platform/secret_store.h"

#include <QtCore/QDir>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <utility>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::settingsManager();
}

const QString kApiKeyAccountPrefix = QStringLiteral("modelProvider.");

void tellLostWithQuit(qsizetype lost)
{
    if (lost > 0) {
        qCWarning(log(), "⚠️ %lld secret change(s) the keychain has not taken are lost with this quit",
                  static_cast<long long>(lost));
    }
}

} // namespace

SettingsManager::Locations SettingsManager::Locations::standard()
{
    return {AppConstants::appDataDirectory(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
}

QString SettingsManager::githubTokenAccount()
{
    return QStringLiteral("githubAccessToken");
}

QString SettingsManager::apiKeyAccount(const QString &modelProviderId)
{
    return kApiKeyAccountPrefix + modelProviderId;
}

SettingsManager::SettingsManager(Locations locations, SecretStore &secrets, const Clock &clock, QObject *parent)
    : QObject(parent), m_locations(std::move(locations)), m_secrets(secrets), m_clock(clock)
{
    m_secretCalls = std::make_unique<SecretCallQueue>(m_secrets, [this](SecretCallAnswer answer) {
        QMetaObject::invokeMethod(
            this, [this, answer = std::move(answer)] { applySecretAnswer(answer); }, Qt::QueuedConnection);
    });
    m_secrets.setChangeHandler([this] {
        QMetaObject::invokeMethod(
            this, [this] { retrySecretCalls(); }, Qt::QueuedConnection);
    });
    // A failure shows up as a failed read and failed saves, which log it.
    QDir().mkpath(m_locations.appDataDirectory);
    m_settingsPath = QDir(m_locations.appDataDirectory).filePath(QStringLiteral("settings.json"));

    bool needsSave = false;
    std::optional<MivolkSettings> loaded;
    {
        const JsonFileLock lock(m_settingsPath);
        loaded = loadSettings(m_settingsPath);
    }
    if (loaded) {
        m_settings = *loaded;
        qCInfo(log(), "✅ Loaded existing settings from file");
        qCInfo(log(), "🔑 Loaded main hotkey: keyCode=%lld, modifiers=%lld",
               static_cast<long long>(m_settings.mainHotkeyKeyCode),
               static_cast<long long>(m_settings.mainHotkeyModifiers));
    } else if (!entryExists(m_settingsPath)) {
        m_settings = MivolkSettings::makeDefault(m_clock.now());
        qCInfo(log(), "📝 Created default settings (no existing file)");
        qCInfo(log(), "🔑 Default main hotkey: keyCode=%lld, modifiers=%lld",
               static_cast<long long>(m_settings.mainHotkeyKeyCode),
               static_cast<long long>(m_settings.mainHotkeyModifiers));
        needsSave = true;
    } else if (!canKeepFileAside(m_settingsPath)) {
        // A pipe, a device or a link to one: never read, never replaced; the saves of this run are refused.
        m_settings = MivolkSettings::makeDefault(m_clock.now());
        qCCritical(log(), "❌ %s is not a regular file; it is left as it is and the settings are not saved",
                   qUtf8Printable(m_settingsPath));
    } else {
        // Run on the defaults, but keep the unreadable file: the next save would otherwise replace it.
        m_settings = MivolkSettings::makeDefault(m_clock.now());
        const QString aside = keepFileAside(m_settingsPath, m_clock.now(), /*tell=*/true);
        if (aside.isEmpty()) {
            qCCritical(log(), "❌ Could not keep the unreadable settings file aside: %s",
                       qUtf8Printable(m_settingsPath));
        } else {
            qCWarning(log(), "⚠️ Kept the unreadable settings file as: %s", qUtf8Printable(aside));
        }
    }

    if (!isValidAntigravityRootName(m_settings.antigravityRootName)) {
        qCWarning(log(), "⚠️ Refused Antigravity folder name \"%s\": it must be one folder name; using %s",
                  qUtf8Printable(m_settings.antigravityRootName), kDefaultAntigravityRootName);
        m_settings.antigravityRootName = QString::fromLatin1(kDefaultAntigravityRootName);
    }

    // Before any secret is read: an entry must not take the key stored for another with the same id.
    if (giveEachEndpointItsOwnId(m_settings.modelProviders)) {
        needsSave = true;
    }

    bool foundSecretInFile = false;
    loadSecrets(foundSecretInFile);

    {
        std::lock_guard lock(m_accessLock);
        m_cachedAntigravityRootName = m_settings.antigravityRootName;
        m_cachedGithubAccessToken = m_settings.githubAccessToken;
        m_cachedModelProviders = m_settings.modelProviders;
    }
    if (needsSave || foundSecretInFile) {
        saveSettings();
    }
}

SettingsManager::~SettingsManager()
{
    // Once this returns the store calls the handler no more; what it posted goes with this object.
    m_secrets.setChangeHandler({});
    // Held in memory only (never in a file), they go with the process; the writes still waiting are made on the way
    // out, unless the quit ended the keychain's calls and said so already.
    if (!m_quitLossTold) {
        tellLostWithQuit(secretChangesNotTaken(false));
    }
}

void SettingsManager::tellSecretsLostWithQuit()
{
    if (!std::exchange(m_quitLossTold, true)) {
        tellLostWithQuit(secretChangesNotTaken(true));
    }
}

qsizetype SettingsManager::secretChangesNotTaken(bool waiting) const
{
    QSet<QString> accounts;
    for (auto it = m_writesNotTaken.cbegin(); it != m_writesNotTaken.cend(); ++it) {
        accounts.insert(it.key());
    }
    if (waiting) {
        for (auto it = m_writesWaiting.cbegin(); it != m_writesWaiting.cend(); ++it) {
            accounts.insert(it.key());
        }
    }
    // A secret settings.json still holds is not lost.
    return std::count_if(accounts.cbegin(), accounts.cend(), [this](const QString &account) {
        const auto held = m_secretsHeldInFile.constFind(account);
        const QString *field = secretInRecord(account);
        return held == m_secretsHeldInFile.cend() || field == nullptr || *field != held.value();
    });
}

std::optional<MivolkSettings> SettingsManager::loadSettings(const QString &path) const
{
    const auto document = readJsonFile(path);
    if (!document) {
        // No file yet is a first start, not a failure: the defaults are written.
        if (document.error() == JsonFileError::notFound) {
            qCDebug(log(), "Failed to load settings: %s", qUtf8Printable(jsonFileErrorText(document.error())));
        } else {
            qCCritical(log(), "Failed to load settings: %s", qUtf8Printable(jsonFileErrorText(document.error())));
        }
        return std::nullopt;
    }
    if (!document->isObject()) {
        qCCritical(log(), "Failed to load settings: %s", "The file does not hold a JSON object");
        return std::nullopt;
    }
    QStringList problems;
    MivolkSettings settings = MivolkSettings::readJson(document->object(), m_clock.now(), problems);
    // One bad value costs only itself: the rest of the file holds.
    for (const QString &problem : problems) {
        qCWarning(log(), "⚠️ settings.json: %s; its default is used", qUtf8Printable(problem));
    }
    qCInfo(log(), "Successfully loaded settings from: %s", qUtf8Printable(path));
    return settings;
}

bool SettingsManager::giveEachEndpointItsOwnId(QList<MivolkSettings::ModelProviderConfig> &providers,
                                               const QList<MivolkSettings::ModelProviderConfig> &before)
{
    QHash<QString, QString> addressBefore;
    for (const MivolkSettings::ModelProviderConfig &provider : before) {
        if (!addressBefore.contains(provider.id)) { // the first entry of an id owns its item
            addressBefore.insert(provider.id, provider.endpointURL);
        }
    }
    QSet<QString> taken;
    bool renamed = false;
    for (MivolkSettings::ModelProviderConfig &provider : providers) {
        const auto previous = addressBefore.constFind(provider.id);
        const bool movedAway = previous != addressBefore.cend() && previous.value() != provider.endpointURL;
        if (!taken.contains(provider.id) && !movedAway) {
            taken.insert(provider.id);
            continue;
        }
        const QString given = provider.id;
        do {
            provider.id = newUuidText();
        } while (taken.contains(provider.id) || addressBefore.contains(provider.id));
        taken.insert(provider.id);
        renamed = true;
        // A key the entry itself brought in the clear stays with it: it was given for this entry's address.
        qCWarning(log(), "⚠️ Model endpoint \"%s\" has the id %s of %s: it gets the id %s and not that one's key",
                  qUtf8Printable(provider.name), qUtf8Printable(given),
                  movedAway ? "an endpoint at another address" : "an earlier endpoint", qUtf8Printable(provider.id));
    }
    return renamed;
}

void SettingsManager::loadSecrets(bool &foundSecretInFile)
{
    // A secret in the file stays in the record (the first save moves it into the store); an empty one is asked of
    // the store, and taken in whenever it answers.
    const auto fill = [&](const QString &account, const QString &value) {
        if (!value.isEmpty()) {
            m_secretsHeldInFile.insert(account, value);
            foundSecretInFile = true;
            return;
        }
        m_secretsNotRead.insert(account);
        requestRead(account, /*atStart=*/true);
    };
    fill(githubTokenAccount(), m_settings.githubAccessToken);
    for (const MivolkSettings::ModelProviderConfig &provider : m_settings.modelProviders) {
        const QString account = apiKeyAccount(provider.id);
        m_addressesRead.insert(account, provider.endpointURL);
        fill(account, provider.apiKey);
    }
}

void SettingsManager::requestRead(const QString &account, bool atStart)
{
    if (m_readsWaiting.contains(account)) {
        return;
    }
    m_readsWaiting.insert(account);
    m_secretCalls->read(account, atStart);
}

void SettingsManager::requestWrite(const QString &account, std::optional<QString> value, bool mayAsk)
{
    if (!value) {
        m_writesNotTaken.remove(account); // nothing waits to be written any more
    }
    if (m_secretCalls->write(account, std::move(value), mayAsk)) {
        ++m_writesWaiting[account];
    }
}

void SettingsManager::secretEntryFinished(const QString &account)
{
    if (const QString *field = secretInRecord(account)) {
        m_entriesFinished.insert(account, *field);
        askToKeep(account);
    }
}

void SettingsManager::askToKeep(const QString &account)
{
    const QString *field = secretInRecord(account);
    const auto finished = m_entriesFinished.constFind(account);
    const auto notTaken = m_writesNotTaken.constFind(account);
    // Only a refusal the person can do something about, and only once its answer is in.
    if (field == nullptr || finished == m_entriesFinished.cend() || finished.value() != *field ||
        notTaken == m_writesNotTaken.cend() ||
        (notTaken.value() != SecretStoreError::refused && notTaken.value() != SecretStoreError::noKeyring &&
         notTaken.value() != SecretStoreError::asksEachChange) ||
        m_writesWaiting.contains(account)) {
        return;
    }
    QHash<QString, QString> &askedFor =
        notTaken.value() == SecretStoreError::asksEachChange ? m_askedToConfirm : m_askedToKeep;
    if (const auto asked = askedFor.constFind(account); asked != askedFor.cend() && asked.value() == *field) {
        return; // asked for this value already, and cancelled
    }
    askedFor.insert(account, *field);
    qCInfo(log(), "🔑 Asking the keychain once to take %s, which it refused", qUtf8Printable(account));
    requestWrite(account, *field, /*mayAsk=*/true);
}

QString *SettingsManager::secretInRecord(const QString &account)
{
    if (account == githubTokenAccount()) {
        return &m_settings.githubAccessToken;
    }
    MivolkSettings::ModelProviderConfig *endpoint = endpointInRecord(account);
    return endpoint ? &endpoint->apiKey : nullptr;
}

const QString *SettingsManager::secretInRecord(const QString &account) const
{
    return const_cast<SettingsManager *>(this)->secretInRecord(account); // finds, changes nothing
}

MivolkSettings::ModelProviderConfig *SettingsManager::endpointInRecord(const QString &account)
{
    for (MivolkSettings::ModelProviderConfig &provider : m_settings.modelProviders) {
        if (apiKeyAccount(provider.id) == account) {
            return &provider; // the first entry with the id owns the item
        }
    }
    return nullptr;
}

void SettingsManager::applySecretAnswer(const SecretCallAnswer &answer)
{
    const SecretKeeping before = secretKeeping();
    const QString &account = answer.call.account;
    const SecretKeeping accountBefore = secretKeeping(account);
    if (answer.call.kind == SecretCall::Kind::read) {
        m_readsWaiting.remove(account);
        if (!answer.result) {
            qCCritical(log(), "❌ Failed to read %s from the keychain: %s", qUtf8Printable(account),
                       qUtf8Printable(secretStoreErrorText(answer.result.error())));
            noteSecretStoreAnswer(answer.result.error());
            if (answer.result.error() == SecretStoreError::refused) {
                m_readsRefused.insert(account);
            } else if (answer.result.error() == SecretStoreError::failed) {
                m_readsFailed.insert(account, SecretStoreError::failed);
            } else if (answer.result.error() == SecretStoreError::notText) {
                qCWarning(
                    log(),
                    "⚠️ The keychain keeps a value for %s that is not text: it is left there as it is, unused, "
                    "unless a new value is entered",
                    qUtf8Printable(account));
                m_readsFailed.insert(account, SecretStoreError::notText);
            }
        } else {
            noteSecretStoreAnswer(std::nullopt);
            m_readsRefused.remove(account);
            m_readsFailed.remove(account);
            // Not waited for any more when a write went over the item meanwhile.
            if (m_secretsNotRead.remove(account)) {
                takeReadSecret(account, answer.result->value_or(QString()));
            }
        }
    } else if (answer.written) {
        const QString &value = *answer.written;
        writeAnswered(account);
        if (!answer.result) {
            // The value stays in the record; the next save, or the keychain coming round, writes it again.
            qCCritical(log(), "❌ Failed to %s %s in the keychain: %s", value.isEmpty() ? "delete" : "store",
                       qUtf8Printable(account), qUtf8Printable(secretStoreErrorText(answer.result.error())));
            noteSecretStoreAnswer(answer.result.error());
            if (answer.result.error() != SecretStoreError::unavailable) {
                m_writesNotTaken.insert(account, answer.result.error());
                askToKeep(account); // the person may have finished entering it while it was refused
            }
        } else {
            noteSecretStoreAnswer(std::nullopt);
            m_secretStoreValues.insert(account, value);
            m_secretsNotRead.remove(account);
            m_addressesRead.remove(account);
            m_readsRefused.remove(account);
            m_readsFailed.remove(account);
            m_writesNotTaken.remove(account);
            // The file gives up a secret it held once the keychain keeps it.
            if (const auto held = m_secretsHeldInFile.constFind(account);
                held != m_secretsHeldInFile.cend() && held.value() == value) {
                m_secretsHeldInFile.erase(held);
                writeSettingsFile();
            }
        }
    } else {
        writeAnswered(account); // nothing was left to write
    }
    announceSecretKeeping(before);
    if (secretKeeping(account) != accountBefore && secretKeeping() == before) {
        Q_EMIT settingsChanged(); // the note at the account's own field changed
    }
    if (m_retryOnceAnswered && !secretCallsWaiting()) {
        retrySecretCalls();
    }
}

void SettingsManager::takeReadSecret(const QString &account, const QString &value)
{
    m_secretStoreValues.insert(account, value);
    const QString askedAt = m_addressesRead.take(account);
    QString *field = secretInRecord(account);
    if (field == nullptr) {
        return;
    }
    // A value typed here while the read waited wins: the next save writes it over the item.
    if (!field->isEmpty() || value.isEmpty()) {
        return;
    }
    if (const MivolkSettings::ModelProviderConfig *endpoint = endpointInRecord(account);
        endpoint != nullptr && endpoint->endpointURL != askedAt) {
        // The key was stored for the address the endpoint had; sent to the new one it would reach another host.
        // The item follows the record, so that no later start hands it over either.
        qCWarning(log(),
                  "⚠️ Model endpoint \"%s\" changed its address before its key was read: the key is not given "
                  "to the new address, and is removed",
                  qUtf8Printable(endpoint->name));
        syncSecret(account, *field);
        return;
    }
    *field = value;
    qCInfo(log(), "🔑 Read %s from the keychain", qUtf8Printable(account));
    {
        std::lock_guard lock(m_accessLock);
        if (account == githubTokenAccount()) {
            m_cachedGithubAccessToken = value;
        }
        for (MivolkSettings::ModelProviderConfig &provider : m_cachedModelProviders) {
            if (apiKeyAccount(provider.id) == account && provider.apiKey.isEmpty()) {
                provider.apiKey = value;
                break;
            }
        }
    }
    Q_EMIT settingsChanged();
}

void SettingsManager::writeAnswered(const QString &account)
{
    if (const auto it = m_writesWaiting.find(account); it != m_writesWaiting.end() && --it.value() <= 0) {
        m_writesWaiting.erase(it);
    }
}

void SettingsManager::retrySecretCalls()
{
    m_retryOnceAnswered = secretCallsWaiting();
    const SecretKeeping before = secretKeeping();
    for (const QString &account : std::as_const(m_secretsNotRead)) {
        requestRead(account);
    }
    syncSecretStore();
    announceSecretKeeping(before);
}

void SettingsManager::setSettings(const MivolkSettings &settings)
{
    m_settings = settings;
    Q_EMIT settingsChanged();
}

QString SettingsManager::threadSafeAntigravityRootName() const
{
    std::lock_guard lock(m_accessLock);
    return m_cachedAntigravityRootName;
}

QString SettingsManager::threadSafeGithubAccessToken() const
{
    std::lock_guard lock(m_accessLock);
    return m_cachedGithubAccessToken;
}

QList<MivolkSettings::ModelProviderConfig> SettingsManager::getModelProviders() const
{
    std::lock_guard lock(m_accessLock);
    return m_cachedModelProviders;
}

void SettingsManager::prepareForSave(MivolkSettings &record) const
{
    record.lastModified = m_clock.now();
    if (!isValidAntigravityRootName(record.antigravityRootName)) {
        // Path rules join this name under project roots: anything but one folder name could lead outside them.
        qCWarning(log(), "⚠️ Refused Antigravity folder name \"%s\": it must be one folder name",
                  qUtf8Printable(record.antigravityRootName));
        std::lock_guard lock(m_accessLock);
        record.antigravityRootName = m_cachedAntigravityRootName;
    }
}

void SettingsManager::saveSettings()
{
    prepareForSave(m_settings);
    {
        std::lock_guard lock(m_accessLock);
        m_cachedAntigravityRootName = m_settings.antigravityRootName;
        m_cachedGithubAccessToken = m_settings.githubAccessToken;
        m_cachedModelProviders = m_settings.modelProviders;
    }
    syncSecretStore();
    writeSettingsFile();
    Q_EMIT settingsChanged();
}

void SettingsManager::syncSecretStore()
{
    syncSecret(githubTokenAccount(), m_settings.githubAccessToken);
    QSet<QString> current;
    for (const MivolkSettings::ModelProviderConfig &provider : m_settings.modelProviders) {
        const QString account = apiKeyAccount(provider.id);
        if (!current.contains(account)) { // one item per id: the first entry with the id owns it
            current.insert(account);
            syncSecret(account, provider.apiKey);
        }
    }
    // Items of endpoints that are gone; one never read may still exist, and so may one being written.
    QSet<QString> known = m_secretsNotRead;
    for (auto it = m_secretStoreValues.cbegin(); it != m_secretStoreValues.cend(); ++it) {
        known.insert(it.key());
    }
    for (auto it = m_writesWaiting.cbegin(); it != m_writesWaiting.cend(); ++it) {
        known.insert(it.key());
    }
    for (const QString &account : std::as_const(known)) {
        if (!account.startsWith(kApiKeyAccountPrefix) || current.contains(account)) {
            continue;
        }
        const bool mayExist = m_secretsNotRead.contains(account) || m_writesWaiting.contains(account) ||
                              !m_secretStoreValues.value(account).isEmpty();
        requestWrite(account, mayExist ? std::optional(QString()) : std::nullopt);
    }
    // A keychain that was not running may have come since: what it could not read is asked again.
    if (m_serviceKeeping == SecretKeeping::notKept) {
        for (const QString &account : std::as_const(m_secretsNotRead)) {
            requestRead(account);
        }
    }
    forgetSecretsReplaced();
}

void SettingsManager::syncSecret(const QString &account, const QString &value)
{
    // A value changed since: it is being entered again, and the keyring has not been asked for it.
    for (QHash<QString, QString> *marks : {&m_entriesFinished, &m_askedToKeep, &m_askedToConfirm}) {
        if (const auto mark = marks->constFind(account); mark != marks->cend() && mark.value() != value) {
            marks->erase(mark);
        }
    }
    if (m_secretsNotRead.contains(account) && value.isEmpty()) {
        // Never read, and its field as it was shown: the item is left as it is, whatever was typed on the way.
        requestWrite(account, std::nullopt);
        return;
    }
    const auto known = m_secretStoreValues.constFind(account);
    if (known != m_secretStoreValues.cend() && known.value() == value && !m_writesWaiting.contains(account)) {
        requestWrite(account, std::nullopt);
        return;
    }
    requestWrite(account, value);
}

void SettingsManager::forgetSecretsReplaced()
{
    for (auto it = m_secretsHeldInFile.begin(); it != m_secretsHeldInFile.end();) {
        const QString *current = secretInRecord(it.key());
        it = (current == nullptr || *current != it.value()) ? m_secretsHeldInFile.erase(it) : std::next(it);
    }
}

QByteArray SettingsManager::settingsFileBytes(const MivolkSettings &record) const
{
    MivolkSettings fileRecord = record.withoutSecrets();
    // A secret that came from the file and could not be stored stays in the file, so it is not lost.
    if (const auto held = m_secretsHeldInFile.constFind(githubTokenAccount()); held != m_secretsHeldInFile.cend()) {
        fileRecord.githubAccessToken = held.value();
    }
    for (qsizetype i = 0; i < fileRecord.modelProviders.size(); ++i) {
        const auto held = m_secretsHeldInFile.constFind(apiKeyAccount(fileRecord.modelProviders[i].id));
        if (held != m_secretsHeldInFile.cend() && record.modelProviders[i].apiKey == held.value()) {
            fileRecord.modelProviders[i].apiKey = held.value();
        }
    }
    return prettyJson(QJsonDocument(fileRecord.toJson()));
}

qsizetype SettingsManager::settingsFileSizeAtLeast(const MivolkSettings &record) const
{
    // Quick links are the one list that grows large. Each takes at least what a bare one takes (empty texts, no
    // keywords, the shortest numbers and flag, no optional members; measured on the writer itself, so the layout is
    // its own) and a byte per UTF-16 unit of its texts: UTF-8 and escapes only ever take more.
    MivolkSettings shape = record;
    shape.quickLinks.clear();
    if (record.quickLinks.isEmpty()) {
        return settingsFileBytes(shape).size();
    }
    const MivolkSettings::QuickLinkData bare{{}, {}, {}, std::nullopt, {}, std::nullopt, 0, 0, true};
    shape.quickLinks = {bare};
    const qsizetype withOne = settingsFileBytes(shape).size();
    shape.quickLinks.append(bare);
    const qsizetype each = settingsFileBytes(shape).size() - withOne;
    qsizetype size = withOne + each * (record.quickLinks.size() - 1);
    for (const MivolkSettings::QuickLinkData &link : record.quickLinks) {
        size += link.id.size() + link.name.size() + link.urlString.size();
        for (const QString &keyword : link.keywords) {
            size += keyword.size();
        }
    }
    return size;
}

void SettingsManager::writeSettingsFile()
{
    if (!m_secretsHeldInFile.isEmpty()) {
        qCWarning(log(), "⚠️ %lld secret(s) stay in settings.json until the keychain can store them",
                  static_cast<long long>(m_secretsHeldInFile.size()));
    }
    const QByteArray bytes = settingsFileBytes(m_settings);
    // The start refuses a larger file and runs on the defaults: the file on disk stays as it was instead.
    if (bytes.size() > kMaxJsonFileBytes) {
        qCCritical(log(),
                   "❌ Failed to save settings: they would take %lld bytes, more than the 16 MB a start reads; "
                   "settings.json is left as it was",
                   static_cast<long long>(bytes.size()));
        return;
    }
    const JsonFileLock lock(m_settingsPath);
    const auto written = writeFileAtomically(m_settingsPath, bytes, /*createFolder=*/true);
    if (!written) {
        qCCritical(log(), "Failed to save settings: %s", qUtf8Printable(jsonFileErrorText(written.error())));
        return;
    }
    qCInfo(log(), "Successfully saved settings to: %s", qUtf8Printable(m_settingsPath));
}

void SettingsManager::noteSecretStoreAnswer(std::optional<SecretStoreError> error)
{
    const SecretKeeping keeping = error == SecretStoreError::unavailable ? SecretKeeping::notKept : SecretKeeping::kept;
    if (m_serviceKeeping == keeping) {
        return;
    }
    const SecretKeeping before = m_serviceKeeping;
    m_serviceKeeping = keeping;
    if (keeping == SecretKeeping::notKept) {
        qCWarning(log(), "⚠️ The keychain is not available: secrets are kept in memory for this session only");
    } else if (before == SecretKeeping::notKept) {
        qCInfo(log(), "🔑 The keychain is available now");
        for (const QString &account : std::as_const(m_secretsNotRead)) {
            requestRead(account);
        }
    }
}

SecretKeeping SettingsManager::secretKeeping() const
{
    if (m_serviceKeeping != SecretKeeping::kept) {
        return m_serviceKeeping;
    }
    // A refusal says what the person can do about it (unlock the keyring, make one), so it is the one told when
    // several are.
    const auto refusedFor = [this](SecretStoreError error) {
        return std::find(m_writesNotTaken.cbegin(), m_writesNotTaken.cend(), error) != m_writesNotTaken.cend();
    };
    if (!m_readsRefused.isEmpty() || refusedFor(SecretStoreError::refused)) {
        return SecretKeeping::refused;
    }
    if (refusedFor(SecretStoreError::noKeyring)) {
        return SecretKeeping::noKeyring;
    }
    if (refusedFor(SecretStoreError::asksEachChange)) {
        return SecretKeeping::asksEachChange;
    }
    if (!m_writesNotTaken.isEmpty()) {
        return SecretKeeping::failed;
    }
    return std::find(m_readsFailed.cbegin(), m_readsFailed.cend(), SecretStoreError::failed) == m_readsFailed.cend()
               ? SecretKeeping::kept
               : SecretKeeping::unread;
}

SecretKeeping SettingsManager::secretKeeping(const QString &account) const
{
    const auto notTaken = m_writesNotTaken.constFind(account);
    if (m_serviceKeeping != SecretKeeping::kept || notTaken == m_writesNotTaken.cend()) {
        // A value that could not be read is told at its own field alone, and there but for a refusal the person can
        // do something about.
        const SecretKeeping all = secretKeeping();
        if (all != SecretKeeping::kept && all != SecretKeeping::failed && all != SecretKeeping::unread) {
            return all;
        }
        if (const auto failed = m_readsFailed.constFind(account); failed != m_readsFailed.cend()) {
            return failed.value() == SecretStoreError::notText ? SecretKeeping::unusable : SecretKeeping::unread;
        }
        return all == SecretKeeping::unread ? SecretKeeping::kept : all;
    }
    switch (notTaken.value()) {
    case SecretStoreError::refused: {
        // An empty field, or an endpoint gone: what waits is the item's removal.
        const QString *field = secretInRecord(account);
        return field == nullptr || field->isEmpty() ? SecretKeeping::removalRefused : SecretKeeping::refused;
    }
    case SecretStoreError::noKeyring:
        return SecretKeeping::noKeyring;
    case SecretStoreError::asksEachChange:
        return SecretKeeping::asksEachChange;
    default:
        return SecretKeeping::failed;
    }
}

void SettingsManager::announceSecretKeeping(SecretKeeping before)
{
    const SecretKeeping now = secretKeeping();
    if (now == before) {
        return;
    }
    if (now == SecretKeeping::refused) {
        qCWarning(log(),
                  "⚠️ The keychain refuses to keep secrets (its keyring may be locked): they are held while Mivolk "
                  "runs and stored once it takes them");
    } else if (now == SecretKeeping::noKeyring) {
        qCWarning(
            log(),
            "⚠️ The keychain has no keyring to keep secrets in: they are held while Mivolk runs and stored once "
            "one is made");
    } else if (now == SecretKeeping::asksEachChange) {
        qCWarning(log(),
                  "⚠️ The keychain asks to confirm each change: a secret is held while Mivolk runs and stored "
                  "once its entry is finished");
    } else if (now == SecretKeeping::unread) {
        qCWarning(log(),
                  "⚠️ The keychain could not give a secret it keeps: it is left there as it is unless a new value "
                  "is entered");
    } else if (now == SecretKeeping::failed) {
        qCWarning(
            log(),
            "⚠️ The keychain could not keep secrets: they are held while Mivolk runs and stored once it takes "
            "them");
    }
    Q_EMIT settingsChanged();
}

void SettingsManager::updateResultsLayout(const QString &layout)
{
    m_settings.resultsLayout = layout;
    saveSettings();
}

void SettingsManager::updateShowMenuBarIcon(bool show)
{
    m_settings.showMenuBarIcon = show;
    saveSettings();
}

void SettingsManager::updateOnboardingCompleted(bool completed)
{
    m_settings.hasCompletedOnboarding = completed;
    saveSettings();
}

void SettingsManager::updateAutoPasteEnabled(bool enabled)
{
    m_settings.autoPasteEnabled = enabled;
    saveSettings();
}

void SettingsManager::updateGithubAccessToken(const QString &token)
{
    m_settings.githubAccessToken = token;
    saveSettings();
}

void SettingsManager::updateAntigravityRootName(const QString &name)
{
    m_settings.antigravityRootName = name;
    saveSettings();
}

void SettingsManager::updateMainHotkey(std::int64_t keyCode, std::int64_t modifiers)
{
    qCInfo(log(), "🔑 Updating main hotkey: keyCode=%lld, modifiers=%lld", static_cast<long long>(keyCode),
           static_cast<long long>(modifiers));
    m_settings.mainHotkeyKeyCode = keyCode;
    m_settings.mainHotkeyModifiers = modifiers;
    saveSettings();
    qCInfo(log(), "🔑 Main hotkey saved: keyCode=%lld, modifiers=%lld",
           static_cast<long long>(m_settings.mainHotkeyKeyCode),
           static_cast<long long>(m_settings.mainHotkeyModifiers));
}

void SettingsManager::updateProjectPickerShortcut(std::int64_t keyCode, std::int64_t modifiers)
{
    qCInfo(log(), "🔑 Updating project picker shortcut: keyCode=%lld, modifiers=%lld", static_cast<long long>(keyCode),
           static_cast<long long>(modifiers));
    m_settings.projectPickerShortcutKeyCode = keyCode;
    m_settings.projectPickerShortcutModifiers = modifiers;
    saveSettings();
    qCInfo(log(), "🔑 Project picker shortcut saved: keyCode=%lld, modifiers=%lld",
           static_cast<long long>(m_settings.projectPickerShortcutKeyCode),
           static_cast<long long>(m_settings.projectPickerShortcutModifiers));
}

void SettingsManager::resetProjectPickerShortcut()
{
    qCInfo(log(), "🔑 Resetting project picker shortcut to defaults");
    const MivolkSettings defaults;
    m_settings.projectPickerShortcutKeyCode = defaults.projectPickerShortcutKeyCode;
    m_settings.projectPickerShortcutModifiers = defaults.projectPickerShortcutModifiers;
    saveSettings();
    qCInfo(log(), "🔑 Project picker shortcut reset: keyCode=%lld, modifiers=%lld",
           static_cast<long long>(m_settings.projectPickerShortcutKeyCode),
           static_cast<long long>(m_settings.projectPickerShortcutModifiers));
}

void SettingsManager::updateWindowHotkey(const QString &key, const QString &hotkey, std::int64_t keyCode,
                                         std::int64_t modifiers)
{
    m_settings.windowHotkeys.insert(key, {hotkey, keyCode, modifiers});
    saveSettings();
}

void SettingsManager::removeWindowHotkey(const QString &key)
{
    m_settings.windowHotkeys.remove(key);
    saveSettings();
}

std::optional<MivolkSettings::WindowHotkeyData> SettingsManager::getWindowHotkey(const QString &key) const
{
    const auto it = m_settings.windowHotkeys.constFind(key);
    return it == m_settings.windowHotkeys.cend() ? std::nullopt : std::optional(it.value());
}

void SettingsManager::updateAppHotkey(const QString &bundleId, const QString &hotkey, std::int64_t keyCode,
                                      std::int64_t modifiers)
{
    m_settings.appHotkeys.insert(bundleId, {hotkey, keyCode, modifiers});
    saveSettings();
}

void SettingsManager::removeAppHotkey(const QString &bundleId)
{
    m_settings.appHotkeys.remove(bundleId);
    saveSettings();
}

void SettingsManager::addQuickLink(const MivolkSettings::QuickLinkData &link)
{
    m_settings.quickLinks.append(link);
    saveSettings();
}

void SettingsManager::updateQuickLink(const MivolkSettings::QuickLinkData &link)
{
    for (MivolkSettings::QuickLinkData &stored : m_settings.quickLinks) {
        if (stored.id == link.id) {
            stored = link;
            saveSettings();
            return;
        }
    }
}

void SettingsManager::removeQuickLink(const QString &id)
{
    m_settings.quickLinks.removeIf([&](const MivolkSettings::QuickLinkData &link) { return link.id == id; });
    saveSettings();
}

void SettingsManager::updateQuickLinksHasLoadedBefore(bool loaded)
{
    m_settings.quickLinksHasLoadedBefore = loaded;
    saveSettings();
}

void SettingsManager::addModelProvider(const MivolkSettings::ModelProviderConfig &provider)
{
    m_settings.modelProviders.append(provider);
    saveSettings();
}

void SettingsManager::updateModelProvider(const MivolkSettings::ModelProviderConfig &provider)
{
    for (MivolkSettings::ModelProviderConfig &stored : m_settings.modelProviders) {
        if (stored.id == provider.id) {
            stored = provider;
            saveSettings();
            return;
        }
    }
}

void SettingsManager::removeModelProvider(const QString &id)
{
    m_settings.modelProviders.removeIf(
        [&](const MivolkSettings::ModelProviderConfig &provider) { return provider.id == id; });
    saveSettings();
}

} // namespace mivolk
