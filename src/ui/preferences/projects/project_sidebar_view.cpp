/*
 * Builds the Projects sidebar list from the tab model and keeps it in step with that model.
 * ProjectTreeView fills a fresh QStandardItemModel from the model's sidebar sections, records each
 * project's item by id in m_byId, and swaps the new item model in. Selection and group expansion
 * travel both ways: what the user does in the tree is written to ProjectsTabModel, and the model's
 * signals call syncSelection and syncExpansion back, with m_syncing stopping the tree's own
 * changes from being written back. Row widgets are made on a zero-delay timer after a rebuild,
 * resize, scroll or expansion, and only for rows in view. ProjectSidebarView routes the model's
 * signals to the tree and chooses between the invitation page and the list.
 */
#include "ui/preferences/projects/project_sidebar_view.h"

#include "preferences/projects_tab_model.h"
#include "ui/preferences/projects/project_list_row.h"
#include "ui/preferences/projects/projects_placeholders.h"
#include "ui/preferences/projects/projects_tab_style.h"
#include "ui/style/window_style.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

using namespace ProjectsTabStyle;
using Tone = ToneLabel::Tone;

namespace {

// Project items hold their id as a string under kIdRole; headers hold true under kHeaderRole and
// no id.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kHeaderRole = Qt::UserRole + 2;

// Project items never set kHeaderRole, so the invalid QVariant they return converts to false.
bool isHeader(const QModelIndex &index)
{
    return index.data(kHeaderRole).toBool();
}

// Parses the string form that rebuild writes under kIdRole.
QUuid idOf(const QModelIndex &index)
{
    return QUuid::fromString(index.data(kIdRole).toString());
}

// Section headers in small secondary capitals' place, and a soft accent behind the selected row; the rows
// themselves are widgets.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Headers and projects share one fixed height, which is what setUniformRowHeights in the tree
    // constructor assumes.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), ProjectTreeView::kRowHeight};
    }

    // Paints only the background: project rows are covered by their ProjectListRow index widget,
    // and a row that is neither a header nor selected gets nothing.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        if (isHeader(index)) {
            painter->setFont(ResultStyle::makeFont(kCaption, ResultStyle::Weight::semibold));
            painter->setPen(WindowStyle::secondaryColor(option.palette, 1.0));
            // Header text sits 2px in from the left and 6px up from the row's bottom edge.
            painter->drawText(option.rect.adjusted(2, 0, 0, -6), Qt::AlignLeft | Qt::AlignBottom,
                              index.data(Qt::DisplayRole).toString());
        } else if (option.state & QStyle::State_Selected) {
            painter->setRenderHint(QPainter::Antialiasing);
            QColor fill = option.palette.color(QPalette::Highlight);
            // The highlight colour at 22% opacity, so the row's text stays readable on top of it.
            fill.setAlphaF(0.22);
            QPainterPath shape;
            // A one-pixel inset at the top, bottom and right, with 6px corner radii.
            shape.addRoundedRect(QRectF(option.rect.adjusted(0, 1, -1, -1)), 6, 6);
            painter->fillPath(shape, fill);
        }
        painter->restore();
    }
};

// The branch area is left alone by the selection: the row's own rounded highlight shows it.
class SidebarStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Returning 0 stops the selection from being painted across the branch and indentation
        // area to the row's left.
        if (hint == SH_ItemView_ShowDecorationSelected) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// MARK: tree

ProjectTreeView::ProjectTreeView(ProjectsTabModel &model, QWidget *parent)
    : QTreeView(parent), m_model(model), m_items(new QStandardItemModel(this))
{
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setIndentation(16);
    setItemDelegate(new SidebarDelegate(this));
    // Parented to the view so it is deleted with it, since setStyle does not take ownership of the
    // style.
    auto *style = new SidebarStyle;
    style->setParent(this);
    setStyle(style);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An empty item model from the start, so a selection model exists before the first rebuild.
    setModel(m_items);
    // A user's expand or collapse is written to the model first, then syncExpansion applies the
    // model's answer from isGroupOpen, which decides the final state; m_syncing skips the calls
    // that come from setExpanded inside rebuild and syncExpansion.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (!m_syncing) {
            m_model.setGroupExpanded(idOf(index), true);
            syncExpansion(idOf(index));
        }
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (!m_syncing) {
            m_model.setGroupExpanded(idOf(index), false);
            syncExpansion(idOf(index));
        }
    });
}

