#pragma once

#include <QtCore/QHash>
#include <QtCore/QUuid>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QWidget>

class QLineEdit;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QToolButton;

namespace mivolk {

class NoProjectsView;
class ProjectListRow;
class ProjectsTabModel;
class ToneLabel;

// The list of the sidebar: section headers, project rows and worktree groups. Rows are widgets made only as they
// come into view, so a registry of thousands of entries costs what the screen shows.
class ProjectTreeView : public QTreeView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 46;

    explicit ProjectTreeView(ProjectsTabModel &model, QWidget *parent = nullptr);

    // Lists the model's sections again, with the selection and every group's open state.
    void rebuild();
    // The row widget of a project, when it is on screen.
    ProjectListRow *rowWidget(const QUuid &id) const;
    QModelIndex indexOf(const QUuid &id) const;
    // The section headers and project names as listed, children indented by two spaces (for tests).
    QStringList listedLines() const;
    void syncSelection();
    void syncExpansion(const QUuid &id);
    void refreshRows();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Only the disclosure arrow: the selection is the row's own rounded highlight.
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
    void scheduleRowWidgets();
    void makeVisibleRowWidgets();
    QStandardItem *projectItem(const QUuid &id) const;

    ProjectsTabModel &m_model;
    QStandardItemModel *m_items;
    QHash<QUuid, QStandardItem *> m_byId;
    bool m_syncing = false;
    bool m_rowWidgetsScheduled = false;
};

// The left pane of the Projects tab: "Projects" with its add button, the project list with its filter (or the
// invitation while nothing is registered), and the last registry error in red.
class ProjectSidebarView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectSidebarView(ProjectsTabModel &model, QWidget *parent = nullptr);

    QToolButton *addButton() const { return m_add; }
    QLineEdit *filterField() const { return m_filter; }
    ProjectTreeView *tree() const { return m_tree; }
    NoProjectsView *noProjectsView() const { return m_noProjects; }
    ToneLabel *errorLine() const { return m_error; }
    // Whether the invitation shows in place of the list.
    bool showsNoProjects() const;

private:
    void refresh();

    ProjectsTabModel &m_model;
    QToolButton *m_add;
    QStackedWidget *m_body;
    NoProjectsView *m_noProjects;
    QLineEdit *m_filter;
    ProjectTreeView *m_tree;
    ToneLabel *m_error;
};

} // namespace mivolk
