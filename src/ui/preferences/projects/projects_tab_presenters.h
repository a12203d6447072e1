#pragma once

#include "library/library_source_action.h"
#include "projects/library_management_model.h"
#include "projects/project.h"

#include <QtCore/QList>

#include <functional>

class QDialog;
class QWidget;

namespace mivolk {

struct BulkCopySheetServices;
struct LibraryViewServices;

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

    // The library's own pickers as sheets over the library services, and the "Copy All Components" sheet over its
    // services. Both must outlive the presenters.
    static ProjectsTabPresenters make(const LibraryViewServices &library, const BulkCopySheetServices &bulkCopy);
};

} // namespace mivolk
