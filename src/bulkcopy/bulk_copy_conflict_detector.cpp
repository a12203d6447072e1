#include "bulkcopy/bulk_copy_conflict_detector.h"

#include "projects/project_paths.h"

#include <QtCore/QHash>

namespace mivolk {

ConflictReport BulkCopyConflictDetector::detectConflicts(const BulkCopyPlan &plan,
                                                         const QList<ProjectComponent> &targetComponents) const
{
    return detectConflicts(prepare(plan.itemsToCopy), plan.targetProject.canonicalPath, targetComponents);
}

BulkCopyConflictDetector::PreparedItems
BulkCopyConflictDetector::prepare(const QList<ProjectComponent> &itemsToCopy) const
{
    ProviderRulesCache cache(m_paths);
    PreparedItems prepared{itemsToCopy, {}};
    prepared.destinations.reserve(itemsToCopy.size());
    for (const ProjectComponent &item : itemsToCopy) {
        QString destination;
        if (const ProviderTargetPathDeriving *rules = cache.rules(item.providerId)) {
            // The rules build every path by joining onto the root, so under an empty root they give the part below it.
            const auto found =
                rules->destinationURL(item.category, rules->extractSourceName(item.path, item.category), QString());
            if (found) {
                destination = found->path;
            }
        }
        prepared.destinations.append(destination);
    }
    return prepared;
}

ConflictReport BulkCopyConflictDetector::detectConflicts(const PreparedItems &items, const QString &targetRoot,
                                                         const QList<ProjectComponent> &targetComponents) const
{
    ProviderRulesCache cache(m_paths);
    // Each target component by the place it occupies: its folder when the scan gave its entry file. The scan and the
    // rules build paths the same way from the same root, so their texts compare as they are.
    QHash<QString, const ProjectComponent *> byLocation;
    byLocation.reserve(targetComponents.size());
    for (const ProjectComponent &component : targetComponents) {
        const ProviderTargetPathDeriving *rules = cache.rules(component.providerId);
        const QString location = rules ? rules->effectiveSourceURL(component.path, component.category) : component.path;
        byLocation.insert(location, &component); // a later component at the same place is the one reported
    }

    ConflictReport report;
    const QString root = withoutTrailingSlashes(targetRoot);
    for (qsizetype i = 0; i < items.items.size(); ++i) {
        const QString &relative = items.destinations[i];
        const ProjectComponent *existing = relative.isEmpty() ? nullptr : byLocation.value(joinPath(root, relative));
        if (existing) {
            report.conflicts.append(CopyConflict{items.items[i], *existing});
        } else {
            report.newItems.append(items.items[i]);
        }
    }
    return report;
}

} // namespace mivolk
