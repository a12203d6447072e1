/*
 * Tests the General settings tab's model through GeneralSettingsFixture's services. These services
 * are a real settings manager plus scripted dialogs, a fake trust check, secret store, login item
 * and revealer, and hooks that count hotkey reloads and restarts. A test usually stores settings,
 * builds a model and shows the tab; showing reads the stored values and runs the permission check,
 * which the show helper waits on. It then drives imports, exports, shortcut recording or token
 * entry. The checks cover what the model presents, which dialogs were raised with which buttons,
 * and what ended up stored or registered.
 */
#include "support/event_loop.h"
#include "support/general_settings_fixture.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

class GeneralSettingsModelTest : public test::GeneralSettingsFixture {
protected:
    std::unique_ptr<GeneralSettingsModel> makeModel()
    {
        auto model = std::make_unique<GeneralSettingsModel>(services(), m_dialogs);
        return model;
    }

    // Shows the tab and waits for its permission test to come back.
    void show(GeneralSettingsModel &model)
    {
        // tabShown starts an asynchronous permission check, so assertions about the shown state
        // are safe only once checkingPermissions() is false again.
        model.tabShown();
        ASSERT_TRUE(test::runEventsUntil([&] { return !model.checkingPermissions(); }));
    }

    void store(const std::function<void(MivolkSettings &)> &change)
    {
        // The change is applied to a copy and then both set and saved, so the in-memory settings
        // and the file agree before the next showing reads them.
        MivolkSettings stored = settings().settings();
        change(stored);
        settings().setSettings(stored);
        settings().saveSettings();
    }
};

TEST_F(GeneralSettingsModelTest, EachShowingReadsTheStoredValues)
{
    struct Case {
        const char *name;
        std::function<void(MivolkSettings &)> stored;
        ResultsLayout layout;
        KeyCombination launcherKey;
        KeyCombination pickerKey;
    };
    const Case cases[] = {
        {"defaults", [](MivolkSettings &) {}, ResultsLayout::compact, {49, 0x300}, {40, 0x100}},
        {"changed",
         [](MivolkSettings &s) {
             s.resultsLayout = QStringLiteral("normal");
             s.mainHotkeyKeyCode = 37;
             s.mainHotkeyModifiers = 0x900;
             s.projectPickerShortcutKeyCode = 11;
             s.projectPickerShortcutModifiers = 0x800;
         },
         ResultsLayout::normal,
         {37, 0x900},
         {11, 0x800}},
        {"unknown layout, key code 0, out of range",
         [](MivolkSettings &s) {
             // This case checks fallbacks. The wrongly cased layout name falls back to compact,
             // and the out-of-range launcher key and picker key code fall back to the default
             // combinations.
             s.resultsLayout = QStringLiteral("Normal");
             s.mainHotkeyKeyCode = 0;
             s.mainHotkeyModifiers = 0x1000;
             s.projectPickerShortcutKeyCode = -1;
         },
         ResultsLayout::compact,
         {49, 0x300},
         {40, 0x100}},
    };
    auto model = makeModel();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store([&](MivolkSettings &s) {
            // Resetting to defaults first keeps one case's values from carrying into the next.
            s = MivolkSettings{};
            c.stored(s);
        });
        // The stored string is remembered so the check below shows that displaying a fallback does
        // not rewrite what is stored, for example "Normal" stays "Normal".
        const QString storedLayout = settings().settings().resultsLayout;
        show(*model);
        EXPECT_EQ(model->resultsLayout(), c.layout);
        EXPECT_EQ(model->shownKey(ShortcutRecorderKind::quickLaunch), c.launcherKey);
        EXPECT_EQ(model->shownKey(ShortcutRecorderKind::projectPicker), c.pickerKey);
        EXPECT_EQ(settings().settings().resultsLayout, storedLayout); // showing rewrites nothing
    }
}

