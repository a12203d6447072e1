#pragma once

#include "bulkcopy/bulk_copy_conflict_detector.h"
#include "bulkcopy/bulk_copy_planner.h"
#include "bulkcopy/bulk_copy_sheet_models.h"
#include "projects/project_component_scanner.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <atomic>
#include <optional>

namespace mivolk {

// Everything one preview computation reads, taken on the GUI thread when it starts.
struct BulkCopyPreviewInput {
    QList<Project> targets; // the selected targets, in target order
    QList<ProjectComponent> sourceComponents;
    QSet<ToolCategory> selectedCategories;
    QSet<QString> selectedProviderIDs;
    QHash<QUuid, QList<ProjectComponent>> cachedComponents; // targets scanned by earlier computations
};

// One preview and one conflict report per target, and the components of the targets scanned this time (those that
// came from the cache are not among them).
struct BulkCopyPreviewResult {
    QHash<QUuid, BulkCopyPreview> previews;
    QHash<QUuid, ConflictReport> reports;
    QHash<QUuid, QList<ProjectComponent>> scannedComponents;
};

// Plans every target and checks it for conflicts, scanning (every provider's components, duplicates of one name
// kept, since conflicts are decided by place) each target not in the cache. Blocking: runs on the pool. Nothing
// when cancelled, which is checked before each target.
std::optional<BulkCopyPreviewResult> computeBulkCopyPreviews(const BulkCopyPreviewInput &input,
                                                             const BulkCopyPlanner &planner,
                                                             const BulkCopyConflictDetector &detector,
                                                             const MultiProviderProjectScanner &scanner,
                                                             const std::atomic_bool *cancelled = nullptr);

} // namespace mivolk