void ProjectTreeView::rebuild()
{
    // Held for the whole rebuild, so the setExpanded calls below do not write back to the model.
    m_syncing = true;
    // Filled while detached, then shown at once: one reset instead of a signal per row.
    auto *items = new QStandardItemModel(this);
    // The old items are deleted later with the old model, so no pointer to them may stay in
    // m_byId.
    m_byId.clear();
    const ProjectSidebarSections sections = m_model.sidebarSections();
    QList<QStandardItem *> groups;
    // Makes a selectable project item and registers it; a repeated id replaces the earlier entry
    // in m_byId, because QHash::insert overwrites.
    const auto project = [this](const Project &entry) {
        auto *item = new QStandardItem(entry.displayName);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setData(entry.id.toString(), kIdRole);
        m_byId.insert(entry.id, item);
        return item;
    };
    // The header is enabled but not selectable and is appended before its entries; each entry's
    // children become child rows, and only entries that are groups are kept for the expansion
    // pass.
    const auto section = [&](const QString &title, const QList<ProjectSidebarEntry> &entries) {
        auto *header = new QStandardItem(title);
        header->setFlags(Qt::ItemIsEnabled);
        header->setData(true, kHeaderRole);
        items->appendRow(header);
        for (const ProjectSidebarEntry &entry : entries) {
            QStandardItem *parent = project(entry.project);
            for (const Project &child : entry.children) {
                parent->appendRow(project(child));
            }
            if (entry.isGroup()) {
                groups.append(parent);
            }
            items->appendRow(parent);
        }
    };
    // "Pinned" appears only when it has entries; the "Projects" header is added even when that
    // section is empty.
    if (!sections.pinned.isEmpty()) {
        section(QStringLiteral("Pinned"), sections.pinned);
    }
    section(QStringLiteral("Projects"), sections.projects);
    QStandardItemModel *old = m_items;
    // setModel makes a new selection model but does not delete the old one, so both the old model
    // and the old selection model are released here.
    QItemSelectionModel *oldSelection = selectionModel();
    m_items = items;
    setModel(items);
    old->deleteLater();
    if (oldSelection != nullptr) {
        oldSelection->deleteLater();
    }
    // Connected again on every rebuild, because each setModel call replaces the selection model;
    // only a non-header selection made outside a sync reaches the model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        if (!m_syncing && !selected.isEmpty() && !isHeader(selected.first())) {
            m_model.setSelectedProjectId(idOf(selected.first()));
        }
    });
    // Done after setModel, because indexes exist only once the model is attached; a group whose
    // project the model no longer knows stays collapsed.
    for (QStandardItem *group : groups) {
        const auto entry = m_model.project(QUuid::fromString(group->data(kIdRole).toString()));
        setExpanded(group->index(), entry && m_model.isGroupOpen(*entry));
    }
    m_syncing = false;
    // After m_syncing is cleared, because syncSelection sets and clears the flag itself.
    syncSelection();
    // The new item model has no index widgets yet.
    scheduleRowWidgets();
}

QStandardItem *ProjectTreeView::projectItem(const QUuid &id) const
{
    return m_byId.value(id, nullptr);
}

QModelIndex ProjectTreeView::indexOf(const QUuid &id) const
{
    QStandardItem *item = projectItem(id);
    return item ? item->index() : QModelIndex();
}

ProjectListRow *ProjectTreeView::rowWidget(const QUuid &id) const
{
    const QModelIndex index = indexOf(id);
    // Null for an unknown id, and for a known row that has not been in view yet and so has no
    // widget.
    return index.isValid() ? qobject_cast<ProjectListRow *>(indexWidget(index)) : nullptr;
}

// An absent or unlisted selected id clears the selection; m_syncing keeps the selectionChanged
// handler from writing the same id back.
void ProjectTreeView::syncSelection()
{
    m_syncing = true;
    const auto &selected = m_model.selectedProjectId();
    const QModelIndex index = selected ? indexOf(*selected) : QModelIndex();
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel()->clearSelection();
    }
    m_syncing = false;
}

void ProjectTreeView::syncExpansion(const QUuid &id)
{
    const QModelIndex index = indexOf(id);
    const auto entry = m_model.project(id);
    // Acts only on a listed item with child rows whose project the model still knows, so a leaf or
    // an unknown id changes nothing.
    if (!index.isValid() || !entry || m_items->rowCount(index) == 0) {
        return;
    }
    m_syncing = true;
    setExpanded(index, m_model.isGroupOpen(*entry));
    m_syncing = false;
    // Expanding shows child rows that do not have widgets yet.
    scheduleRowWidgets();
}

void ProjectTreeView::refreshRows()
{
    // Rows never scrolled into view have no widget and are skipped.
    for (auto it = m_byId.cbegin(); it != m_byId.cend(); ++it) {
        if (auto *row = qobject_cast<ProjectListRow *>(indexWidget(it.value()->index()))) {
            row->refreshRenaming();
        }
    }
}

// Reads two levels, top-level items and their direct children, which is all rebuild creates: for
// example "# Pinned", "App", "  feature".
QStringList ProjectTreeView::listedLines() const
{
    QStringList lines;
    for (int row = 0; row < m_items->rowCount(); ++row) {
        const QStandardItem *item = m_items->item(row);
        lines.append((item->data(kHeaderRole).toBool() ? QStringLiteral("# ") : QString()) + item->text());
        for (int child = 0; child < item->rowCount(); ++child) {
            lines.append(QStringLiteral("  ") + item->child(child)->text());
        }
    }
    return lines;
}

