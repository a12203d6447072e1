#pragma once

#include "launcher/launcher_library_operations.h"
#include "projects/library_management_model.h"
#include "projects/project.h"

#include <QtCore/QList>

#include <functional>

class QDialog;
class QWidget;

namespace mivolk {

class ProjectRegistryStore;
struct BulkCopySheetServices;

// How the Projects tab opens the library's pickers and the bulk-copy sheet. Each function shows a window-modal
// sheet over parent and returns it at once; the answer comes through the callbacks. A picker never closes itself:
// the tab closes it once its state is cleared. The bulk-copy sheet closes itself and then calls onClosed.
struct ProjectsTabPresenters {
    using Cancel = std::function<void()>;
    using TargetsAnswer = std::function<void(const QList<Project> &)>;
    using SourceAnswer = std::function<void(const LibraryManagementSource &)>;
    using SourceActionAnswer = std::function<void(const LibraryManagementSource &, LibrarySourceAction)>;

    // "Move to Project" / "Copy to Project": the chosen projects.
    std::function<QDialog *(QWidget *parent, const LibraryManagementItem &item, TargetsAnswer onMove, Cancel onCancel)>
        moveTargetPicker;
    std::function<QDialog *(QWidget *parent, const LibraryManagementItem &item, TargetsAnswer onCopy, Cancel onCancel)>
        copyTargetPicker;
    // "Remove Project Source": the project copy the user confirmed.
    std::function<QDialog *(QWidget *parent, const LibraryManagementItem &item, SourceAnswer onConfirm,
                            Cancel onCancel)>
        sourceRemoval;
    // "Manage Library Item": the source and what to do with it.
    std::function<QDialog *(QWidget *parent, const LibraryManagementItem &item, SourceActionAnswer onSelect,
                            Cancel onCancel)>
        sourcePicker;
    // "Copy All Components" from source into other projects of the registry.
    std::function<QDialog *(QWidget *parent, const Project &source, const QList<Project> &projects,
                            std::function<void()> onClosed)>
        bulkCopySheet;

    // The "Copy All Components" sheet over these services, and, as STAND-INs until the library's own pickers are
    // plugged in, plain sheets that answer the pickers' questions: the target pickers list the registry's valid
    // projects that do not hold the entry.
    static ProjectsTabPresenters make(const ProjectRegistryStore &registry, const BulkCopySheetServices &bulkCopy);
};

} // namespace mivolk
