/*
 * Owns the ProjectsTabModel, gives it a folder-choosing callback, and places the sidebar and the
 * detail in a splitter. Each sheet or dialog follows one model signal: when the model's state
 * appears, a sheet is made, usually by a presenter, and each of its answers is passed to the
 * model; once the model clears the state, the sheet on screen is hidden and deleted. QPointer
 * members track the sheets and become null once Qt deletes them. The folder dialog and the
 * bulk-copy sheet close themselves, so here only their pointers are dropped or checked.
 */
#include "ui/preferences/projects/projects_settings_view.h"

#include "ui/components/message_box_fit.h"
#include "ui/components/plain_text.h"
#include "ui/preferences/projects/overwrite_confirmation_view.h"
#include "ui/preferences/projects/project_detail_view.h"
#include "ui/preferences/projects/project_sidebar_view.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>

namespace mivolk {

namespace {

// Opens the sheet while its state is present and closes the one on screen once the state is cleared. A sheet is
// closed by hiding it (its close button answers "Cancel", which must not run twice).
void syncSheet(QPointer<QDialog> &sheet, bool present, const std::function<QDialog *()> &open)
{
    // A second signal while the state is still present finds the sheet open and does nothing.
    if (present && !sheet) {
        sheet = open();
    } else if (!present && sheet) {
        QDialog *closing = sheet;
        // The pointer is cleared before hiding, so a sync reached during the hide finds no sheet
        // to close again; deleteLater waits for the event loop.
        sheet.clear();
        closing->hide();
        closing->deleteLater();
    }
}

} // namespace

ProjectsSettingsView::ProjectsSettingsView(ProjectsTabModel::Services services, ProjectsTabPresenters presenters,
                                           QWidget *parent)
    : QWidget(parent), m_presenters(std::move(presenters))
{
    // The model reaches chooseFolder through this callback.
    m_model = std::make_unique<ProjectsTabModel>(
        std::move(services), [this](const FolderRequest &request, std::function<void(std::optional<QString>)> answer) {
            chooseFolder(request, std::move(answer));
        });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    m_sidebar = new ProjectSidebarView(*m_model, split);
    m_sidebar->setMinimumWidth(240);
    m_sidebar->setMaximumWidth(320);
    m_detail = new ProjectDetailView(*m_model, split);
    split->addWidget(m_sidebar);
    split->addWidget(m_detail);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // The splitter shares out sizes in proportion, so the large second value gives the detail all
    // the space the sidebar's 240 to 320 limits leave over.
    split->setSizes({260, 10000});
    layout->addWidget(split);

    // The lambdas below capture this reference, which stays valid while m_model holds the model.
    ProjectsTabModel &model = *m_model;
    connect(&model, &ProjectsTabModel::projectToRemoveChanged, this, &ProjectsSettingsView::syncRemoveDialog);
    // Each picker opens while the model holds its item; its callbacks pass the chosen targets to
    // the model or cancel.
    connect(&model, &ProjectsTabModel::moveTargetPickerChanged, this, [this, &model] {
        syncSheet(m_movePicker, model.moveTargetPickerItem().has_value(), [this, &model] {
            return m_presenters.moveTargetPicker(
                window(), *model.moveTargetPickerItem(),
                [&model](const QList<Project> &targets) { model.answerMove(targets); },
                [&model] { model.cancelMove(); });
        });
    });
    connect(&model, &ProjectsTabModel::copyTargetPickerChanged, this, [this, &model] {
        syncSheet(m_copyPicker, model.copyTargetPickerItem().has_value(), [this, &model] {
            return m_presenters.copyTargetPicker(
                window(), *model.copyTargetPickerItem(),
                [&model](const QList<Project> &targets) { model.answerCopy(targets); },
                [&model] { model.cancelCopy(); });
        });
    });
    connect(&model, &ProjectsTabModel::overwriteConfirmationChanged, this, [this, &model] {
        // Built here rather than by a presenter; open() shows it window-modal without blocking.
        syncSheet(m_overwrite, model.overwriteConfirmationItem().has_value(), [this, &model]() -> QDialog * {
            auto *sheet = new OverwriteConfirmationView(
                *model.overwriteConfirmationItem(), model.overwriteSourceProject(), model.overwriteTargetProject(),
                [&model] { model.confirmOverwrite(); }, [&model] { model.cancelOverwrite(); }, window());
            sheet->setWindowModality(Qt::WindowModal);
            sheet->open();
            return sheet;
        });
    });
    connect(&model, &ProjectsTabModel::manageItemChanged, this, [this, &model] {
        syncSheet(m_sourcePicker, model.manageItem().has_value(), [this, &model] {
            return m_presenters.sourcePicker(
                window(), *model.manageItem(),
                [&model](const LibraryManagementSource &source, LibrarySourceAction action) {
                    model.answerManage(source, action);
                },
                [&model] { model.cancelManage(); });
        });
    });
    connect(&model, &ProjectsTabModel::sourceToRemoveChanged, this, [this, &model] {
        syncSheet(m_sourceRemoval, model.sourceToRemove().has_value(), [this, &model] {
            return m_presenters.sourceRemoval(
                window(), model.sourceToRemove()->item,
                [&model](const LibraryManagementSource &source) { model.answerSourceRemoval(source); },
                [&model] { model.cancelSourceRemoval(); });
        });
    });
    connect(&model, &ProjectsTabModel::bulkCopyChanged, this, &ProjectsSettingsView::syncBulkCopy);
}

ProjectsSettingsView::~ProjectsSettingsView() = default;

void ProjectsSettingsView::viewShown()
{
    m_model->tabShown();
}

void ProjectsSettingsView::chooseFolder(const FolderRequest &request,
                                        std::function<void(std::optional<QString>)> answer)
{
    // While a folder panel is open, a second request returns without ever calling its answer.
    if (m_folderPanel) {
        return;
    }
    auto *panel = new QFileDialog(window(), request.message);
    // Deleted when it closes, which nulls m_folderPanel, so the next request can open a new one.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setFileMode(QFileDialog::Directory);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept, request.prompt);
    panel->setWindowModality(Qt::WindowModal);
    // Accepted with at least one selection gives the first path; a cancel or an empty selection
    // gives nullopt.
    connect(panel, &QFileDialog::finished, this, [panel, answer](int result) {
        const QStringList chosen = panel->selectedFiles();
        answer(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional<QString>(chosen.first())
                                                                : std::nullopt);
    });
    m_folderPanel = panel;
    panel->open();
}

void ProjectsSettingsView::syncRemoveDialog()
{
    const auto &project = m_model->projectToRemove();
    if (project && !m_removeDialog) {
        // The title serves as both the window title and the main text.
        auto *box = new QMessageBox(QMessageBox::Warning, ProjectsTabModel::removeProjectTitle(),
                                    ProjectsTabModel::removeProjectTitle(), QMessageBox::NoButton, window());
        PlainText::setInformativeText(*box, ProjectsTabModel::removeProjectMessage(*project));
        QPushButton *remove = box->addButton(QStringLiteral("Remove from Projects"), QMessageBox::DestructiveRole);
        box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        // The destructive button is the default.
        box->setDefaultButton(remove);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // finished fires for every way the box closes; only the clicked remove button confirms.
        connect(box, &QMessageBox::finished, this, [this, box, remove] {
            // The removal runs before the dialog's state is cleared; any other way out only clears it.
            if (box->clickedButton() == remove) {
                m_model->confirmRemoveProject();
            } else {
                m_model->cancelRemoveProject();
            }
        });
        fitMessageBoxToText(*box);
        m_removeDialog = box;
        box->open();
    } else if (!project && m_removeDialog) {
        // The pointer is cleared before close, so a sync reached from the finished handler finds
        // no dialog; WA_DeleteOnClose then deletes it.
        QMessageBox *closing = m_removeDialog;
        m_removeDialog.clear();
        closing->close();
    }
}

void ProjectsSettingsView::syncBulkCopy()
{
    const auto &source = m_model->bulkCopySource();
    // Opened once while the model holds a source, given the current project list and a callback
    // for when it is dismissed.
    if (source && !m_bulkCopy) {
        // A raw model pointer for the dismissal callback, since the sheet is parented to the
        // window rather than to this view.
        ProjectsTabModel *model = m_model.get();
        m_bulkCopy = m_presenters.bulkCopySheet(window(), *source, model->projects(),
                                                [model] { model->handleBulkCopyDismissed(); });
    } else if (!source) {
        // The sheet closed itself; it is gone, or going.
        m_bulkCopy.clear();
    }
}

} // namespace mivolk
