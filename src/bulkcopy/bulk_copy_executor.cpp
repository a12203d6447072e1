#include "bulkcopy/bulk_copy_executor.h"

#include "projects/component_operation_service.h"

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
    struct Item {
        const ProjectComponent *component;
        bool overwrite;
    };
    QList<Item> copyList;
    copyList.reserve(report.newItems.size() + report.conflicts.size());
    for (const ProjectComponent &item : report.newItems) {
        copyList.append({&item, false});
    }
    int skippedConflicts = 0;
    for (const CopyConflict &conflict : report.conflicts) {
        if (overwriteSourceIds.contains(conflict.source.id)) {
            copyList.append({&conflict.source, true});
        } else {
            ++skippedConflicts;
        }
    }
    const int total = int(copyList.size()) + skippedConflicts;

    ProjectBulkCopyResult result{target, 0, 0, skippedConflicts, 0, {}};
    const auto tell = [&](int current) {
        if (progress) {
            progress(current, total);
        }
    };
    // Conflicts left alone are dealt with at once, before any file is touched.
    for (int i = 1; i <= skippedConflicts; ++i) {
        tell(i);
    }

    bool stopped = false;
    int current = skippedConflicts;
    for (const Item &item : copyList) {
        if (stopRequested && stopRequested->load()) {
            stopped = true;
            break;
        }
        const ProjectComponent &component = *item.component;
        const auto fail = [&](const QString &message) {
            ++result.failedCount;
            result.failures.append(BulkCopyFailure{component, target, message});
        };
        if (const auto rules = m_paths.resolver(component.providerId); !rules) {
            fail(errorDescription(rules.error()));
        } else {
            const ComponentOperationService service(*m_trash, *rules);
            const auto copied = service.copyComponent(component.path, component.category, target, item.overwrite);
            if (!copied) {
                fail(errorDescription(copied.error()));
            } else if (copied->skipped) {
                ++result.skippedCount;
            } else if (copied->success) {
                ++result.successCount;
            } else {
                fail(copied->error ? describe(*copied->error) : QStringLiteral("Unknown error"));
            }
        }
        tell(++current);
    }

    result.attemptedCount = result.successCount + result.failedCount;
    return BulkCopyResult{result.attemptedCount + result.skippedCount,
                          result.successCount,
                          result.skippedCount,
                          result.failedCount,
                          result.failures,
                          {result},
                          stopped};
}

} // namespace mivolk
