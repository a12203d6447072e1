#pragma once

#include "preferences/projects_tab_model.h"
#include "ui/preferences/projects/projects_tab_presenters.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

namespace mivolk {

class ProjectDetailView;
class ProjectSidebarView;

// The settings window's Projects tab: the project sidebar beside the selected project's detail, and the sheets of
// the tab, each open exactly while the model's state for it is present. Folder choices go through Qt's own folder
// dialog, modal to the window. A passive view over ProjectsTabModel.
class ProjectsSettingsView : public QWidget {
    Q_OBJECT
public:
    ProjectsSettingsView(ProjectsTabModel::Services services, ProjectsTabPresenters presenters,
                         QWidget *parent = nullptr);
    ~ProjectsSettingsView() override;

    ProjectsTabModel &model() const { return *m_model; }
    ProjectSidebarView *sidebar() const { return m_sidebar; }
    ProjectDetailView *detail() const { return m_detail; }

    // The tab came on screen.
    void viewShown();

    // The sheets and dialogs on screen, if any.
    QMessageBox *removeProjectDialog() const { return m_removeDialog; }
    QDialog *moveTargetPicker() const { return m_movePicker; }
    QDialog *copyTargetPicker() const { return m_copyPicker; }
    QDialog *overwriteConfirmation() const { return m_overwrite; }
    QDialog *sourcePicker() const { return m_sourcePicker; }
    QDialog *sourceRemoval() const { return m_sourceRemoval; }
    QDialog *bulkCopySheet() const { return m_bulkCopy; }
    QFileDialog *folderPanel() const { return m_folderPanel; }

private:
    void chooseFolder(const FolderRequest &request, std::function<void(std::optional<QString>)> answer);
    void syncRemoveDialog();
    void syncBulkCopy();

    std::unique_ptr<ProjectsTabModel> m_model;
    ProjectsTabPresenters m_presenters;
    ProjectSidebarView *m_sidebar;
    ProjectDetailView *m_detail;
    QPointer<QMessageBox> m_removeDialog;
    QPointer<QDialog> m_movePicker;
    QPointer<QDialog> m_copyPicker;
    QPointer<QDialog> m_overwrite;
    QPointer<QDialog> m_sourcePicker;
    QPointer<QDialog> m_sourceRemoval;
    QPointer<QDialog> m_bulkCopy;
    QPointer<QFileDialog> m_folderPanel;
};

} // namespace mivolk
