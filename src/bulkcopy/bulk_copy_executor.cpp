#include "bulkcopy/bulk_copy_executor.h"

#include "projects/component_operation_service.h"

#include <vector>

namespace mivolk {

BulkCopyExecutor::BulkCopyExecutor(Trash &trash, ProviderTargetPaths paths) : m_trash(&trash), m_paths(std::move(paths))
{
}

BulkCopyResult BulkCopyExecutor::execute(const ConflictReport &report, const Project &target,
                                         ConflictResolution resolution, const BulkCopyProgressHandler &progress,
                                         const std::atomic_bool *stopRequested) const
{
    QSet<QUuid> overwrite;
    if (resolution == ConflictResolution::overwrite) {
        for (const CopyConflict &conflict : report.conflicts) {
            overwrite.insert(conflict.source.id);
        }
    }
    return execute(report, target, overwrite, progress, stopRequested);
}

BulkCopyResult BulkCopyExecutor::execute(const ConflictReport &report, const Project &target,
                                         const QSet<QUuid> &overwriteSourceIds, const BulkCopyProgressHandler &progress,
                                         const std::atomic_bool *stopRequested) const
{
    BulkCopyJobProgressHandler jobProgress;
    if (progress) {
        jobProgress = [&progress](int, int current, int total) { progress(current, total); };
    }
    return execute({BulkCopyJob{target, report, overwriteSourceIds}}, jobProgress, stopRequested).constFirst();
}

QList<BulkCopyResult> BulkCopyExecutor::execute(const QList<BulkCopyJob> &jobs,
                                                const BulkCopyJobProgressHandler &progress,
                                                const std::atomic_bool *stopRequested) const
{
    const auto stopping = [&] { return stopRequested && stopRequested->load(); };
    struct Item {
        const ProjectComponent *component;
        std::expected<PendingComponentCopy, QString> pending;
    };
    struct Plan {
        int skippedConflicts = 0;
        int total = 0;
        std::vector<Item> items;
    };

    // Every copy is staged before any is placed, so that they are judged together.
    ComponentCopyRun run(*m_trash);
    std::vector<Plan> plans;
    for (const BulkCopyJob &job : jobs) {
        Plan &plan = plans.emplace_back();
        QList<std::pair<const ProjectComponent *, bool>> copyList; // with its overwrite
        for (const ProjectComponent &item : job.report.newItems) {
            copyList.append({&item, false});
        }
        for (const CopyConflict &conflict : job.report.conflicts) {
            if (job.overwriteSourceIds.contains(conflict.source.id)) {
                copyList.append({&conflict.source, true});
            } else {
                ++plan.skippedConflicts;
            }
        }
        plan.total = int(copyList.size()) + plan.skippedConflicts;
        for (const auto &[component, overwrite] : copyList) {
            if (stopping()) {
                break; // nothing is placed: the placing below stops before its first copy
            }
            const auto rules = m_paths.resolver(component->providerId);
            if (!rules) {
                plan.items.push_back({component, std::unexpected(errorDescription(rules.error()))});
                continue;
            }
            const ComponentOperationService service(*m_trash, *rules);
            const auto pending = service.stageCopy(run, component->path, component->category, job.target, overwrite);
            plan.items.push_back({component, pending ? std::expected<PendingComponentCopy, QString>(*pending)
                                                     : std::unexpected(errorDescription(pending.error()))});
        }
    }

    QList<BulkCopyResult> results;
    bool stopped = false;
    for (qsizetype index = 0; index < jobs.size(); ++index) {
        const Project &target = jobs[index].target;
        ProjectBulkCopyResult result{target, 0, 0, 0, 0, {}};
        if (!stopped && stopping()) {
            stopped = index > 0; // the first target still deals with its conflicts left alone
        }
        if (stopped) {
            results.append(BulkCopyResult{0, 0, 0, 0, {}, {result}, true});
            continue;
        }
        const Plan &plan = plans[size_t(index)];
        const auto tell = [&](int current) {
            if (progress) {
                progress(int(index), current, plan.total);
            }
        };
        // Conflicts left alone are dealt with at once, before any file of the target is touched.
        result.skippedCount = plan.skippedConflicts;
        int current = 0;
        while (current < plan.skippedConflicts) {
            tell(++current);
        }
        for (const Item &item : plan.items) {
            if (stopping()) {
                stopped = true;
                break;
            }
            const auto fail = [&](const QString &message) {
                ++result.failedCount;
                result.failures.append(BulkCopyFailure{*item.component, target, message});
            };
            if (!item.pending) {
                fail(item.pending.error());
            } else if (const ComponentOperationResult copied = ComponentOperationService::placeCopy(run, *item.pending);
                       copied.skipped) {
                ++result.skippedCount;
            } else if (copied.success) {
                ++result.successCount;
            } else {
                fail(copied.error ? describe(*copied.error) : QStringLiteral("Unknown error"));
            }
            tell(++current);
        }
        stopped = stopped || int(plan.items.size()) + plan.skippedConflicts < plan.total;
        result.attemptedCount = result.successCount + result.failedCount;
        results.append(BulkCopyResult{result.attemptedCount + result.skippedCount,
                                      result.successCount,
                                      result.skippedCount,
                                      result.failedCount,
                                      result.failures,
                                      {result},
                                      stopped});
    }
    return results;
}

} // namespace mivolk
