#pragma once

// The entry points of the library views: each picker as a widget (the launcher hosts them in its modal card) and as a
// sheet over a window (the Projects tab), and the library list with its filter bar. Every view answers through the
// callbacks it is given and never closes itself: its presenter removes it after an answer.

#include "library/library_source_action.h"
#include "projects/component_operation_service.h"
#include "projects/library_management_model.h"
#include "projects/project.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <functional>

class QDialog;
class QThreadPool;
class QWidget;

namespace mivolk {

class CopyConfirmationView;
class LibrarySourcePickerView;
class MultiProjectPickerView;
class ProjectCopyPickerView;
class ProjectRegistryStore;
class SettingsManager;
class SourceRemovalView;

// What the pickers read and write: the registry (read each time a picker is shown), the settings (the Antigravity
// target folder), the path rules and the pool the copy picker scans on (the global one when none). All must outlive
// the views.
struct LibraryViewServices {
    const ProjectRegistryStore &registry;
    SettingsManager &settings;
    ProviderTargetPaths paths = ProviderTargetPaths();
    QThreadPool *pool = nullptr;
};

struct LibraryViewAnswers {
    using Cancel = std::function<void()>;
    using Targets = std::function<void(const QList<Project> &)>;
    using SourceAction = std::function<void(const LibraryManagementSource &, LibrarySourceAction)>;
    using Source = std::function<void(const LibraryManagementSource &)>;
    using ProjectIds = std::function<void(const QSet<QUuid> &, bool overwrite)>;
};

// --- the views as widgets
// "Move to Project" / "Copy to Project" for a whole entry: the ticked projects.
MultiProjectPickerView *makeLibraryMoveTargetPicker(const LibraryManagementItem &item,
                                                    const LibraryViewServices &services,
                                                    LibraryViewAnswers::Targets onMove,
                                                    LibraryViewAnswers::Cancel onCancel, QWidget *parent = nullptr);
MultiProjectPickerView *makeLibraryCopyTargetPicker(const LibraryManagementItem &item,
                                                    const LibraryViewServices &services,
                                                    LibraryViewAnswers::Targets onCopy,
                                                    LibraryViewAnswers::Cancel onCancel, QWidget *parent = nullptr);
// The same for one chosen source and its action.
MultiProjectPickerView *makeLibrarySourceTargetPicker(const LibraryManagementSource &source, LibrarySourceAction action,
                                                      const LibraryViewServices &services,
                                                      LibraryViewAnswers::Targets onSelectTarget,
                                                      LibraryViewAnswers::Cancel onCancel, QWidget *parent = nullptr);
// "Manage Library Item": the source and what to do with it.
LibrarySourcePickerView *makeLibrarySourcePicker(const LibraryManagementItem &item, const LibraryViewServices &services,
                                                 LibraryViewAnswers::SourceAction onSelectSource,
                                                 LibraryViewAnswers::Cancel onCancel, QWidget *parent = nullptr);
// "Remove Project Source": the project copy to move to the Trash.
SourceRemovalView *makeSourceRemovalView(const LibraryManagementItem &item, LibraryViewAnswers::Source onConfirm,
                                         LibraryViewAnswers::Cancel onCancel, QWidget *parent = nullptr);
// "Copy "<name>"": the chosen projects' ids and the overwrite choice.
ProjectCopyPickerView *makeProjectCopyPicker(const GlobalLibraryItem &item, const LibraryViewServices &services,
                                             LibraryViewAnswers::ProjectIds onConfirm,
                                             LibraryViewAnswers::Cancel onCancel, QWidget *parent = nullptr);
// The summary of a copy into several projects.
CopyConfirmationView *makeCopyConfirmation(const QList<ComponentOperationResult> &results, std::function<void()> onDone,
                                           QWidget *parent = nullptr);

// --- the same as sheets: window-modal dialogs over parent's window, shown at once. Escape and the close button
// answer onCancel (onDone for the summary). The presenter closes the sheet (hide() and deleteLater()).
QDialog *presentLibraryMoveTargetPicker(QWidget *parent, const LibraryManagementItem &item,
                                        const LibraryViewServices &services, LibraryViewAnswers::Targets onMove,
                                        LibraryViewAnswers::Cancel onCancel);
QDialog *presentLibraryCopyTargetPicker(QWidget *parent, const LibraryManagementItem &item,
                                        const LibraryViewServices &services, LibraryViewAnswers::Targets onCopy,
                                        LibraryViewAnswers::Cancel onCancel);
QDialog *presentLibrarySourceTargetPicker(QWidget *parent, const LibraryManagementSource &source,
                                          LibrarySourceAction action, const LibraryViewServices &services,
                                          LibraryViewAnswers::Targets onSelectTarget,
                                          LibraryViewAnswers::Cancel onCancel);
QDialog *presentLibrarySourcePicker(QWidget *parent, const LibraryManagementItem &item,
                                    const LibraryViewServices &services,
                                    LibraryViewAnswers::SourceAction onSelectSource,
                                    LibraryViewAnswers::Cancel onCancel);
QDialog *presentSourceRemoval(QWidget *parent, const LibraryManagementItem &item, LibraryViewAnswers::Source onConfirm,
                              LibraryViewAnswers::Cancel onCancel);
QDialog *presentProjectCopyPicker(QWidget *parent, const GlobalLibraryItem &item, const LibraryViewServices &services,
                                  LibraryViewAnswers::ProjectIds onConfirm, LibraryViewAnswers::Cancel onCancel);
QDialog *presentCopyConfirmation(QWidget *parent, const QList<ComponentOperationResult> &results,
                                 std::function<void()> onDone);

} // namespace mivolk
