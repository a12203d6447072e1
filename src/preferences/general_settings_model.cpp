/*
 * Backs the General tab: a mirror of the stored results layout, menu bar icon, auto paste, GitHub
 * token and two shortcuts, the login item, a permission check run off the GUI thread, and the
 * export, import and restart dialogs. tabShown loads the host state and then the tab state, emits
 * changed and starts the check; a successful import loads both again. A recorder runs from
 * startRecording through handleRecorderKey; the launcher key goes through applyLauncherKey, which
 * may be refused, and a successful change asks to restart. Every visible change emits the single
 * changed signal.
 */
#include "preferences/general_settings_model.h"

#include "base/app_logger.h"
#include "base/scheduler.h"
#include "config/settings_manager.h"
#include "platform/accessibility_trust.h"
#include "platform/file_revealer.h"
#include "platform/login_item.h"
#include "platform/url_opener.h"
#include "preferences/secrets_note.h"
#include "system/hotkey_bindings.h"
#include "system/permission_manager.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::settingsView();
}

} // namespace

GeneralSettingsModel::GeneralSettingsModel(Services services, GeneralSettingsDialogs &dialogs, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_dialogs(dialogs),
      m_tokenNote(secretsNote(m_services.settings.secretKeeping(SettingsManager::githubTokenAccount())))
{
    // m_tokenNote is computed in the initializer; from then on each settingsChanged recomputes it
    // together with the token.
    connect(&m_services.settings, &SettingsManager::settingsChanged, this, &GeneralSettingsModel::followStoredSecrets);
}

GeneralSettingsModel::~GeneralSettingsModel()
{
    // The test reads the permission service, which must not go away under it.
    m_permissionCheck.waitForFinished();
}

KeyCombination GeneralSettingsModel::shownLauncherKey(std::int64_t keyCode, std::int64_t modifiers)
{
    const auto key = storedKeyCombination(keyCode, modifiers);
    // A zero key code, or a pair storedKeyCombination rejects, shows the default; otherwise the
    // modifier bits outside CarbonModifier::all are dropped.
    if (keyCode == 0 || !key) {
        return kDefaultLauncherKey;
    }
    return {key->keyCode, key->modifiers & CarbonModifier::all};
}

KeyCombination GeneralSettingsModel::shownProjectPickerKey(std::int64_t keyCode, std::int64_t modifiers)
{
    const auto key = storedKeyCombination(keyCode, modifiers);
    // Unlike the launcher key, a zero key code gets no special case here: only a rejected pair
    // falls back to the default.
    if (!key) {
        return ShortcutRecorder::kDefaultProjectPickerKey;
    }
    return {key->keyCode, key->modifiers & CarbonModifier::all};
}

GeneralSettingsModel::Recorder &GeneralSettingsModel::recorder(ShortcutRecorderKind kind)
{
    // Any kind other than quickLaunch selects the project picker's recorder.
    return kind == ShortcutRecorderKind::quickLaunch ? m_quickLaunch : m_projectPicker;
}

const GeneralSettingsModel::Recorder &GeneralSettingsModel::recorder(ShortcutRecorderKind kind) const
{
    return kind == ShortcutRecorderKind::quickLaunch ? m_quickLaunch : m_projectPicker;
}

bool GeneralSettingsModel::isRecording(ShortcutRecorderKind kind) const
{
    return recorder(kind).recording;
}

KeyCombination GeneralSettingsModel::shownKey(ShortcutRecorderKind kind) const
{
    return recorder(kind).shown;
}

QString GeneralSettingsModel::recorderError(ShortcutRecorderKind kind) const
{
    return recorder(kind).error;
}

bool GeneralSettingsModel::showsReset(ShortcutRecorderKind kind) const
{
    if (kind == ShortcutRecorderKind::projectPicker) {
        return m_projectPicker.shown != ShortcutRecorder::kDefaultProjectPickerKey;
    }
    // Whichever text shows it, the launcher key counts as changed while the stored one is not the default.
    const MivolkSettings &stored = m_services.settings.settings();
    // Compares the raw stored values, so stored modifier bits that the masked shown key hides
    // still count as a change.
    return stored.mainHotkeyKeyCode != kDefaultLauncherKey.keyCode ||
           stored.mainHotkeyModifiers != kDefaultLauncherKey.modifiers;
}

QString GeneralSettingsModel::tokenNote() const
{
    return m_tokenNote;
}

void GeneralSettingsModel::followStoredSecrets()
{
    // The keychain may answer while the tab is open; what the person typed is in the record already and stays.
    const QString token = m_services.settings.settings().githubAccessToken;
    const QString note = secretsNote(m_services.settings.secretKeeping(SettingsManager::githubTokenAccount()));
    // Most settingsChanged signals touch neither value; returning here keeps them from redrawing
    // the tab.
    if (token == m_githubToken && note == m_tokenNote) {
        return;
    }
    m_githubToken = token;
    m_tokenNote = note;
    Q_EMIT changed();
}

void GeneralSettingsModel::tabShown()
{
    // The host state must be read before the changed signal so the switch and launcher key are
    // fresh; the check then emits changed again with its busy flag.
    loadHostState();
    loadTabState();
    Q_EMIT changed();
    checkPermissions();
}

void GeneralSettingsModel::tabHidden()
{
    // Hiding ends both recorders; stopRecording does nothing for one that is not recording.
    stopRecording(ShortcutRecorderKind::quickLaunch);
    stopRecording(ShortcutRecorderKind::projectPicker);
}

void GeneralSettingsModel::loadHostState()
{
    m_launchAtLogin = m_services.loginItem.isEnabled();
    const MivolkSettings &stored = m_services.settings.settings();
    m_quickLaunch.shown = shownLauncherKey(stored.mainHotkeyKeyCode, stored.mainHotkeyModifiers);
}

void GeneralSettingsModel::loadTabState()
{
    const MivolkSettings &stored = m_services.settings.settings();
    m_resultsLayout = resultsLayoutFromString(stored.resultsLayout).value_or(ResultsLayout::compact);
    m_showMenuBarIcon = stored.showMenuBarIcon;
    m_autoPasteEnabled = stored.autoPasteEnabled;
    m_githubToken = stored.githubAccessToken;
    m_projectPicker.shown =
        shownProjectPickerKey(stored.projectPickerShortcutKeyCode, stored.projectPickerShortcutModifiers);
}

// Permissions

void GeneralSettingsModel::checkPermissions()
{
    // A second tabShown while a check runs starts nothing, so m_permissionCheck only ever holds
    // one running future.
    if (m_checkingPermissions) {
        return;
    }
    m_checkingPermissions = true;
    Q_EMIT changed();
    // Only the service pointer goes to the worker thread, never this; the destructor waits for the
    // future so the service outlives it.
    PermissionManager *permissions = &m_services.permissions;
    m_permissionCheck = QtConcurrent::run([permissions] {
        const WindowManagementResult result = permissions->testWindowManagementCapability();
        const AccessibilityTrust &trust = permissions->trust();
        PermissionCheck check;
        switch (result.kind) {
        case WindowManagementResult::Kind::available:
            check.enabled = true;
            break;
        case WindowManagementResult::Kind::permissionDenied:
            check.enabled = false;
            break;
        // For example, with no target application, a trusted process counts as enabled and an
        // untrusted one as disabled.
        case WindowManagementResult::Kind::noTargetApp:
        case WindowManagementResult::Kind::noWindows:
            // Nothing to act on right now: whether the desktop allows it at all decides.
            check.enabled = trust.isProcessTrusted();
            break;
        }
        // The reason is filled in only when disabled, so an enabled check carries an empty reason.
        if (!check.enabled) {
            check.reason = trust.notTrustedReason();
        }
        return check;
    });
    auto *watcher = new QFutureWatcher<PermissionCheck>(this);
    // The watcher lives on this object's thread, so the result is written on the GUI thread, where
    // the busy flag is also cleared.
    connect(watcher, &QFutureWatcher<PermissionCheck>::finished, this, [this, watcher] {
        const PermissionCheck check = watcher->result();
        watcher->deleteLater();
        m_accessibilityEnabled = check.enabled;
        m_notTrustedReason = check.reason;
        m_checkingPermissions = false;
        Q_EMIT changed();
    });
    // Set after connecting so that a future which has already finished still delivers finished.
    watcher->setFuture(m_permissionCheck);
}

// Startup

void GeneralSettingsModel::setLaunchAtLogin(bool enabled)
{
    qCInfo(log(), "Launch at login changed to: %d", enabled ? 1 : 0);
    const auto changedItem = m_services.loginItem.setEnabled(enabled);
    if (changedItem) {
        m_launchAtLoginError.clear();
    } else {
        qCCritical(log(), "Failed to update launch at login: %s", qUtf8Printable(changedItem.error()));
        m_launchAtLoginError = changedItem.error();
    }
    // The switch shows what the desktop will really do.
    m_launchAtLogin = m_services.loginItem.isEnabled();
    Q_EMIT changed();
}

// Hotkeys

void GeneralSettingsModel::startRecording(ShortcutRecorderKind kind)
{
    Recorder &r = recorder(kind);
    // Starting twice does nothing; a fresh start clears the previous error.
    if (r.recording) {
        return;
    }
    r.recording = true;
    r.error.clear();
    Q_EMIT changed();
}

void GeneralSettingsModel::stopRecording(ShortcutRecorderKind kind)
{
    Recorder &r = recorder(kind);
    if (!r.recording) {
        return;
    }
    r.recording = false;
    Q_EMIT changed();
}

bool GeneralSettingsModel::handleRecorderKey(ShortcutRecorderKind kind, std::optional<KeyCombination> pressed)
{
    Recorder &r = recorder(kind);
    // False means the key was not used: the recorder is off, or the outcome passes it on to normal
    // handling.
    if (!r.recording) {
        return false;
    }
    const RecorderKeyOutcome outcome = ShortcutRecorder::outcome(kind, pressed);
    switch (outcome.kind) {
    case RecorderKeyOutcome::Kind::passOn:
        return false;
    case RecorderKeyOutcome::Kind::cancel:
        stopRecording(kind);
        return true;
    case RecorderKeyOutcome::Kind::reject:
        r.error = ShortcutRecorder::invalidProjectPickerShortcutText();
        // Cleared here rather than through stopRecording so that a single changed signal carries
        // both the error and the stopped state.
        r.recording = false;
        Q_EMIT changed();
        return true;
    case RecorderKeyOutcome::Kind::record:
        break;
    }
    if (kind == ShortcutRecorderKind::quickLaunch) {
        recordLauncherKey(outcome.combination);
        return true;
    }
    // The project picker key is stored directly: nothing can refuse it, and no restart is asked
    // for.
    r.shown = outcome.combination;
    m_services.settings.updateProjectPickerShortcut(outcome.combination.keyCode, outcome.combination.modifiers);
    r.recording = false;
    Q_EMIT changed();
    return true;
}

void GeneralSettingsModel::recordLauncherKey(KeyCombination key)
{
    qCInfo(log(), "Recording hotkey: keyCode=%u, modifiers=%u", key.keyCode, key.modifiers);
    // Recording ends before the key is applied, so even a refused key ends it; the reason stays in
    // m_quickLaunch.error.
    m_quickLaunch.recording = false;
    const bool registered = applyLauncherKey(key, "Failed to update hotkey: %s");
    Q_EMIT changed();
    if (registered) {
        // The prompt waits kRestartPromptDelay through the scheduler; the QPointer drops it if the
        // model is gone by then.
        m_services.scheduler.schedule(kRestartPromptDelay, [self = QPointer(this)] {
            if (self) {
                self->promptRestart();
            }
        });
    }
}

bool GeneralSettingsModel::applyLauncherKey(KeyCombination key, const char *failureLog)
{
    if (m_services.updateLauncherHotkey) {
        // On this path the hotkey service decides what is stored; the settings are written here
        // only when no such service is given.
        const auto applied = m_services.updateLauncherHotkey(key);
        if (!applied) {
            // Refused keys are not stored: the previous key stays active and shown, and the recorder says why.
            const QString reason = hotkeyErrorText(applied.error());
            // failureLog is a format with a single %s, which receives the reason.
            qCCritical(log(), failureLog, qUtf8Printable(reason));
            m_quickLaunch.error = reason;
            return false;
        }
    } else {
        m_services.settings.updateMainHotkey(key.keyCode, key.modifiers);
    }
    m_quickLaunch.shown = key;
    m_quickLaunch.error.clear();
    return true;
}

void GeneralSettingsModel::resetShortcut(ShortcutRecorderKind kind)
{
    if (kind == ShortcutRecorderKind::projectPicker) {
        // Resetting the project picker key cannot fail and asks for no restart.
        m_services.settings.resetProjectPickerShortcut();
        m_projectPicker.shown = ShortcutRecorder::kDefaultProjectPickerKey;
        Q_EMIT changed();
        return;
    }
    qCInfo(log(), "Resetting hotkey to default");
    const bool registered = applyLauncherKey(kDefaultLauncherKey, "Failed to reset hotkey: %s");
    Q_EMIT changed();
    if (registered) {
        // Unlike a recorded key, a reset asks at once, with no delay.
        promptRestart();
    }
}

// Interface and integrations

void GeneralSettingsModel::setResultsLayout(ResultsLayout layout)
{
    // This setter and the three after it compare with the mirror first, so repeating a value
    // writes nothing and emits nothing.
    if (layout == m_resultsLayout) {
        return;
    }
    m_resultsLayout = layout;
    m_services.settings.updateResultsLayout(toString(layout));
    Q_EMIT changed();
}

void GeneralSettingsModel::setShowMenuBarIcon(bool show)
{
    if (show == m_showMenuBarIcon) {
        return;
    }
    m_showMenuBarIcon = show;
    m_services.settings.updateShowMenuBarIcon(show);
    Q_EMIT changed();
}

void GeneralSettingsModel::setAutoPasteEnabled(bool enabled)
{
    if (enabled == m_autoPasteEnabled) {
        return;
    }
    m_autoPasteEnabled = enabled;
    m_services.settings.updateAutoPasteEnabled(enabled);
    Q_EMIT changed();
}

void GeneralSettingsModel::setGithubToken(const QString &token)
{
    if (token == m_githubToken) {
        return;
    }
    m_githubToken = token;
    m_services.settings.updateGithubAccessToken(token);
    Q_EMIT changed();
}

void GeneralSettingsModel::tokenEntryFinished()
{
    // Separate from setGithubToken: it only tells the settings manager that entry of this
    // account's secret is over.
    m_services.settings.secretEntryFinished(SettingsManager::githubTokenAccount());
}

QUrl GeneralSettingsModel::tokenPageUrl(const CodeHostConfig &codeHost)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(codeHost.webHost);
    url.setPath(QStringLiteral("/settings/tokens/new"));
    url.setQuery(QStringLiteral("description=Mivolk%20App&scopes="), QUrl::StrictMode);
    return url;
}

