#pragma once

#include "preferences/general_settings_model.h"

#include "ui/components/vertical_scroll_area.h"

#include <QtCore/QPointer>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace mivolk {

class LinkButton;
class SettingsSection;
class ShortcutRecorderButton;
class ToggleSwitch;
class ToneLabel;

// The General tab: six sections, "Permissions", "Startup", "Hotkey", "Interface", "API & Integrations" and
// "Settings Backup", over the tab's model. Its alerts are window-modal message boxes over the settings window and
// its file chooser a file dialog, unless a test hands in its own. GUI thread only.
class GeneralSettingsView : public VerticalScrollArea, private GeneralSettingsDialogs {
    Q_OBJECT
public:
    // dialogs: none for the message boxes and the file dialog.
    GeneralSettingsView(GeneralSettingsModel::Services services, GeneralSettingsDialogs *dialogs = nullptr,
                        QWidget *parent = nullptr);
    ~GeneralSettingsView() override;

    GeneralSettingsModel &model() { return *m_model; }

    // The controls, for tests.
    struct Controls {
        ToneLabel *permissionStatus = nullptr;
        ToneLabel *permissionReason = nullptr;
        QPushButton *refresh = nullptr;
        ToggleSwitch *launchAtLogin = nullptr;
        ToneLabel *launchAtLoginError = nullptr;
        ShortcutRecorderButton *quickLaunch = nullptr;
        ToneLabel *quickLaunchError = nullptr;
        LinkButton *quickLaunchReset = nullptr;
        ShortcutRecorderButton *projectPicker = nullptr;
        ToneLabel *projectPickerError = nullptr;
        LinkButton *projectPickerReset = nullptr;
        QComboBox *resultsLayout = nullptr;
        ToggleSwitch *showMenuBarIcon = nullptr;
        ToggleSwitch *autoPaste = nullptr;
        QLineEdit *githubToken = nullptr;
        ToneLabel *tokenNote = nullptr;
        LinkButton *createToken = nullptr;
        QPushButton *exportButton = nullptr;
        QPushButton *importButton = nullptr;
        QList<SettingsSection *> sections;
    };
    const Controls &controls() const { return m_controls; }

    // The window-modal message box an alert shows as, and its buttons in the alert's order.
    struct AlertBox {
        std::unique_ptr<QMessageBox> box;
        QList<QPushButton *> buttons;
    };
    static AlertBox makeAlertBox(const SettingsAlert &alert, QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;
    // The token field losing the keyboard, and the window being closed: the token's entry is finished.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int runAlert(const SettingsAlert &alert) override;
    QString chooseImportFile() override;

    void buildPermissions(QWidget *content);
    void buildStartup(QWidget *content);
    void buildHotkeys(QWidget *content);
    void buildInterface(QWidget *content);
    void buildIntegrations(QWidget *content);
    void buildBackup(QWidget *content);
    void sync();
    void connectSwitch(ToggleSwitch *toggle, void (GeneralSettingsModel::*setter)(bool));

    std::unique_ptr<GeneralSettingsModel> m_model;
    Controls m_controls;
    QLabel *m_statusIcon = nullptr;
    QPointer<QWidget> m_closeWatched; // the window whose closing the view hears of
    bool m_syncing = false;
};

} // namespace mivolk
