/*
 * Works out previews for the targets in input order. Each target's components come from the cache
 * or from a fresh scan, and the fresh ones are recorded in the result. The plan and its prepared
 * destinations are made once, on the first target, and then reused for every target's conflict
 * check. Each target gets a preview of its new, conflicting and skipped counts, plus its full
 * report.
 */
#include "bulkcopy/bulk_copy_preview_computation.h"

namespace mivolk {

std::optional<BulkCopyPreviewResult> computeBulkCopyPreviews(const BulkCopyPreviewInput &input,
                                                             const BulkCopyPlanner &planner,
                                                             const BulkCopyConflictDetector &detector,
                                                             const MultiProviderProjectScanner &scanner,
                                                             const std::atomic_bool *cancelled)
{
    BulkCopyPreviewResult result;
    // The plan, and where its items would land below a root, depend on the source and the selection only: worked
    // out once for every target.
    std::optional<BulkCopyPlan> plan;
    BulkCopyConflictDetector::PreparedItems prepared;
    for (const Project &target : input.targets) {
        // The check comes before each target, and a cancel discards every target already done.
        if (cancelled && cancelled->load()) {
            return std::nullopt;
        }
        auto cached = input.cachedComponents.constFind(target.id);
        QList<ProjectComponent> components;
        if (cached != input.cachedComponents.constEnd()) {
            components = *cached;
        } else {
            components = scanner.scanAllProviders(target.canonicalPath);
            // Only fresh scans are recorded, so the caller can add them to its cache.
            result.scannedComponents.insert(target.id, components);
        }
        if (!plan) {
            // The first target is the one recorded in the plan. Only the plan's items and skipped
            // count are used, and neither depends on the target.
            plan =
                planner.createPlan(input.sourceComponents, target, input.selectedCategories, input.selectedProviderIDs);
            prepared = detector.prepare(plan->itemsToCopy);
        }
        ConflictReport report = detector.detectConflicts(prepared, target.canonicalPath, components);
        result.previews.insert(target.id, BulkCopyPreview{target.id, int(report.newItems.size()),
                                                          int(report.conflicts.size()), plan->skippedCount()});
        result.reports.insert(target.id, std::move(report));
    }
    return result;
}

} // namespace mivolk