void ProjectTreeView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    // A resize or scroll changes which rows are in view.
    scheduleRowWidgets();
}

void ProjectTreeView::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    scheduleRowWidgets();
}

void ProjectTreeView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // Leaves and headers get no arrow at all.
    if (!model()->hasChildren(index) || isHeader(index)) {
        return;
    }
    QStyleOption option;
    option.initFrom(this);
    // The arrow gets the last indentation-wide strip of the branch area: with indentation 16 and
    // rect.right() 40, it spans x 25 to 40.
    option.rect = QRect(rect.right() - indentation() + 1, rect.top(), indentation(), rect.height());
    option.state =
        QStyle::State_Item | QStyle::State_Children | (isExpanded(index) ? QStyle::State_Open : QStyle::State_None);
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, painter, this);
}

void ProjectTreeView::scheduleRowWidgets()
{
    // Several resizes or scrolls within one event-loop pass produce a single creation pass once
    // control returns to the loop.
    if (m_rowWidgetsScheduled) {
        return;
    }
    m_rowWidgetsScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_rowWidgetsScheduled = false;
        makeVisibleRowWidgets();
    });
}

void ProjectTreeView::makeVisibleRowWidgets()
{
    const int bottom = viewport()->height();
    // Starts at the top row in view; if no item is under (1, 1) the loop does not run. It walks
    // down with indexBelow and stops at the first row that begins below the viewport.
    for (QModelIndex index = indexAt(QPoint(1, 1)); index.isValid(); index = indexBelow(index)) {
        if (visualRect(index).top() > bottom) {
            break;
        }
        if (isHeader(index) || indexWidget(index) != nullptr) {
            continue;
        }
        // A widget is made only for a project the model still knows.
        if (const auto entry = m_model.project(idOf(index))) {
            setIndexWidget(index, new ProjectListRow(m_model, *entry));
        }
    }
}

// MARK: sidebar

ProjectSidebarView::ProjectSidebarView(ProjectsTabModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Projects"), kHeadline, Tone::primary, this, ResultStyle::Weight::semibold));
    header->addStretch();
    m_add = new QToolButton(this);
    m_add->setIcon(ResultStyle::symbolIcon(QStringLiteral("plus"), WindowStyle::primaryColor(palette(), 0.85)));
    m_add->setToolTip(QStringLiteral("Add Project"));
    m_add->setAccessibleName(QStringLiteral("Add Project"));
    m_add->setAutoRaise(true);
    // The header button and the invitation's button both call addProject.
    connect(m_add, &QToolButton::clicked, this, [this] { m_model.addProject(); });
    header->addWidget(m_add);
    layout->addLayout(header);

    m_body = new QStackedWidget(this);
    m_noProjects = new NoProjectsView([this] { m_model.addProject(); }, m_body);
    auto *listPage = new QWidget(m_body);
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(6);
    m_filter = new QLineEdit(listPage);
    m_filter->setPlaceholderText(QStringLiteral("Filter projects..."));
    m_filter->setClearButtonEnabled(true);
    // Each edit goes to the model, which answers with projectSearchTextChanged, and that signal
    // rebuilds the tree.
    connect(m_filter, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_model.setProjectSearchText(text); });
    m_tree = new ProjectTreeView(m_model, listPage);
    listLayout->addWidget(m_filter);
    listLayout->addWidget(m_tree, 1);
    // The invitation is page 0 and the list page is page 1; refresh depends on this order.
    m_body->addWidget(m_noProjects);
    m_body->addWidget(listPage);
    layout->addWidget(m_body, 1);

    m_error = label(QString(), kCaption, Tone::red, this);
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    // refresh picks the page before the tree is rebuilt.
    connect(&m_model, &ProjectsTabModel::projectsChanged, this, [this] {
        refresh();
        m_tree->rebuild();
    });
    connect(&m_model, &ProjectsTabModel::projectSearchTextChanged, m_tree, &ProjectTreeView::rebuild);
    connect(&m_model, &ProjectsTabModel::selectionChanged, m_tree, &ProjectTreeView::syncSelection);
    connect(&m_model, &ProjectsTabModel::groupExpansionChanged, m_tree, &ProjectTreeView::syncExpansion);
    connect(&m_model, &ProjectsTabModel::renameChanged, m_tree, &ProjectTreeView::refreshRows);
    connect(&m_model, &ProjectsTabModel::errorMessageChanged, this, &ProjectSidebarView::refresh);
    refresh();
    m_tree->rebuild();
}

bool ProjectSidebarView::showsNoProjects() const
{
    return m_body->currentWidget() == m_noProjects;
}

void ProjectSidebarView::refresh()
{
    // Checks the full project list, so a filter that matches nothing still shows the list page
    // rather than the invitation.
    m_body->setCurrentIndex(m_model.projects().isEmpty() ? 0 : 1);
    const auto &error = m_model.errorMessage();
    m_error->setText(error.value_or(QString()));
    // The line is shown only while the model holds an error message.
    m_error->setVisible(error.has_value());
}

} // namespace mivolk
