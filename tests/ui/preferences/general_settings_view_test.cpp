/*
 * Drives the General settings tab inside a real settings window on an X server. It covers the
 * tab's sections, the shortcut recorders fed with key events, controls that write settings at
 * once, the token field and its keyring prompts, the login and permission rows, the wording and
 * fit of its alerts, and screenshots. open builds the window through a tab factory that creates
 * the view and wires the page's shown and hidden callbacks to the model. It then waits until the
 * window is active and the first permission check has finished. press delivers a key to whichever
 * widget holds the keyboard grab, falling back to the focused widget, and reports whether the key
 * was accepted. Dialog answers, key registration, restarts, the keyring and time come from the
 * fixture's members, such as m_dialogs, m_scheduler and m_secrets.
 */
#include "support/event_loop.h"
#include "support/general_settings_fixture.h"
#include "support/screenshots.h"
#include "support/widget_clicks.h"
#include "support/x11_clients.h"
#include "ui/app_font_scope.h"
#include "ui/message_box_fit_checks.h"
#include "ui/preferences/general_settings_view.h"
#include "ui/preferences/settings_form.h"
#include "ui/preferences/settings_window.h"
#include "ui/preferences/shortcut_recorder_button.h"
#include "ui/shown_text.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <memory>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

class GeneralSettingsViewTest : public test::GeneralSettingsFixture {
protected:
    void SetUp() override
    {
        // Recorders grab the keyboard, and several tests need window activation and a window
        // manager. Any platform other than xcb skips every test.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
    }

    void TearDown() override
    {
        // The window owns the view, so resetting it also leaves m_view dangling. Draining events
        // afterwards completes deferred deletions before the next test.
        m_window.reset();
        test::processPendingEvents();
    }

    // The settings window with the General tab, on screen and shown.
    GeneralSettingsView &open()
    {
        SettingsTabFactories factories;
        // The factory runs when the window builds the tab, and that is when m_view is set. The raw
        // pointer stays valid only while m_window lives.
        factories.general = [this] {
            auto view = std::make_unique<GeneralSettingsView>(services(), &m_dialogs);
            m_view = view.get();
            SettingsTabPage page;
            // Taken before the view is moved into the page, so the shown and hidden callbacks hold
            // the model rather than the view.
            GeneralSettingsModel *model = &view->model();
            page.widget = std::move(view);
            page.shown = [model] { model->tabShown(); };
            page.hidden = [model] { model->tabHidden(); };
            return page;
        };
        m_window = std::make_unique<SettingsWindow>(std::move(factories), [] {});
        m_window->showWindow();
        EXPECT_TRUE(test::runEventsUntil([&] { return m_window->isActiveWindow(); }));
        // Tests that read the permission row need the first trust check to have finished.
        EXPECT_TRUE(test::runEventsUntil([&] { return !m_view->model().checkingPermissions(); }));
        return *m_view;
    }

    const GeneralSettingsView::Controls &controls() const { return m_view->controls(); }

