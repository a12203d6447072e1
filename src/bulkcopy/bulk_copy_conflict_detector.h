#pragma once

#include "bulkcopy/bulk_copy_models.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QStringList>

namespace mivolk {

// Splits a plan's items into new items and conflicts with what the target already holds. A conflict is decided
// where the copy would land: the target component whose place on disk is the path the copy would write (the
// provider's rules applied to the source's file or folder name). Front-matter names play no part, so two folders
// that share a name, a component renamed in its front matter and names that differ only in letter case are all told
// apart as the file system tells them. Reads no files; safe on any thread.
class BulkCopyConflictDetector {
public:
    // Planned items with where each would land below a project root, worked out once for any number of targets.
    struct PreparedItems {
        QList<ProjectComponent> items;
        QStringList destinations; // relative to the root; empty for an item whose provider has no rules
    };

    explicit BulkCopyConflictDetector(ProviderTargetPaths paths = ProviderTargetPaths()) : m_paths(std::move(paths)) {}

    // targetComponents: the target scanned with every project-install provider, from its canonical path (the root
    // the destinations are worked out under). Plan items are not compared with each other.
    ConflictReport detectConflicts(const BulkCopyPlan &plan, const QList<ProjectComponent> &targetComponents) const;

    // The same in two steps, for one plan checked against many targets.
    PreparedItems prepare(const QList<ProjectComponent> &itemsToCopy) const;
    ConflictReport detectConflicts(const PreparedItems &items, const QString &targetRoot,
                                   const QList<ProjectComponent> &targetComponents) const;

private:
    ProviderTargetPaths m_paths;
};

} // namespace mivolk