void GeneralSettingsModel::createToken()
{
    const QUrl url = tokenPageUrl(m_services.codeHost);
    // An empty or unusable webHost opens nothing and reports nothing.
    if (url.isValid() && !url.host().isEmpty()) {
        m_services.urlOpener.openUrl(url);
    }
}

// Backup and restart

void GeneralSettingsModel::exportSettings()
{
    const auto exported = m_services.settings.exportToFile();
    if (!exported) {
        m_dialogs.runAlert(
            {QStringLiteral("Export Failed"), settingsExportErrorText(exported.error()), {QStringLiteral("OK")}, 0});
        return;
    }
    // Kept before the second alert, which runs until the person answers.
    m_exportedFilePath = *exported;
    Q_EMIT changed();
    const int pressed = m_dialogs.runAlert({QStringLiteral("Export Successful"),
                                            QStringLiteral("Settings exported to:\n") + QFileInfo(*exported).fileName(),
                                            {QStringLiteral("Open in File Manager"), QStringLiteral("OK")},
                                            1});
    // Index 0 is the first button, "Open in File Manager"; any other answer only closes the alert.
    if (pressed == 0 && m_exportedFilePath) {
        m_services.fileRevealer.revealInFileManager(*m_exportedFilePath);
    }
}

QString GeneralSettingsModel::importSuccessMessage(const QStringList &failedHotkeys)
{
    const QString reloaded = QStringLiteral("Settings have been imported and all managers have been reloaded.");
    // For example, a failed list of "A" and "B" ends the message with "These hotkeys could not be
    // registered: A, B."
    if (failedHotkeys.isEmpty()) {
        return reloaded + QStringLiteral(" All imported hotkeys should now work immediately.");
    }
    return reloaded + QStringLiteral(" These hotkeys could not be registered: ") +
           failedHotkeys.join(QStringLiteral(", ")) + QLatin1Char('.');
}

