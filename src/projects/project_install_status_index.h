#pragma once

#include "config/tool_model.h"
#include "projects/project_component_scanner.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <mutex>

namespace mivolk {

// Whether a registered project already holds a component of a provider, category and name, answered from any
// thread. Provider identifiers and names match with case and diacritics folded.
class ProjectInstallStatusIndex {
public:
    ProjectInstallStatusIndex() = default;
    ProjectInstallStatusIndex(const ProjectInstallStatusIndex &) = delete;
    ProjectInstallStatusIndex &operator=(const ProjectInstallStatusIndex &) = delete;

    // "<folded provider>|<category raw value>|<folded name>"
    static QString matchKey(const QString &providerId, ToolCategory category, const QString &name);

    // Replaces the project's recorded components (an empty list records an empty project).
    void indexComponents(const QUuid &projectId, const QList<ProjectComponent> &components);
    // The project answers false to every question until it is indexed again.
    void indexMissingProject(const QUuid &id);
    bool componentExists(const QString &providerId, ToolCategory category, const QString &name,
                         const QUuid &projectId) const;

private:
    mutable std::mutex m_lock;
    QHash<QUuid, QSet<QString>> m_projectIndices;
    QSet<QUuid> m_missingProjectIds;
};

} // namespace mivolk