    // A key press as the X server would deliver it to the widget that holds the keyboard.
    static bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // While a recorder grabs the keyboard, Qt sends keys to the grabber. Sending straight to
        // it mirrors that delivery without a real X event.
        QWidget *target = QWidget::keyboardGrabber() ? QWidget::keyboardGrabber() : QApplication::focusWidget();
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &event);
        // Acceptance shows whether the widget kept the key. The quick launch recorder leaves plain
        // keys and lone modifiers unaccepted so they pass on.
        return event.isAccepted();
    }

    // The tab's alerts as its model words them: export, both imports, and the restart question answered "Restart
    // Now" with a restart that fails on a long path.
    QList<SettingsAlert> everyAlert()
    {
        GeneralSettingsModel &model = m_view->model();
        // Export comes first so that the first import can read back the file it wrote.
        model.exportSettings();
        m_dialogs.answers = {1, 0, 0, 0, 0}; // keep existing, OK, replace all, OK, restart now
        // The first import reads the exported file. The second names a file that does not exist,
        // which leads to the failure alert.
        m_dialogs.files = {model.exportedFilePath().value_or(QString()), m_home.path(QStringLiteral("missing.json"))};
        m_reloadFailures = {QStringLiteral("Ctrl+Shift+Space"), QStringLiteral("Alt+Shift+A")};
        model.importSettings();
        model.importSettings();
        // The repeated folder name makes the Restart Failed message carry a very long path. The
        // fit test passes true for that alert alone.
        m_restartFailure = QStringLiteral("Could not start ") + m_home.path(QStringLiteral("opt/")) +
                           QStringLiteral("a-folder-with-a-rather-long-name/").repeated(8) +
                           QStringLiteral("mivolk: No such file or directory");
        model.promptRestart();
        // Two imports, each asking a question and then reporting, plus the restart question and
        // its failure, give seven titles in order.
        EXPECT_EQ(m_dialogs.titles(),
                  (QStringList{"Export Successful", "Import Settings", "Import Successful", "Import Settings",
                               "Import Failed", "Restart Required", "Restart Failed"}));
        return m_dialogs.alerts;
    }

    // The alert's message box as the tab makes it, on screen over the settings window.
    std::unique_ptr<QMessageBox> shownAlert(const SettingsAlert &alert)
    {
        // Parented to the settings window so the box opens over it.
        GeneralSettingsView::AlertBox made = GeneralSettingsView::makeAlertBox(alert, m_view->window());
        made.box->show();
        EXPECT_TRUE(test::runEventsUntil([&] { return made.box->isVisible(); }));
        // The caller owns the box, and destroying the pointer removes it.
        return std::move(made.box);
    }

    std::unique_ptr<SettingsWindow> m_window;
    GeneralSettingsView *m_view = nullptr;
};

TEST_F(GeneralSettingsViewTest, SixSectionsWithFootersOnlyUnderPermissionsAndBackup)
{
    open();
    QStringList headers;
    QStringList footers;
    // Sections without a footer add an empty string, so the footer list stays aligned with the
    // headers.
    for (SettingsSection *section : controls().sections) {
        headers.append(section->header()->text());
        footers.append(section->footer() ? section->footer()->text() : QString());
    }
    EXPECT_EQ(headers,
              (QStringList{"Permissions", "Startup", "Hotkey", "Interface", "API & Integrations", "Settings Backup"}));
    EXPECT_EQ(footers, (QStringList{"These permissions help Mivolk work seamlessly with Linux.", "", "", "", "",
                                    "Export includes hotkeys, quick links, model providers (without API keys) and "
                                    "app preferences."}));
}

TEST_F(GeneralSettingsViewTest, RecordersMapRealKeyEventsWhileHoldingTheKeyboard)
{
    open();
    ShortcutRecorderButton *picker = controls().projectPicker;
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<KeyCombination> stored; // none: the stored shortcut stays Ctrl+K
        bool error;
    };
    // The stored values show Ctrl saved as command, Shift as shift, Alt as option and Meta as
    // control. Ctrl+Shift+1 arrives as the shifted symbol and must still be stored as a key code.
    // Shift alone, no modifier, and Space, Return or Tab with Ctrl are refused with the error.
    // Escape ends recording with no error and no change.
    const Case cases[] = {
        {"Alt+K", Qt::Key_K, Qt::AltModifier, KeyCombination{40, CarbonModifier::option}, false},
        {"Ctrl+Shift+1 as the X server reports it", Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier,
         KeyCombination{18, CarbonModifier::command | CarbonModifier::shift}, false},
        {"Meta+keypad 5", Qt::Key_5, Qt::MetaModifier | Qt::KeypadModifier, KeyCombination{87, CarbonModifier::control},
         false},
        {"Shift+K", Qt::Key_K, Qt::ShiftModifier, std::nullopt, true},
        {"K alone", Qt::Key_K, Qt::NoModifier, std::nullopt, true},
        {"Ctrl+Space", Qt::Key_Space, Qt::ControlModifier, std::nullopt, true},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, std::nullopt, true},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, std::nullopt, true},
        {"Escape with Ctrl", Qt::Key_Escape, Qt::ControlModifier, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the default shortcut and a freshly shown tab, so no stored value
        // or error from an earlier case carries over.
        settings().resetProjectPickerShortcut();
        m_view->model().tabShown();
        QTest::mouseClick(picker, Qt::LeftButton);
        // Asserted because every later check assumes the click started recording.
        ASSERT_TRUE(m_view->model().isRecording(ShortcutRecorderKind::projectPicker));
        EXPECT_EQ(QWidget::keyboardGrabber(), picker);
        EXPECT_EQ(picker->accessibleName(), QStringLiteral("Press keys..."));

        // Every case is accepted, whether it is stored, refused or Escape, so the key never
        // reaches another widget.
        EXPECT_TRUE(press(c.key, c.modifiers));
        EXPECT_FALSE(m_view->model().isRecording(ShortcutRecorderKind::projectPicker));
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        // Cases with nothing stored expect the default combination, which is kept unchanged.
        const KeyCombination expected = c.stored.value_or(KeyCombination{40, CarbonModifier::command});
        EXPECT_EQ(settings().settings().projectPickerShortcutKeyCode, expected.keyCode);
        EXPECT_EQ(settings().settings().projectPickerShortcutModifiers, expected.modifiers);
        EXPECT_EQ(picker->accessibleName(), KeyCodes::combinationText(expected));
        EXPECT_EQ(controls().projectPickerError->isVisible(), c.error);
        if (c.error) {
            EXPECT_EQ(controls().projectPickerError->text(),
                      QStringLiteral("Invalid shortcut. Use Ctrl+Key (e.g., Ctrl+K)"));
        }
        // The reset button appears only when a combination other than the default is stored.
        EXPECT_EQ(controls().projectPickerReset->isVisibleTo(m_view), c.stored.has_value());
    }
    EXPECT_TRUE(m_dialogs.alerts.isEmpty()); // the project picker never asks for a restart
}