TEST_F(GeneralSettingsModelTest, ThePermissionFollowsTheTrustTestAndOneTestRunsAtATime)
{
    auto model = makeModel();
    // The model starts untrusted until its first check answers, whatever the trust fake would say.
    EXPECT_FALSE(model->accessibilityEnabled()); // until the first test comes back
    m_trust.trusted = false;
    show(*model);
    EXPECT_FALSE(model->accessibilityEnabled());
    EXPECT_EQ(model->notTrustedReason(), m_trust.notTrustedReason());

    // Trusted, with no application in front to act on: the trust test decides.
    m_trust.trusted = true;
    // The checks counter is zeroed so that one complete check can be measured.
    m_trust.checks = 0;
    model->checkPermissions();
    // This lambda runs at once and records how many trust queries a single check makes, to compare
    // against below.
    const int checksOfOneTest = [&] {
        EXPECT_TRUE(test::runEventsUntil([&] { return !model->checkingPermissions(); }));
        return m_trust.checks;
    }();
    EXPECT_TRUE(model->accessibilityEnabled());
    EXPECT_TRUE(model->notTrustedReason().isEmpty());

    m_trust.checks = 0;
    model->checkPermissions();
    model->checkPermissions(); // Refresh again while the test runs: nothing more starts
    ASSERT_TRUE(test::runEventsUntil([&] { return !model->checkingPermissions(); }));
    // Two back-to-back requests produce the same count as one, so the second request started
    // nothing while the first was running.
    EXPECT_EQ(m_trust.checks, checksOfOneTest);
}

TEST_F(GeneralSettingsModelTest, ResetToDefaultAsksForARestartAtOnceUnlessTheKeyIsRefused)
{
    // A non-default launcher key makes the reset button visible.
    settings().updateMainHotkey(37, 0x900);
    auto model = makeModel();
    show(*model);
    EXPECT_TRUE(model->showsReset(ShortcutRecorderKind::quickLaunch));
    model->startRecording(ShortcutRecorderKind::quickLaunch);

    // With the default key refused, the reset leaves the old key shown, raises no restart dialog
    // and sets the recorder error instead.
    m_refuseLauncherKey = true;
    model->resetShortcut(ShortcutRecorderKind::quickLaunch);
    EXPECT_TRUE(m_dialogs.alerts.isEmpty());
    EXPECT_EQ(model->shownKey(ShortcutRecorderKind::quickLaunch), (KeyCombination{37, 0x900}));
    EXPECT_FALSE(model->recorderError(ShortcutRecorderKind::quickLaunch).isEmpty());

    m_refuseLauncherKey = false;
    model->resetShortcut(ShortcutRecorderKind::quickLaunch);
    // Once the default is accepted, the restart question comes at once; it does not wait for the
    // recording to end.
    EXPECT_EQ(m_dialogs.titles(), QStringList{"Restart Required"});
    EXPECT_EQ(model->shownKey(ShortcutRecorderKind::quickLaunch), kDefaultLauncherKey);
    EXPECT_FALSE(model->showsReset(ShortcutRecorderKind::quickLaunch));
    EXPECT_TRUE(model->recorderError(ShortcutRecorderKind::quickLaunch).isEmpty());
    EXPECT_TRUE(model->isRecording(ShortcutRecorderKind::quickLaunch)); // a reset does not end a recording
}

