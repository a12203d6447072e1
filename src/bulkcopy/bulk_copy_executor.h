#pragma once

#include "bulkcopy/bulk_copy_models.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <atomic>
#include <functional>

namespace mivolk {

class Trash;

// Called with (current, total) after each item is dealt with, in increasing order of current, on the thread that
// runs the copy.
using BulkCopyProgressHandler = std::function<void(int current, int total)>;

// One target of a copy: its report and the conflicts chosen to be copied over.
struct BulkCopyJob {
    Project target;
    ConflictReport report;
    QSet<QUuid> overwriteSourceIds;
};

// Called with (job, current, total) after each item of the job at that index is dealt with.
using BulkCopyJobProgressHandler = std::function<void(int job, int current, int total)>;

// Copies one target's report into the target through the component operation service, one item at a time. The only
// part of a bulk copy that writes files. Synchronous and blocking: the caller runs it on the pool. Every per-item
// failure is recorded and the run goes on; nothing already copied is undone.
class BulkCopyExecutor {
public:
    // trash takes replaced components; it must outlive every run.
    explicit BulkCopyExecutor(Trash &trash, ProviderTargetPaths paths = ProviderTargetPaths());

    // Only the conflicts whose source id is in overwriteSourceIds are copied over the existing component; every
    // other conflict is left untouched and counted as skipped, reported to progress before any copy. New items are
    // copied without overwrite, so a destination that appeared since the report was made fails and is reported, and
    // is never replaced. stopRequested, when given, is read before each copy: once set, the run ends there.
    BulkCopyResult execute(const ConflictReport &report, const Project &target, const QSet<QUuid> &overwriteSourceIds,
                           const BulkCopyProgressHandler &progress = {},
                           const std::atomic_bool *stopRequested = nullptr) const;

    // One resolution for every conflict: all skipped, or all overwritten.
    BulkCopyResult execute(const ConflictReport &report, const Project &target, ConflictResolution resolution,
                           const BulkCopyProgressHandler &progress = {},
                           const std::atomic_bool *stopRequested = nullptr) const;

    // Several targets as one operation: every copy of every target is judged with all the others before any is made
    // (a component leading into another one this operation copies reads, whatever the order), then the targets are
    // dealt with in order, each as above, one copy made and placed at a time; a copy that others lead into is placed
    // before them, even from a later target, and copies that lead into each other are placed together (see
    // ComponentCopyRun::place), which a stop does not split. One result per job; once a stop request ends the run,
    // after the copy or group under way, the jobs not reached give empty results.
    QList<BulkCopyResult> execute(const QList<BulkCopyJob> &jobs, const BulkCopyJobProgressHandler &progress = {},
                                  const std::atomic_bool *stopRequested = nullptr) const;

private:
    Trash *m_trash;
    ProviderTargetPaths m_paths;
};

} // namespace mivolk