TEST_F(GeneralSettingsViewTest, QuickLaunchPassesPlainKeysOnAndAsksForARestartOnlyAfterARegisteredKey)
{
    open();
    ShortcutRecorderButton *quickLaunch = controls().quickLaunch;
    QTest::mouseClick(quickLaunch, Qt::LeftButton);
    EXPECT_EQ(QWidget::keyboardGrabber(), quickLaunch);
    // A key without modifiers, or a modifier on its own, goes on and the recorder keeps listening.
    EXPECT_FALSE(press(Qt::Key_K));
    EXPECT_FALSE(press(Qt::Key_Control, Qt::ControlModifier));
    EXPECT_TRUE(m_view->model().isRecording(ShortcutRecorderKind::quickLaunch));

    // A key with modifiers is accepted, handed to the launcher registration recorded in
    // m_launcherKeys, and ends the grab.
    EXPECT_TRUE(press(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_EQ(m_launcherKeys, (QList<KeyCombination>{{37, CarbonModifier::command | CarbonModifier::option}}));
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(quickLaunch->accessibleName(), QStringLiteral("Ctrl+Alt+L"));
    EXPECT_TRUE(controls().quickLaunchReset->isVisibleTo(m_view));
    // The restart question follows the registration by 100 ms. At 99 ms nothing has been asked;
    // one more millisecond raises it.
    m_scheduler.advance(99ms);
    EXPECT_TRUE(m_dialogs.alerts.isEmpty());
    m_scheduler.advance(1ms);
    EXPECT_EQ(m_dialogs.titles(), QStringList{"Restart Required"});

    // A key the desktop refuses is not stored: the previous key stays shown and the recorder says why in red.
    m_refuseLauncherKey = true;
    QTest::mouseClick(quickLaunch, Qt::LeftButton);
    EXPECT_TRUE(press(Qt::Key_J, Qt::ControlModifier));
    EXPECT_EQ(quickLaunch->accessibleName(), QStringLiteral("Ctrl+Alt+L"));
    // The code stored for Ctrl+Alt+L is still there, so the refused key overwrote nothing.
    EXPECT_EQ(settings().settings().mainHotkeyKeyCode, 37);
    EXPECT_TRUE(controls().quickLaunchError->isVisibleTo(m_view));
    EXPECT_EQ(controls().quickLaunchError->tone(), ToneLabel::Tone::red);
    EXPECT_TRUE(controls().quickLaunchError->text().startsWith("This key combination is already used"));
    // A full second later only the earlier question exists, so a refused key schedules no restart.
    m_scheduler.advance(1s);
    EXPECT_EQ(m_dialogs.alerts.size(), 1);
}

TEST_F(GeneralSettingsViewTest, TheGrabEndsWhenTheRecorderLosesTheFocusOrTheTabHides)
{
    open();
    ShortcutRecorderButton *quickLaunch = controls().quickLaunch;
    QTest::mouseClick(quickLaunch, Qt::LeftButton);
    ASSERT_EQ(QWidget::keyboardGrabber(), quickLaunch);
    // Moving focus ends the grab through events, hence the wait rather than an immediate check.
    controls().githubToken->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(test::runEventsUntil([&] { return QWidget::keyboardGrabber() == nullptr; }));
    EXPECT_FALSE(m_view->model().isRecording(ShortcutRecorderKind::quickLaunch));

    // Leaving and coming back shows the recorder idle with its stored combination.
    QTest::mouseClick(controls().projectPicker, Qt::LeftButton);
    ASSERT_EQ(QWidget::keyboardGrabber(), controls().projectPicker);
    // Closing the window hides the tab, which ends the grab at once with no wait.
    m_window->close();
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    m_window->showWindow();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_window->isActiveWindow(); }));
    EXPECT_FALSE(m_view->model().isRecording(ShortcutRecorderKind::projectPicker));
    // Shows the default combination, since no key was pressed while it was recording.
    EXPECT_EQ(controls().projectPicker->accessibleName(), QStringLiteral("Ctrl+K"));
}

