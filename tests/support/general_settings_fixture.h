#pragma once

// The General tab's model over real settings in a temp home, with the desktop's services (login item, file
// manager, browser, trust test) as fakes the test sets, and its alerts answered from a script.

#include "config/settings_manager.h"
#include "platform/file_revealer.h"
#include "platform/login_item.h"
#include "platform/memory_secret_store.h"
#include "platform/url_opener.h"
#include "preferences/general_settings_model.h"
#include "support/fake_accessibility_trust.h"
#include "support/fake_front_application_tracker.h"
#include "support/manual_scheduler.h"
#include "support/recording_file_revealer.h"
#include "support/recording_url_opener.h"
#include "support/secret_answers.h"
#include "support/temp_home.h"
#include "system/permission_manager.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <deque>
#include <memory>

namespace mivolk::test {

class FakeLoginItem final : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    std::expected<void, QString> setEnabled(bool on) override
    {
        ++changes;
        if (failure) {
            return std::unexpected(*failure);
        }
        enabled = on;
        return {};
    }

    bool enabled = false;
    std::optional<QString> failure;
    int changes = 0;
};

// Answers each alert with the next scripted button (the alert's cancel button once the script is used up) and
// each file question with the next scripted path (none once used up); keeps every alert it was shown.
class ScriptedDialogs final : public GeneralSettingsDialogs {
public:
    int runAlert(const SettingsAlert &alert) override
    {
        alerts.append(alert);
        if (onAlert) {
            onAlert(alert);
        }
        if (answers.empty()) {
            return alert.cancelButton;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QString chooseImportFile() override
    {
        ++fileQuestions;
        if (files.empty()) {
            return {};
        }
        const QString file = files.front();
        files.pop_front();
        return file;
    }
    QStringList titles() const
    {
        QStringList list;
        for (const SettingsAlert &alert : alerts) {
            list.append(alert.title);
        }
        return list;
    }

    QList<SettingsAlert> alerts;
    std::deque<int> answers;
    std::deque<QString> files;
    int fileQuestions = 0;
    std::function<void(const SettingsAlert &)> onAlert;
};

class GeneralSettingsFixture : public TempHomeTest {
protected:
    QString documents() const { return m_home.path(QStringLiteral("Documents")); }

    // A settings file to import: the current settings as exported, with these members changed.
    QString writeImportFile(const QString &name, const QJsonObject &changes)
    {
        QJsonObject json = settings().exportSettings().toJson();
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            json.insert(it.key(), it.value());
        }
        const QString path = m_home.path(name);
        EXPECT_TRUE(writeFile(path, QJsonDocument(json).toJson()));
        return path;
    }

    // Changes of every value the General tab shows from the settings: layout Normal, menu-bar icon off, auto paste
    // on, a token, Ctrl+Alt+M to open the launcher and Alt+B for the project picker.
    static QJsonObject changesOfEveryShownSetting()
    {
        return {{"resultsLayout", "normal"},
                {"showMenuBarIcon", false},
                {"autoPasteEnabled", true},
                {"githubAccessToken", "ghp_imported"},
                {"mainHotkeyKeyCode", 46},
                {"mainHotkeyModifiers", 0x900},
                {"projectPickerShortcutKeyCode", 11},
                {"projectPickerShortcutModifiers", 0x800}};
    }

    SettingsManager &settings()
    {
        if (!m_settings) {
            m_settings = std::make_unique<SettingsManager>(
                SettingsManager::Locations{m_home.configHome() + QStringLiteral("/Mivolk/"), documents()}, m_secrets,
                m_scheduler);
        }
        return *m_settings;
    }

    PermissionManager &permissions()
    {
        if (!m_permissions) {
            m_permissions = std::make_unique<PermissionManager>(m_tracker, m_trust, 1);
        }
        return *m_permissions;
    }

    // What the tab is handed; the launcher key goes through launcherKeyFilter first, when one is set.
    GeneralSettingsModel::Services services()
    {
        GeneralSettingsModel::Services services{
            settings(), m_loginItem, permissions(), m_urlOpener, m_revealer, m_scheduler, CodeHostConfig{}, {}, {}, {}};
        services.updateLauncherHotkey = [this](KeyCombination key) -> std::expected<void, HotkeyError> {
            m_launcherKeys.append(key);
            if (m_refuseLauncherKey) {
                return std::unexpected(HotkeyError{HotkeyErrorCode::registrationFailed, -1,
                                                   HotkeyRegistryError::conflict, kDefaultLauncherKey});
            }
            settings().updateMainHotkey(key.keyCode, key.modifiers);
            return {};
        };
        services.reloadHotkeys = [this] {
            ++m_reloads;
            return m_reloadFailures;
        };
        services.restart = [this]() -> std::expected<void, QString> {
            ++m_restarts;
            if (m_restartFailure) {
                return std::unexpected(*m_restartFailure);
            }
            return {};
        };
        return services;
    }

    MemorySecretStore m_secrets;
    ManualScheduler m_scheduler;
    std::unique_ptr<SettingsManager> m_settings;
    FakeLoginItem m_loginItem;
    FakeFrontApplicationTracker m_tracker;
    FakeAccessibilityTrust m_trust;
    std::unique_ptr<PermissionManager> m_permissions;
    RecordingUrlOpener m_urlOpener;
    RecordingFileRevealer m_revealer;
    ScriptedDialogs m_dialogs;

    QList<KeyCombination> m_launcherKeys;
    bool m_refuseLauncherKey = false;
    QStringList m_reloadFailures;
    int m_reloads = 0;
    int m_restarts = 0;
    std::optional<QString> m_restartFailure;
};

} // namespace mivolk::test
