#include "bulkcopy/bulk_copy_conflict_detector.h"

#include <QtCore/QHash>

#include <optional>

namespace mivolk {

namespace {

// The rules of each provider met in one call, looked up once.
class RulesCache {
public:
    explicit RulesCache(const ProviderTargetPaths &paths) : m_paths(paths) {}

    const ProviderTargetPathDeriving *rules(const QString &providerId)
    {
        auto found = m_rules.constFind(providerId);
        if (found == m_rules.constEnd()) {
            const auto resolved = m_paths.resolver(providerId);
            found = m_rules.insert(providerId, resolved ? *resolved : ProviderTargetPathDeriver());
        }
        return found->get();
    }

private:
    const ProviderTargetPaths &m_paths;
    QHash<QString, ProviderTargetPathDeriver> m_rules;
};

// Where the copy of item into the project rooted at projectRoot would be written.
std::optional<QString> destinationIn(const ProviderTargetPathDeriving &rules, const ProjectComponent &item,
                                     const QString &projectRoot)
{
    const auto destination =
        rules.destinationURL(item.category, rules.extractSourceName(item.path, item.category), projectRoot);
    if (!destination) {
        return std::nullopt;
    }
    return destination->path;
}

} // namespace

ConflictReport BulkCopyConflictDetector::detectConflicts(const BulkCopyPlan &plan,
                                                         const QList<ProjectComponent> &targetComponents) const
{
    RulesCache cache(m_paths);
    // Each target component by the place it occupies: its folder when the scan gave its entry file. Paths from the
    // scan and from the rules are built the same way from the same root, so their texts compare as they are.
    QHash<QString, const ProjectComponent *> byLocation;
    byLocation.reserve(targetComponents.size());
    for (const ProjectComponent &component : targetComponents) {
        const ProviderTargetPathDeriving *rules = cache.rules(component.providerId);
        const QString location = rules ? rules->effectiveSourceURL(component.path, component.category) : component.path;
        byLocation.insert(location, &component); // a later component at the same place is the one reported
    }

    ConflictReport report;
    const QString &root = plan.targetProject.canonicalPath;
    for (const ProjectComponent &item : plan.itemsToCopy) {
        const ProviderTargetPathDeriving *rules = cache.rules(item.providerId);
        const std::optional<QString> destination = rules ? destinationIn(*rules, item, root) : std::nullopt;
        const ProjectComponent *existing = destination ? byLocation.value(*destination) : nullptr;
        if (existing) {
            report.conflicts.append(CopyConflict{item, *existing});
        } else {
            report.newItems.append(item);
        }
    }
    return report;
}

} // namespace mivolk
