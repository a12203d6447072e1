#pragma once

#include "config/mivolk_settings.h"
#include "config/settings_error.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <expected>
#include <memory>
#include <mutex>
#include <optional>

namespace mivolk {

class Clock;
class SecretStore;
class SecretCallQueue;
struct SecretCallAnswer;
enum class SecretStoreError;

// Whether the secrets outlive this session, as far as the keychain has answered.
enum class SecretKeeping {
    waiting,   // no call has been answered yet (a keyring still starting, or waiting to be unlocked)
    kept,      // the keychain answered, and keeps what it was given
    refused,   // the keychain answered but would not keep a secret, or give one (its collection locked): the record
               // holds it while Mivolk runs, and it is written once the keychain takes it
    noKeyring, // the keychain answered but has no keyring to keep a secret in: held and written as when refused
    failed,    // the keychain answered but could not keep a secret for another reason: held and written again as when
               // refused, but never told as a locked keyring
    notKept,   // no Secret Service runs: secrets live in memory for this session only
    // the keychain asks the person to confirm each change (KeePassXC), which a keystroke never asks: the record holds
    // the value, and it is written once the person has finished entering it; never told as a locked keyring
    asksEachChange,
    // Of one account only (secretKeeping(account)): the keychain refused to remove its item (its collection locked);
    // the removal is held while Mivolk runs and made once the keychain takes it.
    removalRefused,
    // Of one account only: the keychain answered but could not give the secret it keeps (it came without its secret
    // over every session tried): the item is left as it is, unless a value is entered in its place
    unread,
    // Of one account only: the keychain keeps a value that is not text (another program stored it), which is of no
    // use: the item is left as it is, unless a value is entered in its place
    unusable,
};

// Owns the settings record: loads settings.json once, saves the whole record on every change, and keeps the
// access token and the model endpoints' API keys in the secret store instead of the file. The record is read and
// changed on the GUI thread only; background work reads the guarded copies (threadSafe... and getModelProviders).
// The secret store is called on a thread of its own, never on the GUI thread: each secret is read when the keychain
// answers, however late, and taken into the record and the guarded copies then; a value typed meanwhile wins over
// it, and an endpoint whose address changed before its key was read does not get it. A write carries the record's
// value when it is made. An item whose read has not answered is never written over but with a value typed here, or
// deleted but with its endpoint. What the keychain could not take (none running, a locked collection, no keyring) is
// asked again at the next save and whenever the store says the service may take it now. No keystroke has the keyring
// ask the person anything; once the person has finished entering a value the keyring refused (secretEntryFinished),
// the keyring is asked once for it to be unlocked, or made.
class SettingsManager : public QObject {
    Q_OBJECT
public:
    struct Locations {
        QString appDataDirectory;   // holds settings.json
        QString documentsDirectory; // receives exports
        static Locations standard();
    };

    // Secret-store accounts: the token, and one per model endpoint id.
    static QString githubTokenAccount();
    static QString apiKeyAccount(const QString &modelProviderId);

    SettingsManager(Locations locations, SecretStore &secrets, const Clock &clock, QObject *parent = nullptr);
    ~SettingsManager() override;

    const MivolkSettings &settings() const { return m_settings; }
    // Replaces the record in memory and announces it; the file, the secret store and the guarded copies follow at
    // the next saveSettings().
    void setSettings(const MivolkSettings &settings);
    QString settingsFilePath() const { return m_settingsPath; }

    // Any thread: the values as of the last save (or of creation), and the secrets the keychain answered since.
    QString threadSafeAntigravityRootName() const;
    QString threadSafeGithubAccessToken() const;
    QList<MivolkSettings::ModelProviderConfig> getModelProviders() const;

    // Changes announce settingsChanged(). unread while any read could not give its secret (for the log).
    SecretKeeping secretKeeping() const;
    // The same for the value of one account's field: what the keychain did with it, where it refused or failed to
    // take it (a removal among them) or could not give it (unread, unusable), and secretKeeping() otherwise, but for
    // another account's unread. An account that has no item yet (an endpoint still to be added: "") gets the state
    // for a value entered now.
    SecretKeeping secretKeeping(const QString &account) const;
    // The person has finished entering the account's value: left its field, closed the window, saved its sheet.
    // Where the keychain refused it (its keyring locked, or none to keep it in), the keyring is asked once for that
    // value to be unlocked, or made; cancelled, it is asked again only for a value changed and finished again. A
    // value the keychain has not answered for yet is asked for once its refusal comes, unless it changed meanwhile.
    void secretEntryFinished(const QString &account);
    // The quit is under way and ends the keychain's calls: logs how many secret changes the keychain has not taken
    // are lost with it, those still waiting for its answer among them (never a secret held in settings.json). Said
    // once; the destructor says it where the quit did not.
    void tellSecretsLostWithQuit();
    // Whether calls to the secret store wait for their answer.
    bool secretCallsWaiting() const { return !m_readsWaiting.isEmpty() || !m_writesWaiting.isEmpty(); }

