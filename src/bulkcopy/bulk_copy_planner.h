#pragma once

#include "bulkcopy/bulk_copy_models.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QSet>

namespace mivolk {

// Chooses which source components one target receives: those of the selected categories and providers whose
// provider's project rules can place their category. Depends only on provider and category, never on the target,
// which is only recorded in the plan. Pure; safe on any thread.
class BulkCopyPlanner {
public:
    explicit BulkCopyPlanner(ProviderTargetPaths paths = ProviderTargetPaths()) : m_paths(std::move(paths)) {}

    // Provider membership is exact (case-sensitive); an empty set selects nothing.
    BulkCopyPlan createPlan(const QList<ProjectComponent> &source, const Project &target,
                            const QSet<ToolCategory> &selectedCategories,
                            const QSet<QString> &selectedProviderIDs) const;

private:
    ProviderTargetPaths m_paths;
};

} // namespace mivolk