TEST_F(GeneralSettingsModelTest, ResettingTheProjectPickerKeepsTheErrorUntilTheNextRecording)
{
    auto model = makeModel();
    show(*model);
    model->startRecording(ShortcutRecorderKind::projectPicker);
    // This combination is rejected for the picker. handleRecorderKey still returns true, so the
    // key is taken by the recorder and the error is set.
    EXPECT_TRUE(model->handleRecorderKey(ShortcutRecorderKind::projectPicker, KeyCombination{40, 0x200}));
    const QString error = model->recorderError(ShortcutRecorderKind::projectPicker);
    EXPECT_EQ(error, QStringLiteral("Invalid shortcut. Use Ctrl+Key (e.g., Ctrl+K)"));
    // Resetting the picker does not clear the error; only starting a new recording does.
    model->resetShortcut(ShortcutRecorderKind::projectPicker);
    EXPECT_EQ(model->recorderError(ShortcutRecorderKind::projectPicker), error);
    model->startRecording(ShortcutRecorderKind::projectPicker);
    EXPECT_TRUE(model->recorderError(ShortcutRecorderKind::projectPicker).isEmpty());
    // No restart alert is raised for the picker, unlike the launcher key.
    EXPECT_TRUE(m_dialogs.alerts.isEmpty());
}

TEST_F(GeneralSettingsModelTest, ExportWritesAFileAndOffersToShowIt)
{
    auto model = makeModel();
    // Answering 0 picks the first button, "Open in File Manager", which sends the exported path to
    // the revealer.
    m_dialogs.answers = {0}; // "Open in File Manager"
    model->exportSettings();
    ASSERT_TRUE(model->exportedFilePath().has_value());
    const QString path = *model->exportedFilePath();
    EXPECT_TRUE(QFileInfo::exists(path));
    ASSERT_EQ(m_dialogs.alerts.size(), 1);
    EXPECT_EQ(m_dialogs.alerts[0], (SettingsAlert{"Export Successful",
                                                  "Settings exported to:\n" + QFileInfo(path).fileName(),
                                                  {"Open in File Manager", "OK"},
                                                  1}));
    EXPECT_EQ(m_revealer.revealed, QStringList{path});

    // A Documents folder that cannot be made: the failure is told and the last export is still the one known.
    QDir(documents()).removeRecursively();
    // A file where the Documents folder should be means the folder cannot be created.
    ASSERT_TRUE(test::writeFile(documents(), "a file"));
    model->exportSettings();
    EXPECT_EQ(m_dialogs.alerts.last(),
              (SettingsAlert{"Export Failed", "The Documents folder could not be created", {"OK"}, 0}));
    // The failed export leaves the previously exported path in place.
    EXPECT_EQ(model->exportedFilePath(), path);
}

