/*
 * Keeps, for each registered project, the set of match keys of the components last scanned in it,
 * so installed status can be asked by provider, category and name without scanning again. The two
 * index calls replace a project's entry under the same mutex that componentExists takes.
 */
#include "projects/project_install_status_index.h"

#include "projects/library_text.h"

namespace mivolk {

QString ProjectInstallStatusIndex::matchKey(const QString &providerId, ToolCategory category, const QString &name)
{
    return normalizeLibraryName(providerId) + QLatin1Char('|') + toString(category) + QLatin1Char('|') +
           normalizeLibraryName(name);
}

void ProjectInstallStatusIndex::indexComponents(const QUuid &projectId, const QList<ProjectComponent> &components)
{
    // The keys are built before locking so the lock covers only the swap; components that fold to
    // the same key collapse into one.
    QSet<QString> keys;
    keys.reserve(components.size());
    for (const ProjectComponent &component : components) {
        keys.insert(matchKey(component.providerId, component.category, component.name));
    }
    std::lock_guard lock(m_lock);
    m_projectIndices.insert(projectId, std::move(keys));
    // Indexing again clears a missing mark set earlier.
    m_missingProjectIds.remove(projectId);
}

void ProjectInstallStatusIndex::indexMissingProject(const QUuid &id)
{
    std::lock_guard lock(m_lock);
    m_missingProjectIds.insert(id);
    // Dropping the keys is what makes every componentExists call for this project answer false.
    m_projectIndices.remove(id);
}

bool ProjectInstallStatusIndex::componentExists(const QString &providerId, ToolCategory category, const QString &name,
                                                const QUuid &projectId) const
{
    const QString key = matchKey(providerId, category, name);
    std::lock_guard lock(m_lock);
    const auto it = m_projectIndices.constFind(projectId);
    // A project that was never indexed answers false too.
    return it != m_projectIndices.constEnd() && it->contains(key);
}

} // namespace mivolk
