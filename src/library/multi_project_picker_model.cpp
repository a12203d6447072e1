/*
 * Keeps the multi-project picker's state. load filters the registry's projects, records the
 * expanded groups and the top-level ids, prunes the ticks, then rebuilds the searched groups; a
 * search-text change rebuilds the groups as well. rows flattens those groups for display.
 * isSelectable reads m_topLevelIds, which only load fills, so ticks are refused until load has
 * run. Each step that changes what is shown emits changed.
 */
#include "library/multi_project_picker_model.h"

#include "projects/project_paths.h"

#include <QtCore/QHash>

#include <algorithm>

namespace mivolk {

namespace {

bool encloses(const QString &root, const QString &path)
{
    // An empty root encloses nothing. The slash keeps /a/proj from enclosing /a/project2, while
    // /a/proj itself and /a/proj/x are both enclosed.
    return !root.isEmpty() && (path == root || path.startsWith(root + QLatin1Char('/')));
}

QString resolvedOrSame(const QString &path)
{
    // When resolveSymlinks gives no value, the path as written is used.
    return resolveSymlinks(path).value_or(path);
}

bool matches(const Project &project, const QString &query)
{
    // The query arrives trimmed and lower-cased from updateFilteredGroups; the match is a
    // substring of either the name or the path.
    return project.displayName.toLower().contains(query) || project.canonicalPath.toLower().contains(query);
}

} // namespace

MultiProjectPickerModel::MultiProjectPickerModel(Inputs inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs))
{
}

QList<Project> MultiProjectPickerModel::filteredProjects(const QList<Project> &projects,
                                                         const QSet<QString> &excludedSourcePaths)
{
    // With nothing to exclude, the list comes back unchanged and no links are resolved.
    if (excludedSourcePaths.isEmpty()) {
        return projects;
    }
    // A project reached through a link is still the project that holds the source: both sides are compared as
    // written and with their links resolved.
    QStringList excluded;
    for (const QString &path : excludedSourcePaths) {
        excluded.append(path);
        const QString resolved = resolvedOrSame(path);
        if (resolved != path) {
            excluded.append(resolved);
        }
    }
    QList<Project> kept;
    for (const Project &project : projects) {
        const QString resolvedRoot = resolvedOrSame(project.canonicalPath);
        // A project is dropped when its root, as written or resolved, equals or encloses any
        // excluded path in either form. If /l/p/s resolves to /r/p/s, a project registered at /r/p
        // is dropped even though only the link form was given.
        const bool held = std::any_of(excluded.begin(), excluded.end(), [&](const QString &path) {
            return encloses(project.canonicalPath, path) || encloses(resolvedRoot, path);
        });
        if (!held) {
            kept.append(project);
        }
    }
    return kept;
}

void MultiProjectPickerModel::load(const QList<Project> &registryProjects)
{
    // Both sets are rebuilt from scratch. m_topLevelIds must be filled before the ticks are
    // pruned, because isSelectable reads it.
    m_projects = filteredProjects(registryProjects, m_inputs.excludedSourcePaths);
    m_expandedGroupIds.clear();
    m_topLevelIds.clear();
    for (const Project &project : std::as_const(m_projects)) {
        if (project.expanded()) {
            m_expandedGroupIds.insert(project.id);
        }
        // A worktree whose parent was filtered out belongs to no group, so it is neither shown nor
        // selectable.
        if (!project.parentId) {
            m_topLevelIds.insert(project.id);
        }
    }
    // A tick on a project that is no longer offered would act on something the user cannot see.
    QSet<QUuid> kept;
    for (const Project &project : std::as_const(m_projects)) {
        // Ticks on projects that were filtered out or are no longer valid are dropped here.
        if (m_selectedIds.contains(project.id) && isSelectable(project)) {
            kept.insert(project.id);
        }
    }
    m_selectedIds = kept;
    // The search text is kept, so the groups are rebuilt with the current query; this also emits
    // changed.
    updateFilteredGroups();
}

void MultiProjectPickerModel::setSearchText(const QString &text)
{
    // The same text again is a no-op and emits no signal.
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    updateFilteredGroups();
}