TEST_F(GeneralSettingsModelTest, ImportAsksHowThenForAFileAndReloadsTheHotkeys)
{
    const QString file = writeImportFile(QStringLiteral("import.json"), {{"autoPasteEnabled", true}});
    struct Case {
        const char *name;
        std::deque<int> answers;
        std::deque<QString> files;
        QStringList failures;
        int fileQuestions;
        QStringList titles;
        QString message;
    };
    const QString imported = "Settings have been imported and all managers have been reloaded. ";
    // The answer is for the "Import Settings" question. 2 cancels before any file is asked for. 0
    // with no file queued asks once and then stops. 1 merges, and the listed reload failures are
    // named in the success message.
    const Case cases[] = {
        {"cancelled", {2}, {file}, {}, 0, {"Import Settings"}, {}},
        {"no file chosen", {0}, {}, {}, 1, {"Import Settings"}, {}},
        {"replaced",
         {0},
         {file},
         {},
         1,
         {"Import Settings", "Import Successful"},
         imported + "All imported hotkeys should now work immediately."},
        {"merged, two keys refused",
         {1},
         {file},
         {"Ctrl+Alt+L (Left Half)", "Ctrl+1 (Docs)"},
         1,
         {"Import Settings", "Import Successful"},
         imported + "These hotkeys could not be registered: Ctrl+Alt+L (Left Half), Ctrl+1 (Docs)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // autoPasteEnabled is stored as false each round, so only a replacing import can turn it
        // on.
        store([](MivolkSettings &s) { s.autoPasteEnabled = false; });
        m_dialogs = {};
        m_dialogs.answers = c.answers;
        m_dialogs.files = c.files;
        m_reloadFailures = c.failures;
        const int reloadsBefore = m_reloads;
        auto model = makeModel();
        model->importSettings();
        EXPECT_EQ(m_dialogs.fileQuestions, c.fileQuestions);
        EXPECT_EQ(m_dialogs.titles(), c.titles);
        const bool importedFile = c.titles.size() == 2;
        // Merging keeps the stored false, because the key already exists; only a replace with a
        // chosen file turns it on.
        EXPECT_EQ(settings().settings().autoPasteEnabled, importedFile && c.answers.front() == 0);
        // The hotkeys are reloaded exactly once after a successful import and never otherwise.
        EXPECT_EQ(m_reloads - reloadsBefore, importedFile ? 1 : 0);
        if (importedFile) {
            EXPECT_EQ(m_dialogs.alerts.last().message, c.message);
        }
    }
    // The first alert of the last case is the import question, whose buttons match the answers
    // used above.
    EXPECT_EQ(m_dialogs.alerts.first().buttons,
              (QStringList{"Replace All Settings", "Keep Existing (Add Missing)", "Cancel"}));
}

TEST_F(GeneralSettingsModelTest, AfterAnImportEveryControlShowsWhatIsNowStoredAndRegistered)
{
    const QString file = writeImportFile(QStringLiteral("import.json"), changesOfEveryShownSetting());
    struct Case {
        const char *name;
        int choice;
        bool launcherKeyRefused; // the reload keeps the key that was registered, and the settings say so
        ResultsLayout layout;
        bool menuBarIcon;
        bool autoPaste;
        QString token;
        KeyCombination launcherKey;
        KeyCombination pickerKey;
    };
    // Keeping existing values still takes the layout and launcher key from the file. The menu bar
    // icon, auto paste, token and picker key keep their stored defaults. In the third case the
    // launcher key falls back to the default.
    const Case cases[] = {
        {"replaced", 0, false, ResultsLayout::normal, false, true, "ghp_imported", {46, 0x900}, {11, 0x800}},
        {"kept, the missing added", 1, false, ResultsLayout::normal, true, false, "", {46, 0x900}, {40, 0x100}},
        {"replaced, the launcher key refused",
         0,
         true,
         ResultsLayout::normal,
         false,
         true,
         "ghp_imported",
         kDefaultLauncherKey,
         {11, 0x800}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store([](MivolkSettings &s) { s = MivolkSettings{}; });
        m_loginItem.enabled = false;
        m_dialogs = {};
        m_dialogs.answers = {c.choice};
        m_dialogs.files = {file};
        GeneralSettingsModel::Services tab = services();
        // This replaces the reload hook. When refusing, it writes the default launcher key back
        // into the settings, as a reload that keeps the registered key would, and reports no
        // failures.
        tab.reloadHotkeys = [&] {
            if (c.launcherKeyRefused) {
                settings().updateMainHotkey(kDefaultLauncherKey.keyCode, kDefaultLauncherKey.modifiers);
            }
            return QStringList();
        };
        GeneralSettingsModel model(tab, m_dialogs);
        show(model);
        // The login item is switched on after the tab was shown; the import must make the switch
        // read the desktop's state again.
        m_loginItem.enabled = true; // switched on meanwhile outside the tab: the switch follows the desktop too
        int announced = 0;
        // Counting the changed signals shows the import announced its new values to the view.
        QObject::connect(&model, &GeneralSettingsModel::changed, [&] { ++announced; });

        model.importSettings();
        ASSERT_EQ(m_dialogs.titles(), (QStringList{"Import Settings", "Import Successful"}));
        EXPECT_GT(announced, 0);
        EXPECT_EQ(model.resultsLayout(), c.layout);
        EXPECT_EQ(model.showMenuBarIcon(), c.menuBarIcon);
        EXPECT_EQ(model.autoPasteEnabled(), c.autoPaste);
        EXPECT_EQ(model.githubToken(), c.token);
        EXPECT_TRUE(model.launchAtLogin());
        EXPECT_EQ(model.shownKey(ShortcutRecorderKind::quickLaunch), c.launcherKey);
        EXPECT_EQ(model.showsReset(ShortcutRecorderKind::quickLaunch), c.launcherKey != kDefaultLauncherKey);
        EXPECT_EQ(model.shownKey(ShortcutRecorderKind::projectPicker), c.pickerKey);
        EXPECT_EQ(model.showsReset(ShortcutRecorderKind::projectPicker),
                  c.pickerKey != ShortcutRecorder::kDefaultProjectPickerKey);
        // What the tab shows is what is stored.
        const MivolkSettings &stored = settings().settings();
        EXPECT_EQ(toString(model.resultsLayout()), stored.resultsLayout);
        EXPECT_EQ(model.shownKey(ShortcutRecorderKind::quickLaunch),
                  (KeyCombination{std::uint32_t(stored.mainHotkeyKeyCode), std::uint32_t(stored.mainHotkeyModifiers)}));
        EXPECT_EQ(model.githubToken(), stored.githubAccessToken);
    }
}

// The states of the token's keychain, each said under the field and followed while the tab is on screen: not
// answered yet, kept, refusing the token (a locked keyring), failing otherwise, and no Secret Service at all.
TEST_F(GeneralSettingsModelTest, TheTokenLineFollowsTheKeychain)
{
    ASSERT_TRUE(m_secrets.storeSecret(SettingsManager::githubTokenAccount(), QStringLiteral("ghp_late")));
    // Until the secret store answers, the token field is empty and the note explains that the
    // token is only held in memory.
    m_secrets.setFailure(SecretStoreError::notAnswered);
    GeneralSettingsModel model(services(), m_dialogs);
    model.tabShown();
    EXPECT_EQ(
        model.tokenNote(),
        QStringLiteral("The Secret Service has not answered yet; Mivolk holds this while it runs and stores it once it "
                       "answers, but a quit before then loses it."));
    EXPECT_EQ(model.githubToken(), QString());

    m_secrets.setFailure(std::nullopt);
    // Once the store answers, the stored token appears and the note clears without the tab being
    // shown again.
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_EQ(model.githubToken(), QStringLiteral("ghp_late"));
    EXPECT_EQ(model.tokenNote(), QString());

    m_secrets.setFailure(SecretStoreError::refused);
    // A refused write still shows the typed token, since it is held in memory, with the note
    // blaming a possibly locked keyring.
    model.setGithubToken(QStringLiteral("ghp_refused"));
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_EQ(
        model.tokenNote(),
        QStringLiteral("The Secret Service refused to keep this (its keyring may be locked); Mivolk holds it "
                       "while it runs and stores it once the keyring takes it, but a quit before then loses it."));
    EXPECT_EQ(model.githubToken(), QStringLiteral("ghp_refused"));

    // Erased while the keyring refuses: what is held is the removal.
    model.setGithubToken(QString());
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_EQ(model.tokenNote(),
              QStringLiteral("The Secret Service refused to remove this (its keyring may be locked); Mivolk holds the "
                             "removal while it runs and makes it once the keyring takes it, but a quit before then "
                             "leaves the stored value in the keyring."));

    m_secrets.setFailure(SecretStoreError::noKeyring);
    model.setGithubToken(QStringLiteral("ghp_no_keyring"));
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_EQ(model.tokenNote(),
              QStringLiteral("The Secret Service has no keyring to keep this in; Mivolk holds it while it runs and "
                             "stores it once a keyring is made, but a quit before then loses it."));

    // Any other failure is not told as a locked keyring.
    m_secrets.setFailure(SecretStoreError::failed);
    model.setGithubToken(QStringLiteral("ghp_failed"));
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_EQ(model.tokenNote(),
              QStringLiteral("The Secret Service could not keep this; Mivolk holds it while it runs and stores it once "
                             "the Secret Service takes it, but a quit before then loses it."));
    EXPECT_EQ(model.githubToken(), QStringLiteral("ghp_failed"));

    m_secrets.setFailure(SecretStoreError::unavailable);
    model.setGithubToken(QStringLiteral("ghp_new"));
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_EQ(model.tokenNote(), QStringLiteral("Not kept after Mivolk quits: no Secret Service is running."));
    EXPECT_EQ(model.githubToken(), QStringLiteral("ghp_new"));
}

// The token's entry finished (the field left, the window closed) asks once for a token the keychain refused; typing
// never does.
TEST_F(GeneralSettingsModelTest, AFinishedTokenTheKeychainRefusedIsAskedForOnce)
{
    m_secrets.setFailure(SecretStoreError::refused);
    GeneralSettingsModel model(services(), m_dialogs);
    model.tabShown();
    // Typing produces refused writes but no prompt to unlock.
    model.setGithubToken(QStringLiteral("g"));
    model.setGithubToken(QStringLiteral("gh"));
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_EQ(m_secrets.promptsAsked(), 0);
    model.tokenEntryFinished();
    // Two finishes for the same refused token prompt only once.
    model.tokenEntryFinished();
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_EQ(m_secrets.promptsAsked(), 1);
    // An accepted prompt for the next token lets the store keep it, so the note clears.
    m_secrets.setPromptAnswer(true);
    model.setGithubToken(QStringLiteral("ghp"));
    model.tokenEntryFinished();
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_EQ(m_secrets.promptsAsked(), 2);
    EXPECT_EQ(m_secrets.secrets().value(SettingsManager::githubTokenAccount()), QStringLiteral("ghp"));
    EXPECT_EQ(model.tokenNote(), QString());
}

TEST_F(GeneralSettingsModelTest, AnIncompatibleImportChangesNothingAndReloadsNothing)
{
    // Version 2.0 is rejected before anything is merged, so autoPasteEnabled in the same file has
    // no effect.
    const QString file = writeImportFile(QStringLiteral("v2.json"), {{"version", "2.0"}, {"autoPasteEnabled", true}});
    const QByteArray before = test::readFile(settings().settingsFilePath());
    auto model = makeModel();
    m_dialogs.answers = {0};
    m_dialogs.files = {file};
    model->importSettings();
    EXPECT_EQ(
        m_dialogs.alerts.last(),
        (SettingsAlert{
            "Import Failed", "Settings file version 2.0 is not compatible with this version of Mivolk", {"OK"}, 0}));
    EXPECT_EQ(m_reloads, 0);
    // The settings file's bytes are unchanged, showing nothing was saved.
    EXPECT_EQ(test::readFile(settings().settingsFilePath()), before);
}

TEST_F(GeneralSettingsModelTest, RestartNowRestartsAndAFailedRestartSaysWhy)
{
    auto model = makeModel();
    // Answering 1 means "Later", so no restart happens.
    m_dialogs.answers = {1}; // "Later"
    model->promptRestart();
    EXPECT_EQ(m_restarts, 0);

    m_dialogs.answers = {0};
    model->promptRestart();
    EXPECT_EQ(m_restarts, 1);
    // Both prompts so far raised the "Restart Required" alert; a successful restart adds no
    // further alert.
    EXPECT_EQ(m_dialogs.alerts.size(), 2);

    // The restart hook reports this text as its failure, and the model shows it verbatim in a
    // "Restart Failed" alert.
    m_restartFailure = QStringLiteral("execve: No such file or directory");
    m_dialogs.answers = {0};
    model->promptRestart();
    EXPECT_EQ(m_dialogs.alerts.last(),
              (SettingsAlert{"Restart Failed", "execve: No such file or directory", {"OK"}, 0}));
    EXPECT_EQ(m_dialogs.alerts[0], (SettingsAlert{"Restart Required",
                                                  "The global hotkey change requires restarting Mivolk to take effect.",
                                                  {"Restart Now", "Later"},
                                                  1}));
}

} // namespace