void GeneralSettingsModel::importSettings()
{
    const int choice = m_dialogs.runAlert({QStringLiteral("Import Settings"),
                                           QStringLiteral("Choose how to handle existing settings when importing."),
                                           {QStringLiteral("Replace All Settings"),
                                            QStringLiteral("Keep Existing (Add Missing)"), QStringLiteral("Cancel")},
                                           2});
    // 0 replaces everything, 1 keeps existing settings and adds missing ones; Cancel or any other
    // answer stops here.
    if (choice != 0 && choice != 1) {
        return;
    }
    const bool overwriteExisting = choice == 0;
    const QString file = m_dialogs.chooseImportFile();
    // An empty path is the chooser dismissed, which ends the import quietly.
    if (file.isEmpty()) {
        return;
    }
    const auto imported = m_services.settings.importFromFile(file, overwriteExisting);
    if (!imported) {
        m_dialogs.runAlert(
            {QStringLiteral("Import Failed"), imported.error().description(), {QStringLiteral("OK")}, 0});
        return;
    }
    // Without a reload service the list is empty, so the success message says every hotkey should
    // work.
    const QStringList failed = m_services.reloadHotkeys ? m_services.reloadHotkeys() : QStringList();
    // Every control shows what the import stored and the reload registered, not what the tab read when shown.
    loadHostState();
    loadTabState();
    Q_EMIT changed();
    m_dialogs.runAlert({QStringLiteral("Import Successful"), importSuccessMessage(failed), {QStringLiteral("OK")}, 0});
}

void GeneralSettingsModel::promptRestart()
{
    const int pressed =
        m_dialogs.runAlert({QStringLiteral("Restart Required"),
                            QStringLiteral("The global hotkey change requires restarting Mivolk to take effect."),
                            {QStringLiteral("Restart Now"), QStringLiteral("Later")},
                            1});
    // Only "Restart Now" restarts; "Later" or any other answer leaves the application running.
    if (pressed == 0) {
        restartApp();
    }
}

void GeneralSettingsModel::restartApp()
{
    // Without a restart service the choice does nothing and shows nothing.
    if (!m_services.restart) {
        return;
    }
    const auto restarted = m_services.restart();
    if (!restarted) {
        m_dialogs.runAlert({QStringLiteral("Restart Failed"), restarted.error(), {QStringLiteral("OK")}, 0});
    }
}

} // namespace mivolk
