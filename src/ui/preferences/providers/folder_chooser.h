#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>

class QWidget;

namespace mivolk {

// Asks for one existing folder, modal to parent's window: title is the panel's message, "Select" its accept
// button. Answers the chosen folder's absolute path, or none when cancelled. Tests hand in their own answer.
using FolderChooser = std::function<std::optional<QString>(QWidget *parent, const QString &title)>;

// The desktop's folder panel (a QFileDialog for directories, in which folders can be made).
FolderChooser fileDialogFolderChooser();

} // namespace mivolk
