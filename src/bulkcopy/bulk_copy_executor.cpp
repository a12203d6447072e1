#include "bulkcopy/bulk_copy_executor.h"

#include "projects/component_operation_service.h"

#include <expected>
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
    // A step: a job's start, where its conflicts left alone are dealt with (component null), or one of its items.
    struct Step {
        int job = 0;
        const ProjectComponent *component = nullptr;
        std::expected<PendingComponentCopy, QString> pending = std::unexpected(QString());
    };
    struct Plan {
        int skippedConflicts = 0;
        int total = 0;
        int current = 0;
        int reached = 0; // its steps taken, its start included
        int steps = 0;
        ProjectBulkCopyResult result;
    };

    // Every copy is added before any is made, so that they are judged together; then they are made and placed one
    // at a time.
    ComponentCopyRun run(*m_trash);
    std::vector<Plan> plans;
    std::vector<Step> steps;
    std::vector<int> copies; // by step: the run's number of its copy, or -1
    std::vector<int> after;  // by step: the step that comes first, its job's start
    for (qsizetype index = 0; index < jobs.size(); ++index) {
        const BulkCopyJob &job = jobs[index];
        Plan &plan = plans.emplace_back();
        plan.result = ProjectBulkCopyResult{job.target, 0, 0, 0, 0, {}};
        const int start = int(steps.size());
        steps.push_back({int(index)});
        copies.push_back(-1);
        after.push_back(-1);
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
        plan.steps = int(copyList.size()) + 1;
        for (const auto &[component, overwrite] : copyList) {
            Step &step = steps.emplace_back(Step{int(index), component});
            after.push_back(start);
            const auto rules = m_paths.resolver(component->providerId);
            if (!rules) {
                step.pending = std::unexpected(errorDescription(rules.error()));
                copies.push_back(-1);
                continue;
            }
            const ComponentOperationService service(*m_trash, *rules);
            const auto pending = service.addCopy(run, component->path, component->category, job.target, overwrite);
            if (pending) {
                step.pending = *pending;
            } else {
                step.pending = std::unexpected(errorDescription(pending.error()));
            }
            copies.push_back(pending && !pending->decided ? pending->copy : -1);
        }
    }

    // What others lead into is placed first; otherwise the targets in order, each one's items in order.
    bool stopped = false;
    for (const int position : run.order(copies, after)) {
        const Step &step = steps[size_t(position)];
        Plan &plan = plans[size_t(step.job)];
        ProjectBulkCopyResult &result = plan.result;
        // The first target still deals with its conflicts left alone, and a copy placed with its group is told;
        // otherwise a stop ends the run here, after the copy (or group) that was under way.
        const int copy = copies[size_t(position)];
        if (stopping() && (step.component || step.job > 0) && !(copy >= 0 && run.dealtWith(copy))) {
            stopped = true;
            break;
        }
        ++plan.reached;
        const auto tell = [&] {
            ++plan.current;
            if (progress) {
                progress(step.job, plan.current, plan.total);
            }
        };
        if (!step.component) {
            // Conflicts left alone are dealt with at once, before any file of the target is touched.
            result.skippedCount = plan.skippedConflicts;
            while (plan.current < plan.skippedConflicts) {
                tell();
            }
            continue;
        }
        const auto fail = [&](const QString &message) {
            ++result.failedCount;
            result.failures.append(BulkCopyFailure{*step.component, result.project, message});
        };
        if (!step.pending) {
            fail(step.pending.error());
        } else if (const ComponentOperationResult copied = ComponentOperationService::placeCopy(run, *step.pending);
                   copied.skipped) {
            ++result.skippedCount;
        } else if (copied.success) {
            ++result.successCount;
        } else {
            fail(copied.error ? describe(*copied.error) : QStringLiteral("Unknown error"));
        }
        tell();
    }

    QList<BulkCopyResult> results;
    for (Plan &plan : plans) {
        ProjectBulkCopyResult &result = plan.result;
        result.attemptedCount = result.successCount + result.failedCount;
        results.append(BulkCopyResult{result.attemptedCount + result.skippedCount,
                                      result.successCount,
                                      result.skippedCount,
                                      result.failedCount,
                                      result.failures,
                                      {result},
                                      stopped && plan.reached < plan.steps});
    }
    return results;
}

} // namespace mivolk
