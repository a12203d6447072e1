/*
 * Supplies the default FolderChooser: a lambda that runs a window-modal, directories-only
 * QFileDialog and answers its first selected path, or nothing.
 */
#include "ui/preferences/providers/folder_chooser.h"

#include <QtWidgets/QFileDialog>

namespace mivolk {

FolderChooser fileDialogFolderChooser()
{
    return [](QWidget *parent, const QString &title) -> std::optional<QString> {
        // The dialog is parented to the parent's top-level window so that window modality attaches
        // to it; a null parent gives a dialog without a parent.
        QFileDialog dialog(parent ? parent->window() : nullptr, title);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
        dialog.setWindowModality(Qt::WindowModal);
        // A dialog that was not accepted and one with an empty selection both answer none.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().constFirst();
    };
}

} // namespace mivolk
