#pragma once

#include "config/tool_model.h"
#include "projects/library_management_model.h"
#include "projects/project_component_scanner.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QHash>
#include <QtCore/QList>

#include <mutex>
#include <optional>
#include <utility>

namespace mivolk {

// The combined library: components of the global folders and of projects grouped by match key. Built once in the
// constructor (file checks and folding run on the caller's thread), read-only afterwards; readers on any thread.
class LibraryManagementIndex {
public:
    // Each project component comes with the display name of its project.
    LibraryManagementIndex(const QList<ToolItem> &globalTools,
                           const QList<std::pair<ProjectComponent, QString>> &projectComponents,
                           const ProviderTargetPaths &paths = ProviderTargetPaths());

    LibraryManagementIndex(const LibraryManagementIndex &) = delete;
    LibraryManagementIndex &operator=(const LibraryManagementIndex &) = delete;

    // By provider, then category raw value ("agent", "command", "rule", "skill", "workflow"), then normalised
    // name; texts ordered by code point.
    QList<LibraryManagementItem> allItems() const;
    std::optional<LibraryManagementItem> item(const LibraryManagementMatchKey &key) const;

private:
    void rebuildIndex(const QList<ToolItem> &globalTools,
                      const QList<std::pair<ProjectComponent, QString>> &projectComponents,
                      const ProviderTargetPaths &paths);

    mutable std::mutex m_lock;
    QList<LibraryManagementItem> m_items;
    QHash<LibraryManagementMatchKey, qsizetype> m_positions;
};

} // namespace mivolk
