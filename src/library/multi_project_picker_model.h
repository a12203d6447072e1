#pragma once

#include "projects/project.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

namespace mivolk {

// One top-level project with its worktrees (after a search, possibly only the matching ones).
struct ProjectGroup {
    Project parent;
    QList<Project> worktrees;
    QUuid id() const { return parent.id; }
    bool operator==(const ProjectGroup &) const = default;
};

// The rules of the multi-project picker: the registry's projects without those holding the operation's source, as a
// searchable two-level tree, the ticked ones and the confirm button's title. It reads nothing itself: the view hands
// it the registry's projects each time it is shown. Lives on the GUI thread.
class MultiProjectPickerModel : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        QString title;
        QString subtitle;
        QString actionVerb;                // "Move" or "Copy"
        QSet<QString> excludedSourcePaths; // every project holding one of these is left out
    };

    // One line of the tree as shown.
    struct Row {
        Project project;
        bool isChild = false;
        bool hasChildren = false;
        bool isExpanded = false;
        bool isSelected = false;
        bool operator==(const Row &) const = default;
    };

    explicit MultiProjectPickerModel(Inputs inputs, QObject *parent = nullptr);

    const Inputs &inputs() const { return m_inputs; }

    // The projects without those at a source's path or enclosing one, links resolved on both sides; the rest keep
    // their order, missing ones included.
    static QList<Project> filteredProjects(const QList<Project> &projects, const QSet<QString> &excludedSourcePaths);

    // The registry's projects, statuses fresh: excluded ones dropped, groups stored as expanded opened. Keeps the
    // ticks and the search text.
    void load(const QList<Project> &registryProjects);
    void setSearchText(const QString &text);
    void toggleExpanded(const QUuid &parentId);
    // Ticks or unticks a valid project the tree can show; anything else is left alone.
    void toggleSelected(const QUuid &id);
    // Ticks every valid project the tree can show (whatever the search shows), replacing the ticks.
    void selectAll();

    const QList<Project> &projects() const { return m_projects; }
    const QString &searchText() const { return m_searchText; }
    const QSet<QUuid> &selectedIds() const { return m_selectedIds; }
    const QSet<QUuid> &expandedGroupIds() const { return m_expandedGroupIds; }
    const QList<ProjectGroup> &filteredGroups() const { return m_filteredGroups; }
    // The ticked projects, in registry order.
    QList<Project> selectedProjects() const;
    // "Copy" with at most one ticked, "Copy to 3 Projects" with three.
    QString actionLabel() const;
    bool canConfirm() const { return !m_selectedIds.isEmpty(); }
    // The tree's lines in order: each group's parent, then its worktrees while they show.
    QList<Row> rows() const;

Q_SIGNALS:
    void changed();

private:
    void updateFilteredGroups();
    // A valid project that belongs to a group of the unsearched tree.
    bool isSelectable(const Project &project) const;

    Inputs m_inputs;
    QList<Project> m_projects;
    QSet<QUuid> m_selectedIds;
    QString m_searchText;
    QSet<QUuid> m_expandedGroupIds;
    QList<ProjectGroup> m_filteredGroups;
    QSet<QUuid> m_topLevelIds;
};

} // namespace mivolk
