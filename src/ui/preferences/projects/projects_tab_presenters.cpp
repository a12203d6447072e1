/*
 * Builds the Projects tab's presenter set, each member a lambda that forwards its arguments to one
 * library or bulk-copy presenting function. The picker lambdas capture the library services by
 * copy, and the bulk-copy lambda captures its services the same way, so each later call passes
 * those services along with the parent, the item or projects, and the moved callbacks. The
 * source-removal lambda captures nothing, because its presenter takes no services.
 */
#include "ui/preferences/projects/projects_tab_presenters.h"

#include "ui/bulkcopy/bulk_copy_sheet_presenter.h"
#include "ui/library/library_views.h"

namespace mivolk {

ProjectsTabPresenters ProjectsTabPresenters::make(const LibraryViewServices &library,
                                                  const BulkCopySheetServices &bulkCopy)
{
    ProjectsTabPresenters presenters;
    // The callbacks arrive by value, so they are moved on into the presenter rather than copied;
    // the lambda returns whatever dialog the presenter hands back.
    presenters.moveTargetPicker = [library](QWidget *parent, const LibraryManagementItem &item, TargetsAnswer onMove,
                                            Cancel onCancel) {
        return presentLibraryMoveTargetPicker(parent, item, library, std::move(onMove), std::move(onCancel));
    };
    presenters.copyTargetPicker = [library](QWidget *parent, const LibraryManagementItem &item, TargetsAnswer onCopy,
                                            Cancel onCancel) {
        return presentLibraryCopyTargetPicker(parent, item, library, std::move(onCopy), std::move(onCancel));
    };
    presenters.sourceRemoval = [](QWidget *parent, const LibraryManagementItem &item, SourceAnswer onConfirm,
                                  Cancel onCancel) {
        return presentSourceRemoval(parent, item, std::move(onConfirm), std::move(onCancel));
    };
    presenters.sourcePicker = [library](QWidget *parent, const LibraryManagementItem &item, SourceActionAnswer onSelect,
                                        Cancel onCancel) {
        return presentLibrarySourcePicker(parent, item, library, std::move(onSelect), std::move(onCancel));
    };
    presenters.bulkCopySheet = [bulkCopy](QWidget *parent, const Project &source, const QList<Project> &projects,
                                          std::function<void()> onClosed) -> QDialog * {
        return presentBulkCopySheet(parent, source, projects, bulkCopy, std::move(onClosed));
    };
    return presenters;
}

} // namespace mivolk
