// What the settings window asks of the running application: hot keys brought in line with an import, a restart
// that hands the single-instance name and the key grabs over, and a backup whose secrets stay in the Secret Service.
#include "app/single_instance.h"
#include "config/settings_manager.h"
#include "platform/linux/libsecret_secret_store.h"
#include "shell_fixture.h"
#include "support/general_settings_fixture.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtDBus/QDBusConnection>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

// Control plus Mod1 are the X modifier bits every grab in this test uses for the Ctrl+Alt keys.
constexpr std::uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
// This is the modifier value stored with each hotkey in the settings, and the value
// registeredKey() reports back.
constexpr std::int64_t kCommandOption = 0x900;

class SettingsRequestsTest : public test::ShellTest {
protected:
    QString importFile(const MivolkSettings &settings)
    {
        // The pre-increment numbers each file from 1 upward, so a second import writes a new file
        // instead of overwriting the first.
        const QString path = m_home.path(QStringLiteral("import-%1.json").arg(++m_files));
        EXPECT_TRUE(test::writeFile(path, QJsonDocument(settings.toJson()).toJson()));
        return path;
    }

    SettingsManager &settings() { return m_container->settingsManager(); }
    int m_files = 0;
};

TEST_F(SettingsRequestsTest, AnImportBringsEveryHotkeyInLineAndNamesTheKeysThatFailed)
{
    MivolkSettings before = settings().settings();
    before.windowHotkeys.insert(QStringLiteral("left-half"), {QStringLiteral("Ctrl+Alt+H"), 4, kCommandOption});
    before.quickLinks = {{QStringLiteral("web"),
                          QStringLiteral("Web"),
                          QStringLiteral("https://example.invalid"),
                          std::nullopt,
                          {},
                          QStringLiteral("Ctrl+Alt+B"),
                          11,
                          kCommandOption,
                          false}};
    // The seeded hotkeys are saved before start(), so the application registers them at startup.
    // The import later replaces keys the application already holds.
    settings().setSettings(before);
    settings().saveSettings();
    start();

    // Another program holds Ctrl+Alt+J.
    test::OtherX11Client other;
    // A grab that returns 0 succeeded. From here on, this other client holds Ctrl+Alt+J, so the
    // application cannot take it.
    ASSERT_EQ(other.grab(other.keycode('j'), kCtrlAlt), 0);

    MivolkSettings imported = before;
    imported.mainHotkeyKeyCode = 46; // Ctrl+Alt+M
    imported.mainHotkeyModifiers = kCommandOption;
    imported.windowHotkeys = {
        {QStringLiteral("left-half"), {QStringLiteral("Ctrl+Alt+J"), 38, kCommandOption}},
        {QStringLiteral("right-half"), {QStringLiteral("Ctrl+Alt+N"), 45, kCommandOption}},
    };
    imported.quickLinks.clear();
    ASSERT_TRUE(settings().importFromFile(importFile(imported), true).has_value());
    // Only the left-half placement failed, and it is named by its key combination and the
    // placement's display name.
    EXPECT_EQ(m_delegate->reloadHotkeysAfterImport(), QStringList{QStringLiteral("Ctrl+Alt+J (Left Half)")});

    EXPECT_EQ(m_delegate->hotkeyManager()->registeredKey(), (KeyCombination{46, 0x900}));
    // The probe can grab a key only if the application no longer holds it. A grab that fails shows
    // the application still owns the key.
    test::OtherX11Client probe;
    EXPECT_EQ(probe.grab(probe.keycode('b'), kCtrlAlt), 0) << "the removed quick link's key is released";
    EXPECT_NE(probe.grab(probe.keycode('h'), kCtrlAlt), 0) << "the refused placement keeps its previous key";
    // Ctrl+Alt+N and Ctrl+Alt+M were free, so the right-half placement and the new launcher key
    // took them.
    EXPECT_NE(probe.grab(probe.keycode('n'), kCtrlAlt), 0);
    EXPECT_NE(probe.grab(probe.keycode('m'), kCtrlAlt), 0);
    EXPECT_EQ(probe.grab(probe.keycode(' '), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0)
        << "the previous launcher key is released";

    // A launcher key that is taken: the working one stays registered and stored.
    imported.mainHotkeyKeyCode = 38;
    ASSERT_TRUE(settings().importFromFile(importFile(imported), true).has_value());
    // Both failures are listed, the launcher key first, because the launcher key now collides too.
    EXPECT_EQ(m_delegate->reloadHotkeysAfterImport(),
              (QStringList{QStringLiteral("Ctrl+Alt+J (Quick Launch)"), QStringLiteral("Ctrl+Alt+J (Left Half)")}));
    EXPECT_EQ(m_delegate->hotkeyManager()->registeredKey(), (KeyCombination{46, 0x900}));
    // The stored settings also keep 46, so the failed import value is not saved over the key that
    // works.
    EXPECT_EQ(settings().settings().mainHotkeyKeyCode, 46);
}

TEST_F(SettingsRequestsTest, ARestartHandsTheNameAndTheKeysToTheNewInstanceOrTakesThemBack)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "needs a session bus: run under scripts/with-desktop.sh";
    }
    // Adding the process id makes the bus name unique to this run, so parallel runs or a leftover
    // instance cannot already own it.
    const QString name = QStringLiteral("com.ostrane.mivolk.test.Restart%1").arg(QCoreApplication::applicationPid());
    SingleInstance instance(name);
    ASSERT_EQ(instance.claim(), SingleInstance::Role::primary);

    QString startedProgram;
    int keyFreeWhileStarting = -1;
    std::optional<SingleInstance::Role> roleOfNewInstance;
    std::optional<QString> failure;
    // The replacement start routine checks, at the very moment of starting, what a new instance
    // would find. It tests whether a fresh X client can grab the launcher key and whether a fresh
    // SingleInstance becomes primary. It returns an error only while failure is set.
    m_startDetached = [&](const QString &program, const QStringList &) -> std::expected<void, QString> {
        startedProgram = program;
        test::OtherX11Client newInstance;
        keyFreeWhileStarting = newInstance.grab(newInstance.keycode(' '), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
        SingleInstance probe(name);
        roleOfNewInstance = probe.claim();
        if (failure) {
            return std::unexpected(*failure);
        }
        return {};
    };
    start();
    // The instance is handed over only after start(), and the restart then releases and reclaims
    // this same instance.
    m_delegate->setSingleInstance(&instance);

    // The program cannot start: the name and the keys come back, nothing quits.
    failure = QStringLiteral("No such file or directory");
    const auto failed = m_delegate->restartApplication();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), *failure);
    // During the failed start, the launcher key was free and the name was claimable. Both were let
    // go before the start was attempted.
    EXPECT_EQ(keyFreeWhileStarting, 0);
    EXPECT_EQ(roleOfNewInstance, SingleInstance::Role::primary);
    EXPECT_TRUE(instance.usesSessionBus());
    test::OtherX11Client other;
    // After the failure, the application holds Ctrl+Shift+Space again, so another client's grab is
    // refused.
    EXPECT_NE(other.grab(other.keycode(' '), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
    m_scheduler.advance(1s);
    EXPECT_EQ(m_terminations, 0);
    // Pressing the real key opens the launcher, which shows the grab works end to end and is not
    // just reserved.
    test::runXdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+space")});
    EXPECT_TRUE(waitForLauncher(true));

    // It starts: this instance quits 0.2 s later, without asking.
    failure.reset();
    keyFreeWhileStarting = -1;
    // On success, the key is again free during the start, as in the failed case.
    ASSERT_TRUE(m_delegate->restartApplication().has_value());
    EXPECT_EQ(startedProgram, QCoreApplication::applicationFilePath());
    EXPECT_EQ(keyFreeWhileStarting, 0);
    // Termination is scheduled 200 ms after the start: none at 199 ms, exactly one at 200 ms.
    m_scheduler.advance(199ms);
    EXPECT_EQ(m_terminations, 0);
    m_scheduler.advance(1ms);
    EXPECT_EQ(m_terminations, 1);
}

// The General tab's backup over the real Secret Service: the token and the API keys stay in it, never in a file.
class SettingsBackupSecretsTest : public test::GeneralSettingsFixture {
protected:
    void TearDown() override { m_settings.reset(); } // the settings go before the keyring they use

    LibsecretSecretStore m_keyring;
};

TEST_F(SettingsBackupSecretsTest, ExportAndImportKeepSecretsInTheSecretService)
{
    LibsecretSecretStore &keyring = m_keyring;
    const QString tokenAccount = SettingsManager::githubTokenAccount();
    const QString keyAccount = SettingsManager::apiKeyAccount(QStringLiteral("LOCAL"));
    // An error from reading the token's account, as opposed to a secret that is simply absent, is
    // taken to mean there is no Secret Service.
    if (!keyring.readSecret(tokenAccount)) {
        GTEST_SKIP() << "needs a Secret Service: run under scripts/with-desktop.sh";
    }
    m_settings = std::make_unique<SettingsManager>(
        SettingsManager::Locations{m_home.configHome() + QStringLiteral("/Mivolk/"), documents()}, keyring,
        m_scheduler);
    settings().updateGithubAccessToken(QStringLiteral("ghp_kept"));
    settings().addModelProvider({QStringLiteral("LOCAL"), QStringLiteral("Local"), QStringLiteral("l"),
                                 QStringLiteral("http://127.0.0.1:9/v1"), QStringLiteral("sk-kept")});
    // Secret writes are answered asynchronously, so the test waits for them before checking that
    // secrets are kept.
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    ASSERT_EQ(settings().secretKeeping(), SecretKeeping::kept);

    GeneralSettingsModel model(services(), m_dialogs);
    m_dialogs.answers = {1};
    model.exportSettings();
    // The export has to produce a file for the secret checks below to mean anything.
    ASSERT_TRUE(model.exportedFilePath().has_value());
    const QByteArray exported = test::readFile(*model.exportedFilePath());
    EXPECT_FALSE(exported.contains("ghp_kept"));
    EXPECT_FALSE(exported.contains("sk-kept"));

    // A hand-edited backup that carries a token: it goes into the Secret Service, not into settings.json; the
    // endpoint at the same address keeps its key.
    QJsonObject json = QJsonDocument::fromJson(exported).object();
    // The edited backup now carries a token, while the provider entry from the export still
    // carries no key.
    json.insert(QStringLiteral("githubAccessToken"), QStringLiteral("ghp_from_file"));
    const QString file = m_home.path(QStringLiteral("edited.json"));
    ASSERT_TRUE(test::writeFile(file, QJsonDocument(json).toJson()));
    // The dialog stub is reset so that titles() lists only the dialogs the import shows.
    m_dialogs = {};
    m_dialogs.answers = {0};
    m_dialogs.files = {file};
    model.importSettings();
    EXPECT_EQ(m_dialogs.titles(), (QStringList{"Import Settings", "Import Successful"}));
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_EQ(keyring.readSecret(tokenAccount).value(), QStringLiteral("ghp_from_file"));
    // Importing a provider entry without a key leaves the stored key in place.
    EXPECT_EQ(keyring.readSecret(keyAccount).value(), QStringLiteral("sk-kept"));
    const QByteArray stored = test::readFile(settings().settingsFilePath());
    EXPECT_FALSE(stored.contains("ghp_from_file"));
    EXPECT_FALSE(stored.contains("sk-kept"));

    // A settings manager made afresh reads them back from the Secret Service.
    SettingsManager reread({m_home.configHome() + QStringLiteral("/Mivolk/"), documents()}, keyring, m_scheduler);
    ASSERT_TRUE(test::waitForSecretAnswers(reread));
    EXPECT_EQ(reread.settings().githubAccessToken, QStringLiteral("ghp_from_file"));
    EXPECT_EQ(reread.settings().modelProviders.value(0).apiKey, QStringLiteral("sk-kept"));

    // Clearing the token and removing the provider deletes both secrets, leaving the keyring as
    // the test found it. The final check reads the token account as empty.
    settings().updateGithubAccessToken({});
    settings().removeModelProvider(QStringLiteral("LOCAL"));
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_EQ(keyring.readSecret(tokenAccount).value(), std::nullopt);
}

} // namespace
