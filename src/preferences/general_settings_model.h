#pragma once

#include "base/key_codes.h"
#include "install/code_host.h"
#include "preferences/shortcut_recorder.h"
#include "search/search_result.h"
#include "system/hotkey_manager.h"

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace mivolk {

class FileRevealer;
class LoginItem;
class PermissionManager;
class Scheduler;
class SettingsManager;
class UrlOpener;

// An alert of the General tab: its title, message and buttons in order.
struct SettingsAlert {
    QString title;
    QString message;
    QStringList buttons;
    int cancelButton = 0; // the button Escape presses

    bool operator==(const SettingsAlert &) const = default;
};

// The modal questions the General tab asks; the widgets answer them with message boxes and a file dialog, tests
// with scripted answers.
class GeneralSettingsDialogs {
public:
    virtual ~GeneralSettingsDialogs() = default;
    // Shows the alert until a button is pressed; answers that button's index.
    virtual int runAlert(const SettingsAlert &alert) = 0;
    // One JSON file to import; empty when none was chosen.
    virtual QString chooseImportFile() = 0;
};

// The General tab's state and rules: permissions, launch at login, the two shortcut recorders, the interface
// options, the access token, export, import and restart. Every control takes effect at once through the settings
// store; the tab reads the stored values each time it comes on screen and after an import. GUI thread only.
class GeneralSettingsModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        SettingsManager &settings;
        LoginItem &loginItem;
        // The window-management test and the trust test behind the permission row.
        PermissionManager &permissions;
        UrlOpener &urlOpener;
        FileRevealer &fileRevealer;
        Scheduler &scheduler;
        CodeHostConfig codeHost;
        // Registers a new launcher key, then stores it (the delegate's updateHotkey); none: the key is only stored.
        std::function<std::expected<void, HotkeyError>(KeyCombination)> updateLauncherHotkey;
        // After an import: brings every registration in line with the settings; answers the keys that failed.
        std::function<QStringList()> reloadHotkeys;
        // Starts Mivolk again; the error says why it could not.
        std::function<std::expected<void, QString>()> restart;
    };

    static constexpr std::chrono::milliseconds kRestartPromptDelay{100};

    GeneralSettingsModel(Services services, GeneralSettingsDialogs &dialogs, QObject *parent = nullptr);
    ~GeneralSettingsModel() override;

    // Permissions.
    bool accessibilityEnabled() const { return m_accessibilityEnabled; }
    bool checkingPermissions() const { return m_checkingPermissions; }
    // Why window management is not possible here (empty while it is, or before the first test).
    QString notTrustedReason() const { return m_notTrustedReason; }

    // Startup.
    bool launchAtLogin() const { return m_launchAtLogin; }
    // Why the last change of launch at login failed; empty after a change that worked.
    QString launchAtLoginError() const { return m_launchAtLoginError; }

    // Hotkeys.
    bool isRecording(ShortcutRecorderKind kind) const;
    KeyCombination shownKey(ShortcutRecorderKind kind) const;
    // Why the last recording was refused; empty otherwise.
    QString recorderError(ShortcutRecorderKind kind) const;
    bool showsReset(ShortcutRecorderKind kind) const;

    // Interface and integrations.
    ResultsLayout resultsLayout() const { return m_resultsLayout; }
    bool showMenuBarIcon() const { return m_showMenuBarIcon; }
    bool autoPasteEnabled() const { return m_autoPasteEnabled; }
    // Follows a token the keychain answers with late, unless one was typed meanwhile.
    QString githubToken() const { return m_githubToken; }
    // The line under the token: the keychain has not answered yet, has not taken it (and what becomes of it), or no
    // Secret Service keeps the token beyond this session; empty while it is kept.
    QString tokenNote() const;

    // Backup.
    std::optional<QString> exportedFilePath() const { return m_exportedFilePath; }

    // The tab came on screen: the stored values are read again and the permission test runs.
    void tabShown();
    // The tab left the screen: both recorders stop.
    void tabHidden();

    void checkPermissions();
    void setLaunchAtLogin(bool enabled);

    // The recorder's button; nothing happens while it records already.
    void startRecording(ShortcutRecorderKind kind);
    // The recorder lost the keyboard (focus gone, tab hidden): it stops, storing nothing.
    void stopRecording(ShortcutRecorderKind kind);
    // A key press reaching the recorder; true when the recorder took it, false when it goes on to the window.
    bool handleRecorderKey(ShortcutRecorderKind kind, std::optional<KeyCombination> pressed);
    void resetShortcut(ShortcutRecorderKind kind);

    void setResultsLayout(ResultsLayout layout);
    void setShowMenuBarIcon(bool show);
    void setAutoPasteEnabled(bool enabled);
    void setGithubToken(const QString &token);
    // The person has finished entering the token: left its field (Tab, a click elsewhere, Return) or closed the
    // window, never a keystroke. A token the keychain refused is asked for once (SettingsManager::
    // secretEntryFinished): the keyring may show its prompt to be unlocked, or made.
    void tokenEntryFinished();
    // Opens the code host's page for a new personal access token.
    void createToken();

    void exportSettings();
    // The whole import: the choice between replacing and merging, the file, the import, the hot keys, the outcome.
    void importSettings();
    // "Restart Required", and the restart when asked for.
    void promptRestart();

    // The page that creates a token: https://<web host>/settings/tokens/new?description=Mivolk%20App&scopes=
    static QUrl tokenPageUrl(const CodeHostConfig &codeHost);
    static QString importSuccessMessage(const QStringList &failedHotkeys);
    // The shown form of a stored key: the default for values that name no key (and, for the launcher, key code 0).
    static KeyCombination shownLauncherKey(std::int64_t keyCode, std::int64_t modifiers);
    static KeyCombination shownProjectPickerKey(std::int64_t keyCode, std::int64_t modifiers);

Q_SIGNALS:
    // Any value above changed.
    void changed();

private:
    struct PermissionCheck {
        bool enabled = false;
        QString reason;
    };
    struct Recorder {
        bool recording = false;
        KeyCombination shown;
        QString error;
    };

    Recorder &recorder(ShortcutRecorderKind kind);
    const Recorder &recorder(ShortcutRecorderKind kind) const;
    void loadHostState();
    void loadTabState();
    void recordLauncherKey(KeyCombination key);
    bool applyLauncherKey(KeyCombination key, const char *failureLog);
    void restartApp();
    void followStoredSecrets();

    Services m_services;
    GeneralSettingsDialogs &m_dialogs;

    bool m_accessibilityEnabled = false;
    bool m_checkingPermissions = false;
    QString m_notTrustedReason;
    QFuture<PermissionCheck> m_permissionCheck;
    bool m_launchAtLogin = false;
    QString m_launchAtLoginError;
    Recorder m_quickLaunch{false, kDefaultLauncherKey, {}};
    Recorder m_projectPicker{false, ShortcutRecorder::kDefaultProjectPickerKey, {}};
    ResultsLayout m_resultsLayout = ResultsLayout::compact;
    bool m_showMenuBarIcon = true;
    bool m_autoPasteEnabled = false;
    QString m_githubToken;
    QString m_tokenNote;
    std::optional<QString> m_exportedFilePath;
};

} // namespace mivolk