    // Stamps lastModified, refreshes the guarded copies, brings the secret store in line, writes the file; a file
    // the next start could not read is not written, the earlier one stays. Failures are logged, never thrown; the
    // record keeps its change.
    void saveSettings();

    void updateResultsLayout(const QString &layout);
    void updateShowMenuBarIcon(bool show);
    void updateOnboardingCompleted(bool completed);
    void updateAutoPasteEnabled(bool enabled);
    void updateGithubAccessToken(const QString &token);
    void updateAntigravityRootName(const QString &name);
    void updateMainHotkey(std::int64_t keyCode, std::int64_t modifiers);
    void updateProjectPickerShortcut(std::int64_t keyCode, std::int64_t modifiers);
    void resetProjectPickerShortcut();
    void updateWindowHotkey(const QString &key, const QString &hotkey, std::int64_t keyCode, std::int64_t modifiers);
    void removeWindowHotkey(const QString &key);
    std::optional<MivolkSettings::WindowHotkeyData> getWindowHotkey(const QString &key) const;
    void updateAppHotkey(const QString &bundleId, const QString &hotkey, std::int64_t keyCode, std::int64_t modifiers);
    void removeAppHotkey(const QString &bundleId);
    void addQuickLink(const MivolkSettings::QuickLinkData &link);
    void updateQuickLink(const MivolkSettings::QuickLinkData &link); // no entry with its id: nothing happens
    void removeQuickLink(const QString &id);                         // every entry with the id
    void updateQuickLinksHasLoadedBefore(bool loaded);
    void addModelProvider(const MivolkSettings::ModelProviderConfig &provider);
    void updateModelProvider(const MivolkSettings::ModelProviderConfig &provider); // unknown id: nothing happens
    void removeModelProvider(const QString &id);                                   // every entry with the id

    // Export and import (settings_transfer.cpp).
    // The record as exported: secrets empty, lastModified now. The live record is not touched.
    MivolkSettings exportSettings() const;
    // Writes the export into the Documents folder; answers the file's path.
    std::expected<QString, SettingsExportError> exportToFile();
    // Reads, checks and imports a settings file (true: replace, false: merge); a failure changes nothing.
    std::expected<void, SettingsError> importFromFile(const QString &path, bool overwriteExisting);
    // Refused, changing nothing, when the resulting settings.json would be too large for the next start to read.
    std::expected<void, SettingsError> importSettings(const MivolkSettings &imported, bool overwriteExisting);
    // "mivolk_settings_" + UTC "yyyy-MM-dd_HH-mm-ss" + ".json"
    static QString generateExportFilename(const QDateTime &timestamp);

Q_SIGNALS:
    // The record changed (a write through setSettings, an update, a save, an import).
    void settingsChanged();

private:
    std::optional<MivolkSettings> loadSettings(const QString &path) const;
    // One id names one endpoint, and the secret-store item of that id holds that endpoint's key alone. An entry
    // gets a fresh id when an earlier entry has its id, or when its id named an endpoint at another address in
    // before (the endpoints an import replaces), so that it is never handed a key entered for another address.
    // Answers whether any entry got one.
    static bool giveEachEndpointItsOwnId(QList<MivolkSettings::ModelProviderConfig> &providers,
                                         const QList<MivolkSettings::ModelProviderConfig> &before = {});
    void loadSecrets(bool &foundSecretInFile);
    void syncSecretStore();
    // Brings one item in line with the value its field holds.
    void syncSecret(const QString &account, const QString &value);
    void forgetSecretsReplaced();
    // atStart: one of the reads the start makes, which may ask once to unlock a locked keyring; never one a keystroke
    // leads to.
    void requestRead(const QString &account, bool atStart = false);
    // value: what the item is to hold ("" = no item); none leaves it as it is. mayAsk: see SecretCallQueue::write.
    void requestWrite(const QString &account, std::optional<QString> value, bool mayAsk = false);
    // Asks the keyring, once per value, to take the account's value the keychain refused, once the person has
    // finished entering it.
    void askToKeep(const QString &account);
    // The secret changes the keychain has not taken that only this process holds; waiting: those whose write still
    // waits for an answer too.
    qsizetype secretChangesNotTaken(bool waiting) const;
    void applySecretAnswer(const SecretCallAnswer &answer);
    void writeAnswered(const QString &account);
    void takeReadSecret(const QString &account, const QString &value);
    // The store says the service may take now what it could not before: what is unread is read, what waits written.
    void retrySecretCalls();
    // The record's field of the account's secret; none when no entry has it.
    QString *secretInRecord(const QString &account);
    const QString *secretInRecord(const QString &account) const;
    // The endpoint that owns the account's item (the first entry with its id); none for the token or an id gone.
    MivolkSettings::ModelProviderConfig *endpointInRecord(const QString &account);
    // What a save does to a record before storing it: stamps lastModified, and keeps the Antigravity folder name in
    // use when the record's is not one folder name.
    void prepareForSave(MivolkSettings &record) const;
    // settings.json's content for record: its secrets left out, but for those held in the file.
    QByteArray settingsFileBytes(const MivolkSettings &record) const;
    // A size settings.json for record takes at least, found without writing out its quick links.
    qsizetype settingsFileSizeAtLeast(const MivolkSettings &record) const;
    // Writes settings.json; content the next start could not read (over kMaxJsonFileBytes) is not written.
    void writeSettingsFile();
    // A call was answered (error: none) or failed.
    void noteSecretStoreAnswer(std::optional<SecretStoreError> error);
    void announceSecretKeeping(SecretKeeping before);

