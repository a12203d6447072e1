#pragma once

#include "library/project_copy_picker_model.h"

#include <QtWidgets/QWidget>

#include <functional>

class QCheckBox;
class QListView;
class QPushButton;

namespace mivolk {

class AntigravityTargetPathBox;
class SettingsManager;

// The dialog in which the user picks the projects one library component is copied into: the valid projects by name,
// each with whether it already holds the component (scanned when its row comes into view), the Antigravity target
// folder for an Antigravity component, "Overwrite existing", "Cancel" and "Copy". A list with a delegate: only the
// rows on screen are drawn and scanned. It never closes itself. Keys: Up and Down move, Space ticks, Return copies,
// Escape cancels.
class ProjectCopyPickerView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 480;

    using OnConfirm = std::function<void(const QSet<QUuid> &, bool overwrite)>;

    ProjectCopyPickerView(const GlobalLibraryItem &item, const ProjectRegistryStore &registry,
                          MultiProviderProjectScanner scanner, SettingsManager &settings, OnConfirm onConfirm,
                          std::function<void()> onCancel, QThreadPool *pool = nullptr, QWidget *parent = nullptr);
    ~ProjectCopyPickerView() override;

    ProjectCopyPickerModel &model() const { return *m_model; }
    QListView *list() const { return m_list; }
    QCheckBox *overwriteToggle() const { return m_overwrite; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *cancelButton() const { return m_cancel; }
    AntigravityTargetPathBox *targetPathBox() const { return m_targetPath; }
    // The projects whose rows are on screen now.
    QList<QUuid> rowsOnScreen() const;
    // What a row's badge reads: "Not checked", "Installed", "Not installed".
    static QString statusText(InstallStatus status);

    void confirm();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class ListModel;
    class RowDelegate;

    void refreshFooter();
    // Scans the rows that came into view since the last look.
    void scanRowsComingIntoView();

    ProjectCopyPickerModel *m_model;
    OnConfirm m_onConfirm;
    std::function<void()> m_onCancel;
    ListModel *m_listModel = nullptr;
    QListView *m_list = nullptr;
    QCheckBox *m_overwrite = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_cancel = nullptr;
    AntigravityTargetPathBox *m_targetPath = nullptr;
    QSet<QUuid> m_onScreen;
    bool m_loaded = false;
};

} // namespace mivolk
