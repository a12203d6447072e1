/*
 * Drives the copy picker. loadProjects reads fresh statuses from the registry, keeps the valid
 * projects and sorts them. rowAppeared starts a scan on the pool for one listed project, and the
 * answer comes back to applyScan through a queued call on the application object. One generation
 * counter shared by all scans, together with m_pending, ties each answer to the latest scan of its
 * project, so stale or orphaned answers are dropped. Ticks survive reloads, but confirmedIds hands
 * on only those still listed.
 */
#include "library/project_copy_picker_model.h"

#include "projects/library_text.h"
#include "projects/project_registry_store.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <numeric>

namespace mivolk {

ProjectCopyPickerModel::ProjectCopyPickerModel(GlobalLibraryItem item, const ProjectRegistryStore &registry,
                                               MultiProviderProjectScanner scanner, QThreadPool *pool, QObject *parent)
    : QObject(parent), m_item(std::move(item)), m_registry(registry), m_scanner(std::move(scanner)),
      m_pool(pool != nullptr ? pool : QThreadPool::globalInstance())
{
}

ProjectCopyPickerModel::~ProjectCopyPickerModel() = default;

QString ProjectCopyPickerModel::title() const
{
    return QStringLiteral("Copy \"") + m_item.displayName + QLatin1Char('"');
}

void ProjectCopyPickerModel::loadProjects()
{
    QList<Project> valid;
    for (const Project &project : m_registry.validateAllProjectStatuses()) {
        if (project.status == ProjectStatus::valid) {
            valid.append(project);
        }
    }
    QStringList keys;
    for (const Project &project : std::as_const(valid)) {
        keys.append(project.displayName.toLower());
    }
    // Sorting an index array lets the keys be computed once. The stable sort keeps registry order
    // for equal keys, for example App and app.
    QList<qsizetype> order(valid.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return compareCodePoints(keys.at(a), keys.at(b)) < 0; });
    m_projects.clear();
    QSet<QUuid> listed;
    for (const qsizetype index : order) {
        m_projects.append(valid.at(index));
        listed.insert(valid.at(index).id);
    }
    // A project gone from the list takes its status and its running scan with it.
    m_statuses.removeIf([&](const auto &entry) { return !listed.contains(entry.key()); });
    m_pending.removeIf([&](const auto &entry) { return !listed.contains(entry.key()); });
    Q_EMIT projectsChanged();
    // selectionChanged is emitted too, since confirmedIds and canCopy change when a ticked project
    // leaves the list.
    Q_EMIT selectionChanged();
}

void ProjectCopyPickerModel::toggleSelect(const QUuid &projectId)
{
    // Any id can be ticked, even one not listed; confirmedIds filters those out.
    if (!m_selectedIds.remove(projectId)) {
        m_selectedIds.insert(projectId);
    }
    Q_EMIT selectionChanged();
}

void ProjectCopyPickerModel::setOverwrite(bool overwrite)
{
    if (overwrite != m_overwrite) {
        m_overwrite = overwrite;
        Q_EMIT selectionChanged();
    }
}

QSet<QUuid> ProjectCopyPickerModel::confirmedIds() const
{
    QSet<QUuid> ids;
    for (const Project &project : m_projects) {
        if (m_selectedIds.contains(project.id)) {
            ids.insert(project.id);
        }
    }
    return ids;
}

InstallStatus ProjectCopyPickerModel::installStatus(const QUuid &projectId) const
{
    // A project with no answer yet reads notChecked.
    return m_statuses.value(projectId, InstallStatus::notChecked);
}

bool ProjectCopyPickerModel::holdsItem(const QList<ProjectComponent> &components, const GlobalLibraryItem &item)
{
    return std::any_of(components.begin(), components.end(), [&](const ProjectComponent &component) {
        return component.providerId == item.providerId && component.category == item.category &&
               component.name == item.displayName;
    });
}

void ProjectCopyPickerModel::rowAppeared(const QUuid &projectId)
{
    const auto project = std::find_if(m_projects.cbegin(), m_projects.cend(),
                                      [&](const Project &candidate) { return candidate.id == projectId; });
    // An id that is not listed starts no scan.
    if (project == m_projects.cend()) {
        return;
    }
    // Each scan gets a new number, and m_pending keeps only the latest per project. If a row
    // appears twice and gets 4, then 5, the answer for 4 is ignored and the answer for 5 is
    // applied.
    const quint64 generation = ++m_generation;
    m_pending.insert(projectId, generation);
    QPointer<ProjectCopyPickerModel> self(this);
    (void)QtConcurrent::run(
        m_pool, [self, projectId, generation, scanner = m_scanner, item = m_item, path = project->canonicalPath] {
            const bool installed = holdsItem(scanner.scanProject(path), item);
            // The answer goes to the GUI thread, where the picker may be gone by then.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, projectId, generation, installed] {
                    if (self) {
                        self->applyScan(projectId, generation, installed);
                    }
                },
                Qt::QueuedConnection);
        });
}

void ProjectCopyPickerModel::applyScan(const QUuid &projectId, quint64 generation, bool installed)
{
    const auto pending = m_pending.constFind(projectId);
    if (pending == m_pending.constEnd() || *pending != generation) {
        return; // the row was scanned again since, or its project left the list
    }
    // The pending entry is erased before the status is stored, so pendingScans drops by one.
    m_pending.erase(pending);
    m_statuses.insert(projectId, installed ? InstallStatus::installed : InstallStatus::missing);
    Q_EMIT installStatusChanged(projectId);
}

void ProjectCopyPickerModel::targetPathChanged(const QList<QUuid> &rowsOnScreen)
{
    loadProjects();
    // Each on-screen row is scanned again; ids no longer listed are skipped by rowAppeared.
    for (const QUuid &id : rowsOnScreen) {
        rowAppeared(id);
    }
}

} // namespace mivolk