TEST_F(GeneralSettingsViewTest, ControlsWriteTheSettingsAtOnce)
{
    // Stored and saved before open, so the view reads the unknown layout when it is built.
    MivolkSettings stored = settings().settings();
    stored.resultsLayout = QStringLiteral("grid");
    settings().setSettings(stored);
    settings().saveSettings();
    open();
    // A layout no case names shows Compact and stays stored until one is picked.
    EXPECT_EQ(controls().resultsLayout->currentText(), QStringLiteral("Compact"));
    EXPECT_EQ(settings().settings().resultsLayout, QStringLiteral("grid"));
    // Index 1 is the Normal entry, which stores "normal".
    controls().resultsLayout->setCurrentIndex(1);
    EXPECT_EQ(settings().settings().resultsLayout, QStringLiteral("normal"));

    // Each click flips the stored flag directly: auto paste goes on and the menu bar icon goes
    // off.
    QTest::mouseClick(controls().autoPaste, Qt::LeftButton);
    EXPECT_TRUE(settings().settings().autoPasteEnabled);
    QTest::mouseClick(controls().showMenuBarIcon, Qt::LeftButton);
    EXPECT_FALSE(settings().settings().showMenuBarIcon);

    // Every edit of the token stores the whole text; an empty field means no token.
    controls().githubToken->setFocus();
    QTest::keyClicks(controls().githubToken, QStringLiteral("ghp"));
    EXPECT_EQ(settings().threadSafeGithubAccessToken(), QStringLiteral("ghp"));
    // Keyring writes are answered asynchronously, so the secret is read only after the answers
    // arrive.
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_EQ(m_secrets.readSecret(SettingsManager::githubTokenAccount()).value(), QStringLiteral("ghp"));
    controls().githubToken->selectAll();
    QTest::keyClick(controls().githubToken, Qt::Key_Backspace);
    EXPECT_EQ(settings().threadSafeGithubAccessToken(), QString());
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    // The note stays hidden because the keyring accepted both writes.
    EXPECT_FALSE(controls().tokenNote->isVisibleTo(m_view));

    // The button opens the token-creation page through the URL opener, with the app's description
    // in the query.
    QTest::mouseClick(controls().createToken, Qt::LeftButton);
    EXPECT_EQ(m_urlOpener.opened,
              QList<QUrl>{QUrl("https://github.com/settings/tokens/new?description=Mivolk%20App&scopes=")});
}

