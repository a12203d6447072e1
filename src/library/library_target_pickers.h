#pragma once

#include "library/library_source_action.h"
#include "library/multi_project_picker_model.h"
#include "projects/library_management_model.h"

namespace mivolk {

// The three library target pickers are fixed configurations of the multi-project picker. Each gives the title,
// subtitle and verb, the source paths whose projects are not offered, and whether the footer carries the
// Antigravity target-path toggle.
struct LibraryTargetPickerConfig {
    MultiProjectPickerModel::Inputs inputs;
    bool showsTargetPathToggle = false;

    // "Move to Project" / "Move": a whole entry; no project that holds any of its sources is offered.
    static LibraryTargetPickerConfig move(const LibraryManagementItem &item);
    // "Copy to Project" / "Copy": the same for a copy.
    static LibraryTargetPickerConfig copy(const LibraryManagementItem &item);
    // One chosen source: a move offers every project, a copy every project but the one holding (or enclosing) the
    // source. The subtitle names the source and where it comes from ("Global" for the global intake).
    static LibraryTargetPickerConfig source(const LibraryManagementSource &source, LibrarySourceAction action);
};

} // namespace mivolk