void MultiProjectPickerModel::toggleExpanded(const QUuid &parentId)
{
    // remove returns false when the id is absent, so the id is inserted instead. changed is
    // emitted even for an unknown id.
    if (!m_expandedGroupIds.remove(parentId)) {
        m_expandedGroupIds.insert(parentId);
    }
    Q_EMIT changed();
}

bool MultiProjectPickerModel::isSelectable(const Project &project) const
{
    // A worktree is selectable only while its parent is a top-level project in m_projects.
    return project.status == ProjectStatus::valid && (!project.parentId || m_topLevelIds.contains(*project.parentId));
}

void MultiProjectPickerModel::toggleSelected(const QUuid &id)
{
    const auto found =
        std::find_if(m_projects.begin(), m_projects.end(), [&](const Project &project) { return project.id == id; });
    // Unknown or unselectable ids are ignored without a signal.
    if (found == m_projects.end() || !isSelectable(*found)) {
        return;
    }
    if (!m_selectedIds.remove(id)) {
        m_selectedIds.insert(id);
    }
    Q_EMIT changed();
}

void MultiProjectPickerModel::selectAll()
{
    QSet<QUuid> all;
    for (const Project &project : std::as_const(m_projects)) {
        if (isSelectable(project)) {
            all.insert(project.id);
        }
    }
    // The search filter plays no part here. changed is emitted only when the set actually differs.
    if (all != m_selectedIds) {
        m_selectedIds = all;
        Q_EMIT changed();
    }
}

QList<Project> MultiProjectPickerModel::selectedProjects() const
{
    QList<Project> selected;
    // Iterating m_projects rather than the set gives registry order.
    for (const Project &project : m_projects) {
        if (m_selectedIds.contains(project.id)) {
            selected.append(project);
        }
    }
    return selected;
}

QString MultiProjectPickerModel::actionLabel() const
{
    const qsizetype count = m_selectedIds.size();
    // Zero and one ticks both give the bare verb. With three ticks, Move becomes "Move to 3
    // Projects".
    return count <= 1
               ? m_inputs.actionVerb
               : m_inputs.actionVerb + QStringLiteral(" to ") + QString::number(count) + QStringLiteral(" Projects");
}

QList<MultiProjectPickerModel::Row> MultiProjectPickerModel::rows() const
{
    QList<Row> rows;
    const bool searching = !m_searchText.isEmpty();
    for (const ProjectGroup &group : m_filteredGroups) {
        const bool expanded = m_expandedGroupIds.contains(group.parent.id);
        rows.append(
            {group.parent, false, !group.worktrees.isEmpty(), expanded, m_selectedIds.contains(group.parent.id)});
        // While searching, a group's worktrees show whatever its expanded state, so a matching
        // worktree stays visible; isExpanded still reports the stored state.
        if (expanded || searching) {
            for (const Project &worktree : group.worktrees) {
                rows.append({worktree, true, false, false, m_selectedIds.contains(worktree.id)});
            }
        }
    }
    return rows;
}

void MultiProjectPickerModel::updateFilteredGroups()
{
    const QString query = m_searchText.trimmed().toLower();
    // Worktrees are bucketed by parent id in registry order; a bucket whose parent is not
    // top-level here is never read.
    QHash<QUuid, QList<Project>> worktrees;
    for (const Project &project : std::as_const(m_projects)) {
        if (project.parentId) {
            worktrees[*project.parentId].append(project);
        }
    }
    m_filteredGroups.clear();
    for (const Project &project : std::as_const(m_projects)) {
        if (project.parentId) {
            continue;
        }
        const QList<Project> children = worktrees.value(project.id);
        // A matching parent keeps all its worktrees; otherwise only the matching ones are kept,
        // and the group is dropped when none match. With query api, parent web with worktrees
        // api-fix and ui yields web with only api-fix.
        if (query.isEmpty() || matches(project, query)) {
            m_filteredGroups.append({project, children});
            continue;
        }
        QList<Project> found;
        for (const Project &child : children) {
            if (matches(child, query)) {
                found.append(child);
            }
        }
        if (!found.isEmpty()) {
            m_filteredGroups.append({project, found});
        }
    }
    Q_EMIT changed();
}

} // namespace mivolk
