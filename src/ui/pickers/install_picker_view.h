#pragma once

#include "install/install_picker_models.h"

#include <QtCore/QList>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mivolk {

class InstallPickerViewModel;
class InstallTargetTree;
class SettingsManager;

// The dialog in which the user picks where a fetched component goes: the header (source, editable install name,
// confidence, warnings and, for Antigravity, the root folder), the target tree and the footer. Built when the picker
// is first shown; its view model lives with it. It never closes itself: the host removes it after a callback (with
// deleteLater(): the callbacks run inside the picker's own key and click handlers).
// Keys: Tab moves between the controls, Up and Down between the targets, Space picks, Return installs, Escape
// cancels.
class InstallPickerView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 520;

    struct Callbacks {
        std::function<void(const InstallPickerResult &)> onConfirm;
        std::function<void()> onCancel;
        std::function<void()> onReResolve; // may be empty: a changed root is then only saved
    };

    InstallPickerView(const InstallReadyData &data, Callbacks callbacks, SettingsManager &settings,
                      QWidget *parent = nullptr);
    ~InstallPickerView() override;

    // A new target list from the host (after a re-resolve): handed to the view model unless it equals the current one.
    void setTargets(const QList<InstallTargetOption> &targets);

    InstallPickerViewModel &viewModel() const { return *m_viewModel; }
    InstallTargetTree *targetTree() const { return m_tree; }
    QLineEdit *installNameField() const { return m_nameField; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *confidenceBadge() const { return m_badge; }
    // The Antigravity root choices (".gemini", ".agents"); empty for any other provider.
    QList<QPushButton *> rootSegments() const { return m_rootSegments; }

    static QString confirmLabel(int selectedCount);
    static QString confidenceLabel(ClassificationConfidence confidence);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *makeHeader(const InstallPickerSummary &summary);
    QWidget *makeRootToggle();
    QWidget *makeFooter();
    void refreshFooter();
    // The root folder was chosen and stored: the targets are resolved again.
    void chooseRoot();
    void confirm();
    void cancel();

    Callbacks m_callbacks;
    SettingsManager &m_settings;
    InstallPickerViewModel *m_viewModel;
    QList<InstallTargetOption> m_targets;
    InstallTargetTree *m_tree = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLabel *m_badge = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    QList<QPushButton *> m_rootSegments;
};

} // namespace mivolk
