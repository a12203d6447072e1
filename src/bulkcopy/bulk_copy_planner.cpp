/*
 * Builds one target's plan by filtering the source to the selected categories and providers. Each
 * remaining component goes to itemsToCopy or to skippedForUnsupportedCategory, depending on
 * whether its provider's rules support its category. That answer is looked up once per provider
 * and category pair and kept for the rest of the call.
 */
#include "bulkcopy/bulk_copy_planner.h"

#include <QtCore/QHash>

namespace mivolk {

BulkCopyPlan BulkCopyPlanner::createPlan(const QList<ProjectComponent> &source, const Project &target,
                                         const QSet<ToolCategory> &selectedCategories,
                                         const QSet<QString> &selectedProviderIDs) const
{
    BulkCopyPlan plan{target, {}, {}};
    // The answer per provider and category, asked once per call: a source holds few of each.
    QHash<QString, bool> supported;
    for (const ProjectComponent &component : source) {
        // A component failing either test is dropped and appears in neither list.
        if (!selectedCategories.contains(component.category) || !selectedProviderIDs.contains(component.providerId)) {
            continue;
        }
        const QString key = component.providerId + QLatin1Char('|') + toString(component.category);
        auto known = supported.constFind(key);
        if (known == supported.constEnd()) {
            const auto rules = m_paths.resolver(component.providerId);
            // A provider without a resolver counts as unsupported, so its components land in the
            // skipped list.
            known = supported.insert(key, rules && (*rules)->supportsCategory(component.category));
        }
        (*known ? plan.itemsToCopy : plan.skippedForUnsupportedCategory).append(component);
    }
    return plan;
}

} // namespace mivolk
