#pragma once

#include "projects/library_management_model.h"
#include "projects/project.h"
#include "projects/project_component_scanner.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QUuid>

class QThreadPool;

namespace mivolk {

class ProjectRegistryStore;

// The rules of the project copy picker: the valid registered projects by name, the ticked ones, the overwrite
// choice, and whether each project already holds the component, found by scanning its folder on the pool when its
// row comes into view. Lives on the GUI thread; the scans' answers come back to it.
class ProjectCopyPickerModel : public QObject {
    Q_OBJECT
public:
    static inline const QString subtitle = QStringLiteral("Select target Projects");
    static inline const QString targetPathHint =
        QStringLiteral("Select the directory for loading Antigravity projects.");

    ProjectCopyPickerModel(GlobalLibraryItem item, const ProjectRegistryStore &registry,
                           MultiProviderProjectScanner scanner, QThreadPool *pool = nullptr, QObject *parent = nullptr);
    ~ProjectCopyPickerModel() override;

    const GlobalLibraryItem &item() const { return m_item; }
    // "Copy "<name>"".
    QString title() const;
    // Only an Antigravity component offers the target-path choice.
    bool showsTargetPath() const { return m_item.providerId == QLatin1String("antigravity"); }

    // The valid projects, stably sorted by lower-cased name in code-point order (registry order among equals). Keeps
    // the ticks and the statuses of the projects still listed.
    void loadProjects();
    const QList<Project> &availableProjects() const { return m_projects; }

    void toggleSelect(const QUuid &projectId);
    const QSet<QUuid> &selectedIds() const { return m_selectedIds; }
    bool overwrite() const { return m_overwrite; }
    void setOverwrite(bool overwrite);
    // Whether "Copy" is enabled: something still listed is ticked.
    bool canCopy() const { return !confirmedIds().isEmpty(); }
    // What "Copy" hands on: the ticked projects that are still listed (a vanished one is never a target).
    QSet<QUuid> confirmedIds() const;

    InstallStatus installStatus(const QUuid &projectId) const;
    // A row came into view: its project is scanned (again) on the pool; an answer for a row since rescanned or gone
    // from the list is dropped.
    void rowAppeared(const QUuid &projectId);
    // The target folder changed: the list is read again and the rows on screen are scanned again.
    void targetPathChanged(const QList<QUuid> &rowsOnScreen);
    // Scans started and not answered yet.
    int pendingScans() const { return int(m_pending.size()); }

    // Whether a project's components hold the item: same provider, same category, the very same name.
    static bool holdsItem(const QList<ProjectComponent> &components, const GlobalLibraryItem &item);

Q_SIGNALS:
    void projectsChanged();
    void selectionChanged();
    void installStatusChanged(const QUuid &projectId);

private:
    void applyScan(const QUuid &projectId, quint64 generation, bool installed);

    GlobalLibraryItem m_item;
    const ProjectRegistryStore &m_registry;
    MultiProviderProjectScanner m_scanner;
    QThreadPool *m_pool;
    QList<Project> m_projects;
    QSet<QUuid> m_selectedIds;
    bool m_overwrite = false;
    QHash<QUuid, InstallStatus> m_statuses;
    QHash<QUuid, quint64> m_pending; // the generation of each project's running scan
    quint64 m_generation = 0;
};

} // namespace mivolk
