#pragma once

#include "projects/project.h"
#include "projects/project_component_scanner.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace mivolk {

// What one target receives from the source: the selected components its provider's rules can place, and the selected
// ones they can't. Both lists keep the source order; an unselected component is in neither.
struct BulkCopyPlan {
    Project targetProject;
    QList<ProjectComponent> itemsToCopy;
    QList<ProjectComponent> skippedForUnsupportedCategory;

    int skippedCount() const { return int(skippedForUnsupportedCategory.size()); }
};

// One planned item whose copy would land where the target already holds a component.
struct CopyConflict {
    ProjectComponent source;
    ProjectComponent existingTarget; // the target's component at the path the copy would write
};

// A plan's items split against the target's current components, both in plan order. Every planned item is in
// exactly one of the two lists.
struct ConflictReport {
    QList<ProjectComponent> newItems;
    QList<CopyConflict> conflicts;

    bool hasConflicts() const { return !conflicts.isEmpty(); }
};

struct BulkCopyFailure {
    ProjectComponent component;
    Project project;
    QString message;
};

// The outcome for one target. attemptedCount is always successCount + failedCount, failedCount the number of
// failures.
struct ProjectBulkCopyResult {
    Project project;
    int attemptedCount = 0;
    int successCount = 0;
    int skippedCount = 0; // conflicts left alone, and items the copy itself found already in place
    int failedCount = 0;
    QList<BulkCopyFailure> failures; // in processing order
};

// What one run over one target gives. totalCount is attemptedCount + skippedCount: the report's new items plus its
// conflicts, unless the run was stopped before its last item.
struct BulkCopyResult {
    int totalCount = 0;
    int successCount = 0;
    int skippedCount = 0;
    int failedCount = 0;
    QList<BulkCopyFailure> failures;
    QList<ProjectBulkCopyResult> projectResults; // exactly one: the target's
    bool stopped = false;                        // a stop request ended the run before every item was dealt with
};

// How conflicts are treated when no per-item choice is given: all left alone, or all replaced.
enum class ConflictResolution { skip, overwrite };

} // namespace mivolk