// A token the keyring refused is asked for once the person leaves its field (Tab, a click elsewhere in the window,
// Return) or closes the window; going to another window (to copy the rest of a token) asks nothing, nor does
// typing.
TEST_F(GeneralSettingsViewTest, LeavingTheTokenFieldOrClosingTheWindowAsksOnceForARefusedToken)
{
    // Every keyring write is refused, so each way of leaving the field below should ask exactly
    // once.
    m_secrets.setFailure(SecretStoreError::refused);
    open();
    QLineEdit *field = controls().githubToken;
    // Clicks the field where it is placed, waits for focus, types, then waits for the keyring
    // answers. Each step so starts from a settled state.
    const auto typeAfterFocus = [&](const QString &text) {
        test::clickWhenPlaced(field);
        EXPECT_TRUE(test::runEventsUntil([&] { return field->hasFocus(); }));
        QTest::keyClicks(field, text);
        EXPECT_TRUE(test::waitForSecretAnswers(settings()));
    };

    typeAfterFocus(QStringLiteral("ghp_a"));
    // Activating another window takes focus from the field without counting as leaving it, so no
    // prompt may follow.
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("Another window"));
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(test::runEventsUntil([&] { return elsewhere.isActiveWindow() && !field->hasFocus(); }));
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_EQ(m_secrets.promptsAsked(), 0);
    elsewhere.hide();
    // Back to the settings window, since each way below starts by clicking into the field.
    m_window->activateWindow();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_window->isActiveWindow(); }));

    struct Way {
        const char *name;
        std::function<void()> leave;
        bool keepsTheField = false; // Return ends the entry where the caret is
    };
    const Way ways[] = {
        {"Tab", [&] { QTest::keyClick(field, Qt::Key_Tab); }},
        {"a click elsewhere", [&] { test::clickWhenPlaced(controls().sections.first(), [] { return QPoint(4, 4); }); }},
        {"Return", [&] { QTest::keyClick(field, Qt::Key_Return); }, true},
        {"the window closed",
         [&] {
             // The window manager's own key for closing the active window: it asks the window to close, as its
             // close button does.
             test::runXdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
             EXPECT_TRUE(test::runEventsUntil([&] { return !m_window->isVisible(); }));
         }},
    };
    // Running count of prompts across the loop. After Tab and the click it is 2, and after the
    // window closes it is 4.
    int asked = 0;
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        // Typing alone asks nothing, so the count is checked before leaving and again after.
        typeAfterFocus(QStringLiteral("b"));
        EXPECT_EQ(m_secrets.promptsAsked(), asked);
        way.leave();
        ASSERT_TRUE(test::waitForSecretAnswers(settings()));
        EXPECT_EQ(m_secrets.promptsAsked(), ++asked);
        EXPECT_EQ(field->hasFocus(), way.keepsTheField);
    }
}

TEST_F(GeneralSettingsViewTest, AfterAnImportTheControlsShowTheImportedSettings)
{
    open();
    EXPECT_EQ(controls().resultsLayout->currentText(), QStringLiteral("Compact"));
    EXPECT_EQ(controls().quickLaunch->accessibleName(), QStringLiteral("Ctrl+Shift+Space"));
    // The file changes every setting the tab shows, so each control below can be checked for the
    // imported value.
    const QString file = writeImportFile(QStringLiteral("import.json"), changesOfEveryShownSetting());
    m_dialogs.answers = {0}; // "Replace All Settings"
    m_dialogs.files = {file};

    // Clicks the real button, which goes through the file choice and the question answered above.
    ASSERT_TRUE(test::clickWhenPlaced(controls().importButton));
    ASSERT_EQ(m_dialogs.titles(), (QStringList{"Import Settings", "Import Successful"}));
    EXPECT_EQ(controls().resultsLayout->currentText(), QStringLiteral("Normal"));
    EXPECT_FALSE(controls().showMenuBarIcon->isChecked());
    EXPECT_TRUE(controls().autoPaste->isChecked());
    EXPECT_EQ(controls().githubToken->text(), QStringLiteral("ghp_imported"));
    EXPECT_EQ(controls().quickLaunch->accessibleName(), QStringLiteral("Ctrl+Alt+M"));
    EXPECT_TRUE(controls().quickLaunchReset->isVisibleTo(m_view));
    // Compared with combinationText of the imported value, so the check follows however the
    // combination is worded.
    EXPECT_EQ(controls().projectPicker->accessibleName(), KeyCodes::combinationText({11, CarbonModifier::option}));
    EXPECT_TRUE(controls().projectPickerReset->isVisibleTo(m_view));
}

TEST_F(GeneralSettingsViewTest, WithoutASecretServiceTheTokenFieldSaysItIsNotKept)
{
    // The keyring reports that no service exists, unlike the refusal above, and that leads to the
    // note instead of prompts.
    m_secrets.setFailure(SecretStoreError::unavailable);
    open();
    // The note depends on the keyring's answer, which arrives after open.
    ASSERT_TRUE(test::waitForSecretAnswers(settings()));
    EXPECT_TRUE(controls().tokenNote->isVisibleTo(m_view));
    EXPECT_EQ(controls().tokenNote->text(),
              QStringLiteral("Not kept after Mivolk quits: no Secret Service is running."));
}

