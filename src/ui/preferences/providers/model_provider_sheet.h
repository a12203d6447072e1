#pragma once

#include "preferences/model_provider_sheet_model.h"
#include "ui/preferences/settings_form.h"

#include <QtWidgets/QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace mivolk {

// "Add Model Provider" / "Edit Model Provider": the endpoint's name, trigger prefix, address and key, a test that
// fetches its model list, and "Add" or "Save". A 400 x 400 sheet over the tab's window (Escape cancels, Return
// confirms); the key is masked.
class ModelProviderSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSize = 400;

    explicit ModelProviderSheet(std::unique_ptr<ModelProviderSheetModel> model, QWidget *parent = nullptr);
    ~ModelProviderSheet() override;

    ModelProviderSheetModel &model() const { return *m_model; }
    QLabel *titleLabel() const { return m_title; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *triggerPrefixField() const { return m_prefix; }
    QLineEdit *endpointField() const { return m_endpoint; }
    QLineEdit *apiKeyField() const { return m_apiKey; }
    // None until the keychain's state first called for a note.
    QLabel *apiKeyNote() const { return m_keyNote; }
    QPushButton *testButton() const { return m_test; }
    QLabel *resultLabel() const { return m_result; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void refresh();

    std::unique_ptr<ModelProviderSheetModel> m_model;
    QLabel *m_title = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_prefix = nullptr;
    QLineEdit *m_endpoint = nullptr;
    QLineEdit *m_apiKey = nullptr;
    SettingsGroup *m_fields = nullptr;
    QLabel *m_keyNote = nullptr; // made when first needed
    QPushButton *m_test = nullptr;
    QProgressBar *m_progress = nullptr;
    ToneLabel *m_result = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace mivolk
