#pragma once

#include "preferences/add_provider_sheet_model.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <map>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mivolk {

// "Add Provider": a name, a template, the folders the provider will list, and "Add". A sheet over the tab's window
// (Escape cancels, Return adds). It writes nothing: "Add" hands the new provider to onConfirm and closes.
class AddProviderSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 200;

    AddProviderSheet(QString homeDirectory, std::function<void(const ProviderConfig &)> onConfirm,
                     QWidget *parent = nullptr);

    const AddProviderSheetModel &model() const { return m_model; }
    QLineEdit *nameField() const { return m_name; }
    QAbstractButton *templateButton(ProviderTemplate providerTemplate) const;
    QPushButton *addButton() const { return m_add; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The preview as shown: "Paths to create:" and its lines, the empty note, or nothing.
    QStringList previewLines() const;

private:
    void refresh();
    void confirm();

    AddProviderSheetModel m_model;
    std::function<void(const ProviderConfig &)> m_onConfirm;
    QLineEdit *m_name = nullptr;
    std::map<ProviderTemplate, QAbstractButton *> m_templates;
    QWidget *m_preview = nullptr;
    QVBoxLayout *m_previewLayout = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace mivolk