TEST_F(GeneralSettingsViewTest, LaunchAtLoginShowsTheRealStateAndWhyAChangeFailed)
{
    open();
    // The first click turns the login item on and succeeds, so no error shows.
    QTest::mouseClick(controls().launchAtLogin, Qt::LeftButton);
    EXPECT_TRUE(m_loginItem.enabled);
    EXPECT_TRUE(controls().launchAtLogin->isChecked());
    EXPECT_FALSE(controls().launchAtLoginError->isVisibleTo(m_view));

    m_loginItem.failure = QStringLiteral("Could not remove the entry: Permission denied");
    // This click tries to turn the item off and fails. changes counts both attempts, giving 2.
    QTest::mouseClick(controls().launchAtLogin, Qt::LeftButton);
    EXPECT_TRUE(controls().launchAtLogin->isChecked()); // still on, as the desktop will do
    EXPECT_TRUE(controls().launchAtLoginError->isVisibleTo(m_view));
    EXPECT_EQ(controls().launchAtLoginError->text(), *m_loginItem.failure);
    EXPECT_EQ(m_loginItem.changes, 2);
}

TEST_F(GeneralSettingsViewTest, PermissionRowShowsTheTrustTestAndWhyNot)
{
    m_trust.trusted = false;
    open();
    EXPECT_EQ(controls().permissionStatus->text(), QStringLiteral("Not Granted"));
    EXPECT_EQ(controls().permissionStatus->tone(), ToneLabel::Tone::orange);
    EXPECT_TRUE(controls().permissionReason->isVisibleTo(m_view));
    EXPECT_EQ(controls().permissionReason->text(), m_trust.notTrustedReason());

    m_trust.trusted = true;
    // Refresh reruns the trust test. The button is disabled while checking, so its return to
    // enabled marks the end.
    QTest::mouseClick(controls().refresh, Qt::LeftButton);
    ASSERT_TRUE(test::runEventsUntil([&] { return controls().refresh->isEnabled(); }));
    EXPECT_EQ(controls().permissionStatus->text(), QStringLiteral("Granted"));
    EXPECT_EQ(controls().permissionStatus->tone(), ToneLabel::Tone::green);
    EXPECT_FALSE(controls().permissionReason->isVisibleTo(m_view));
}

TEST_F(GeneralSettingsViewTest, AlertsFitTheirTitleAndEachSentenceOnOneLine)
{
    open();
    const QList<SettingsAlert> alerts = everyAlert();
    for (const qreal points : {10.0, 12.0}) {
        test::AppFontScope font(points);
        for (const SettingsAlert &alert : alerts) {
            SCOPED_TRACE(alert.title.toStdString() + " at " + std::to_string(int(points)) + " pt");
            // Each alert is rebuilt and shown at both sizes, and only Restart Failed passes true
            // to the fit check.
            test::expectFitsItsTitleAndText(*shownAlert(alert), alert.title == QStringLiteral("Restart Failed"));
        }
    }
}

TEST_F(GeneralSettingsViewTest, AnErrorHoldingANameShowsItAsItStandsUnderItsSwitchAndInItsAlert)
{
    open();
    for (const QString &name : test::markupNames()) {
        SCOPED_TRACE(name.toStdString());
        // Each name is placed inside the failure text, which must reach the label exactly as
        // written.
        m_loginItem.failure = QStringLiteral("Could not write /home/") + name + QStringLiteral("/.config/autostart");
        QTest::mouseClick(controls().launchAtLogin, Qt::LeftButton);
        EXPECT_EQ(test::shownText(*controls().launchAtLoginError), *m_loginItem.failure);
    }

    // The tab's own message boxes: "Restart Required" is answered "Restart Now", whose failure names the program.
    GeneralSettingsView own(services());
    own.show();
    QString shownFailure;
    QTimer answer;
    // Modal boxes run their own event loop, which still delivers this timer. Every 20 ms it
    // answers whatever modal box is up.
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        if (box->text() == QStringLiteral("Restart Failed")) {
            shownFailure = test::shownInformativeText(*box);
        }
        // The default button answers the restart question and also dismisses the failure box.
        box->defaultButton()->click();
    });
    answer.start();
    for (const QString &name : test::markupNames()) {
        SCOPED_TRACE(name.toStdString());
        m_restartFailure = QStringLiteral("Could not start /opt/") + name + QStringLiteral("/mivolk");
        // Cleared so that a failure box that never appears leaves an empty string and fails the
        // check.
        shownFailure.clear();
        own.model().promptRestart();
        EXPECT_EQ(shownFailure, *m_restartFailure);
    }
}

