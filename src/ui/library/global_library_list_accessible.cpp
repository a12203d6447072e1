#include "ui/library/global_library_list_accessible.h"

#include "ui/library/global_library_list_view.h"

#include <QtCore/QHash>
#include <QtCore/QPersistentModelIndex>
#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>

#include <functional>

namespace mivolk {

namespace {

// The list's own model: while the library view is torn down the rows view falls back to an empty one.
const GlobalLibraryListModel *listModel(const GlobalLibraryRowsView *view)
{
    return view ? qobject_cast<const GlobalLibraryListModel *>(view->model()) : nullptr;
}

QRect onScreen(const GlobalLibraryRowsView &view, const QRect &inViewport)
{
    return inViewport.isEmpty() ? QRect()
                                : QRect(view.viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

// The interfaces an interface hands out as its children, made when first asked for and deleted with it, as Qt keeps
// the items of its own lists.
class ChildInterfaces {
public:
    ChildInterfaces() = default;
    ChildInterfaces(const ChildInterfaces &) = delete;
    ChildInterfaces &operator=(const ChildInterfaces &) = delete;
    ~ChildInterfaces()
    {
        for (const QAccessible::Id id : std::as_const(m_ids)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    // The one kept under `key` while `stillFits` says it shows the same thing, else a new one from `make`.
    QAccessibleInterface *get(int key, const std::function<bool(QAccessibleInterface *)> &stillFits,
                              const std::function<QAccessibleInterface *()> &make)
    {
        if (const auto kept = m_ids.constFind(key); kept != m_ids.constEnd()) {
            QAccessibleInterface *iface = QAccessible::accessibleInterface(*kept);
            if (iface && stillFits(iface)) {
                return iface;
            }
            QAccessible::deleteAccessibleInterface(*kept);
        }
        QAccessibleInterface *iface = make();
        m_ids.insert(key, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }

private:
    QHash<int, QAccessible::Id> m_ids;
};

class RowItem;

// The rows view: a list whose children are the rows built, in their order.
class RowsAccessible final : public QAccessibleWidget {
public:
    explicit RowsAccessible(GlobalLibraryRowsView *view) : QAccessibleWidget(view, QAccessible::List) {}

    GlobalLibraryRowsView *view() const { return static_cast<GlobalLibraryRowsView *>(widget()); }

    int childCount() const override
    {
        const GlobalLibraryListModel *model = listModel(view());
        return model ? model->rowCount() : 0;
    }
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

private:
    mutable ChildInterfaces m_rows;
};

// One row: named by its summary, described by its status and then its source paths, valued by its source paths; its
// buttons are both its actions and its first children, its source lines the children after them.
class RowItem final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowItem(RowsAccessible *list, const QModelIndex &index) : m_list(list), m_index(index) {}

    GlobalLibraryRowsView *view() const { return m_list->view(); }
    int row() const { return m_index.isValid() ? m_index.row() : -1; }
    const LibraryEntryRowPresentation &presentation() const { return listModel(view())->presentationAt(row()); }
    // The keyboard is on this row.
    bool isCurrent() const { return view()->hasFocus() && view()->currentIndex() == m_index; }
    void press(LibraryEntryAction action) const { view()->owner().trigger(row(), action); }

    bool isValid() const override
    {
        const GlobalLibraryListModel *model = listModel(view());
        return model && row() >= 0 && row() < model->rowCount();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list->window(); }
    QAccessibleInterface *parent() const override { return m_list; }
    int childCount() const override
    {
        return isValid() ? int(presentation().actions.size() + presentation().sources.size()) : 0;
    }
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *candidate = child(i);
            if (candidate->rect().contains(x, y)) {
                return candidate;
            }
        }
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const int focused = isCurrent() ? view()->focusedActionIndex() : -1;
        return focused >= 0 ? child(focused) : nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid()) {
            return {};
        }
        switch (t) {
        case QAccessible::Name:
            return presentation().accessibleName;
        case QAccessible::Description:
            return presentation().accessibleDescription;
        case QAccessible::Value:
            return presentation().accessibleValue;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return isValid() ? onScreen(*view(), view()->visualRect(m_index)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.focused = isCurrent();
        state.invisible = !view()->isVisible();
        // The rows scroll with the pane that holds the list: what the pane shows of the list is what is on screen.
        state.offscreen = !view()->viewport()->visibleRegion().intersects(view()->visualRect(m_index));
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    // The row's buttons by their titles.
    QStringList actionNames() const override
    {
        QStringList names;
        if (isValid()) {
            for (const LibraryEntryAction action : presentation().actions) {
                names.append(buttonTitle(action));
            }
        }
        return names;
    }
    void doAction(const QString &name) override
    {
        if (!isValid()) {
            return;
        }
        for (const LibraryEntryAction action : presentation().actions) {
            if (buttonTitle(action) == name) {
                press(action);
                return;
            }
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    RowsAccessible *m_list;
    QPersistentModelIndex m_index;
    mutable ChildInterfaces m_children;
};

// What a row's buttons and source lines share: a part drawn inside the row, with no children of its own, gone when
// the row or the part is.
class RowPart : public QAccessibleInterface {
public:
    explicit RowPart(RowItem *row) : m_row(row) {}

    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_row->window(); }
    QAccessibleInterface *parent() const override { return m_row; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return isValid() ? onScreen(*m_row->view(), area()) : QRect(); }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QAccessible::State row = m_row->state();
        state.invisible = row.invisible;
        state.offscreen = row.offscreen;
        addState(state);
        return state;
    }

protected:
    // Where the part is drawn, in the list's viewport.
    virtual QRect area() const = 0;
    virtual void addState(QAccessible::State &state) const = 0;

    RowItem *m_row;
};

// One of a row's buttons, known by its action: the buttons shown follow the actions offered.
class RowButton final : public RowPart, public QAccessibleActionInterface {
public:
    RowButton(RowItem *row, LibraryEntryAction action) : RowPart(row), m_action(action) {}

    int place() const { return m_row->isValid() ? int(m_row->presentation().actions.indexOf(m_action)) : -1; }

    bool isValid() const override { return place() >= 0; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? buttonTitle(m_action) : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid()) {
            m_row->press(m_action);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QRect area() const override { return m_row->view()->owner().actionRect(m_row->row(), m_action); }
    void addState(QAccessible::State &state) const override
    {
        state.focusable = true;
        state.focused = m_row->isCurrent() && m_row->view()->focusedActionIndex() == place();
    }

    LibraryEntryAction m_action;
};

// One of a row's source lines: its place, its path as its value and as its text, and "Source unavailable" when it has
// gone missing. The path is also its text because the Linux accessibility bus carries no value that is text.
class SourceLine final : public RowPart, public QAccessibleTextInterface {
public:
    SourceLine(RowItem *row, int source) : RowPart(row), m_source(source) {}

    int source() const { return m_source; }

    bool isValid() const override { return m_row->isValid() && m_source < m_row->presentation().sources.size(); }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid()) {
            return {};
        }
        const LibraryEntryRowPresentation::SourceLine &line = m_row->presentation().sources.at(m_source);
        switch (t) {
        case QAccessible::Name:
            return line.label;
        case QAccessible::Value:
            return line.path;
        case QAccessible::Description:
            return line.isMissing ? QStringLiteral("Source unavailable") : QString();
        default:
            return {};
        }
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
    }

    // The path as read-only text, without a cursor or a selection.
    QString text(int start, int end) const override { return path().mid(start, end - start); }
    int characterCount() const override { return int(path().size()); }
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // The path is drawn shortened: a character has no place of its own, the line's is the nearest.
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QString path() const { return isValid() ? m_row->presentation().sources.at(m_source).path : QString(); }
    QRect area() const override { return m_row->view()->owner().sourcePathRect(m_row->row(), m_source); }
    void addState(QAccessible::State &state) const override { state.readOnly = true; }

    int m_source;
};

QAccessibleInterface *RowsAccessible::child(int index) const
{
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    return m_rows.get(
        index, [index](QAccessibleInterface *kept) { return static_cast<RowItem *>(kept)->row() == index; },
        [this, index] { return new RowItem(const_cast<RowsAccessible *>(this), view()->model()->index(index, 0)); });
}

int RowsAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *row = dynamic_cast<const RowItem *>(child);
    return row && row->parent() == this ? row->row() : -1;
}

QAccessibleInterface *RowsAccessible::childAt(int x, int y) const
{
    const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->viewport()->rect().contains(point) ? view()->indexAt(point) : QModelIndex();
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface *RowsAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    if (!view()->hasFocus() || !current.isValid()) {
        return nullptr;
    }
    QAccessibleInterface *row = child(current.row());
    QAccessibleInterface *button = row ? row->focusChild() : nullptr;
    return button ? button : row;
}

QAccessibleInterface *RowItem::child(int index) const
{
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    auto *self = const_cast<RowItem *>(this);
    const QList<LibraryEntryAction> &actions = presentation().actions;
    if (index < actions.size()) {
        const LibraryEntryAction action = actions.at(index);
        return m_children.get(
            int(action), [](QAccessibleInterface *) { return true; },
            [self, action] { return new RowButton(self, action); });
    }
    const int source = index - int(actions.size());
    // Buttons are kept under their action's number, source lines after the last of them.
    return m_children.get(
        int(LibraryEntryAction::manage) + 1 + source, [](QAccessibleInterface *) { return true; },
        [self, source] { return new SourceLine(self, source); });
}

int RowItem::indexOfChild(const QAccessibleInterface *child) const
{
    if (const auto *button = dynamic_cast<const RowButton *>(child); button && button->parent() == this) {
        return button->place();
    }
    if (const auto *line = dynamic_cast<const SourceLine *>(child); line && line->isValid() && line->parent() == this) {
        return int(presentation().actions.size()) + line->source();
    }
    return -1;
}

QAccessibleInterface *rowsAccessibleFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<GlobalLibraryRowsView *>(object)) {
        return new RowsAccessible(view);
    }
    return nullptr;
}

} // namespace

void installGlobalLibraryRowsAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(rowsAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void announceFocusedRowButton(GlobalLibraryRowsView &view, int row, int button)
{
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&view);
    QAccessibleInterface *item = list ? list->child(row) : nullptr;
    QAccessibleInterface *target = item ? item->child(button) : nullptr;
    if (target) {
        QAccessibleEvent event(target, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace mivolk
