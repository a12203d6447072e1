#pragma once

#include "preferences/about_settings_view_model.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace mivolk {

// The About tab: the application's name, version and tagline, then the "Data" section with the data folder and
// the maintenance rows, each with its button. Actions run at once; their alerts come one at a time, modal to the
// settings window. A passive view over the model.
class AboutSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit AboutSettingsView(std::unique_ptr<AboutSettingsViewModel> model, QWidget *parent = nullptr);
    ~AboutSettingsView() override;

    AboutSettingsViewModel &model() const { return *m_model; }
    // The tab came on screen.
    void viewShown();

    QLabel *dataPathLabel() const { return m_dataPath; }
    // The row's button, by the row's title ("Data Location", "Application Cache", "Reset Onboarding", "Usage Data").
    QPushButton *rowButton(const QString &rowTitle) const;
    // The alert on screen, if any.
    QMessageBox *presentedAlert() const { return m_alert; }

private:
    void presentPendingAlert();

    std::unique_ptr<AboutSettingsViewModel> m_model;
    QLabel *m_dataPath = nullptr;
    QHash<QString, QPushButton *> m_rowButtons;
    QPointer<QMessageBox> m_alert;
};

} // namespace mivolk