    Locations m_locations;
    SecretStore &m_secrets;
    const Clock &m_clock;
    QString m_settingsPath;
    MivolkSettings m_settings;

    mutable std::mutex m_accessLock; // guards the three copies below, nothing else
    QString m_cachedAntigravityRootName = QString::fromLatin1(kDefaultAntigravityRootName);
    QString m_cachedGithubAccessToken;
    QList<MivolkSettings::ModelProviderConfig> m_cachedModelProviders;

    // Per account, the value the secret store answered a read with or took in a write ("" = no item); an account
    // that is absent has not been seen there yet, so its next save writes it.
    QHash<QString, QString> m_secretStoreValues;
    // Accounts whose item has not been read (the read waits or failed) nor written: whether one exists is unknown,
    // so the item is left alone but for a value typed here.
    QSet<QString> m_secretsNotRead;
    // Per unread key, the address its endpoint had when the read was asked: the key was stored for that address.
    QHash<QString, QString> m_addressesRead;
    // Accounts with a read on its way, and the writes on their way per account (one, and another asked for as the
    // first one ends).
    QSet<QString> m_readsWaiting;
    // The keychain announced it may take calls while some were under way: those were asked before it could, and
    // their failures say nothing of it now, so the unread and unkept are asked again once they have answered.
    bool m_retryOnceAnswered = false;
    QHash<QString, int> m_writesWaiting;
    // Accounts whose read the secret store refused (a locked collection), and those whose value it did not take,
    // with why (refused, or failed otherwise): they wait for it.
    QSet<QString> m_readsRefused;
    // Accounts whose read failed otherwise, with how: failed (the item came without its secret) or notText. Left as
    // they are until read or written.
    QHash<QString, SecretStoreError> m_readsFailed;
    QHash<QString, SecretStoreError> m_writesNotTaken;
    // Per account, the value the person last finished entering, and the value the keyring was last asked to take;
    // each forgotten once the field holds another.
    QHash<QString, QString> m_entriesFinished;
    QHash<QString, QString> m_askedToKeep;
    // The same for the change a keyring that confirms each change was last asked to make: asked apart from an unlock,
    // so that a value held while the keyring was locked is asked for once it reads unlocked.
    QHash<QString, QString> m_askedToConfirm;
    bool m_quitLossTold = false;
    // Secrets that were found in settings.json and are not yet safely in the secret store: the file keeps them
    // until then, so that they are never lost.
    QHash<QString, QString> m_secretsHeldInFile;
    // As far as the calls answered: waiting, kept (the service answers) or notKept (none runs).
    SecretKeeping m_serviceKeeping = SecretKeeping::waiting;
    std::unique_ptr<SecretCallQueue> m_secretCalls; // last: its answers reach the members above
};

} // namespace mivolk