// Pictures of the General tab to look at, light and dark (see support/screenshots.h): the window as it opens, and
// the whole form with a recorder listening, an error under the other and the permission missing.
TEST_F(GeneralSettingsViewTest, Screenshots)
{
    const QString folder = test::screenshotFolder();
    if (folder.isEmpty()) {
        GTEST_SKIP() << test::kScreenshotSkipReason;
    }
    // Combinations other than the defaults, so both reset buttons are visible in the pictures.
    settings().updateProjectPickerShortcut(37, CarbonModifier::option);
    settings().updateMainHotkey(49, CarbonModifier::command | CarbonModifier::option);
    m_trust.trusted = false;
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? test::darkScreenshotPalette() : original);
        // open runs again on each pass because the window was reset at the end of the previous
        // one, so the view is built under the current palette.
        open();
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        test::processPendingEvents();
        EXPECT_TRUE(m_window->grab().save(folder + "/settings-general" + suffix));

        // Scrolled to the bottom for the second picture, which shows the sections below the fold.
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
        test::processPendingEvents();
        EXPECT_TRUE(m_window->grab().save(folder + "/settings-general-scrolled" + suffix));

        QTest::mouseClick(controls().projectPicker, Qt::LeftButton);
        // Shift+K is refused, which leaves the error under the project picker. The quick launch
        // recorder is then left listening.
        press(Qt::Key_K, Qt::ShiftModifier);
        QTest::mouseClick(controls().quickLaunch, Qt::LeftButton);
        QWidget *content = m_view->widget();
        test::processPendingEvents();
        // Resized to its full hinted height so the whole form fits one picture rather than the
        // scrolled viewport.
        content->resize(content->width(), content->sizeHint().height());
        EXPECT_TRUE(content->grab().save(folder + "/settings-general-form" + suffix));
        // Closing the window here lets the next pass build it under the other palette.
        m_window.reset();
    }
    QApplication::setPalette(original);
}

// Pictures of a few of the tab's alerts with the window manager's frame, light and dark, at 10 and 12 points.
TEST_F(GeneralSettingsViewTest, AlertScreenshots)
{
    const QString folder = test::screenshotFolder();
    if (folder.isEmpty()) {
        GTEST_SKIP() << test::kScreenshotSkipReason;
    }
    open();
    const QList<SettingsAlert> alerts = everyAlert();
    const QStringList pictured{"Import Successful", "Restart Required", "Restart Failed"};
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? test::darkScreenshotPalette() : original);
        for (const int points : {10, 12}) {
            test::AppFontScope font(points);
            for (const SettingsAlert &alert : alerts) {
                if (!pictured.contains(alert.title)) {
                    continue;
                }
                // Restart Required at 12 points on the dark pass, for example, becomes
                // alert-restart-required-12pt-dark.png.
                const QString file = QStringLiteral("%1/alert-%2-%3pt-%4.png")
                                         .arg(folder, alert.title.toLower().replace(QLatin1Char(' '), QLatin1Char('-')))
                                         .arg(points)
                                         .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
                const std::unique_ptr<QMessageBox> box = shownAlert(alert);
                test::runEventsUntil([&] { return box->isActiveWindow(); });
                // A predicate that never holds makes the call run events for its whole limit of
                // 300.
                test::runEventsUntil([] { return false; }, 300); // the window manager draws its frame
                // frameGeometry includes the window manager's decoration, and 10 pixels more on
                // each side keep its edges in the picture.
                const QRect frame = box->frameGeometry().adjusted(-10, -10, 10, 10);
                // Window id 0 grabs from the whole screen, so the picture includes the frame drawn
                // by the window manager.
                const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(),
                                                                                  frame.width(), frame.height());
                EXPECT_TRUE(shot.save(file)) << file.toStdString();
            }
        }
    }
    QApplication::setPalette(original);
}

} // namespace
