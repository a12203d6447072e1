#pragma once

#include "library/multi_project_picker_model.h"

#include <QtWidgets/QWidget>

#include <functional>

class QPushButton;

namespace mivolk {

class ProjectRegistryStore;
class TerminalTree;

// The sheet in which the user ticks the projects and worktrees an operation acts on: a header, the terminal-style
// target tree over the registry's projects (read when the view is first shown) and a footer with "Cancel", the
// presenter's accessory and the confirm button. It never closes itself; the presenter removes it after an answer.
// Keys: Return confirms while something is ticked, Escape cancels.
class MultiProjectPickerView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 500;

    using OnConfirm = std::function<void(const QList<Project> &)>;

    // accessory: shown in the middle of the footer (taken over); nullptr leaves the middle empty.
    MultiProjectPickerView(MultiProjectPickerModel::Inputs inputs, const ProjectRegistryStore &registry,
                           OnConfirm onConfirm, std::function<void()> onCancel, QWidget *accessory,
                           QWidget *parent = nullptr);

    MultiProjectPickerModel &model() const { return *m_model; }
    TerminalTree *tree() const { return m_tree; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QWidget *accessory() const { return m_accessory; }

    void confirm();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    MultiProjectPickerModel *m_model;
    const ProjectRegistryStore &m_registry;
    OnConfirm m_onConfirm;
    std::function<void()> m_onCancel;
    TerminalTree *m_tree = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_accessory = nullptr;
    bool m_loaded = false;
};

} // namespace mivolk
