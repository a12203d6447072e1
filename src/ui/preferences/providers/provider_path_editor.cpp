/*
 * Builds the editor for one provider's folders, along with its parts and the host plumbing they
 * share. ProviderPathEditor shows either a ProviderEmptyStateView or one CategoryPathSection for
 * each populated category, plus an AddCategoryAffordance when some categories are still empty.
 * Each section pairs a header and add button with a PathRowsView, which paints every row itself
 * and offers a per-row context menu. Every change goes out through PathEditorHost callbacks; the
 * widgets keep only the lists they were built from. Nested loops (the folder panel, context menus)
 * run through the host's runNested and use copies of callbacks taken beforehand. Menu entries get
 * their own screen-reader names through an accessibility factory installed once.
 */
#include "ui/preferences/providers/provider_path_editor.h"

#include "ui/components/plain_text.h"
#include "ui/preferences/providers/provider_empty_state_view.h"
#include "ui/preferences/providers/providers_style.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace style = providers_style;
using style::Tone;
using style::Weight;

namespace {

constexpr int kRowTextSize = 10;
// Side length in pixels of the warning triangle painted before a missing path; the text then
// starts this far plus 4 further right.
constexpr int kTriangleSize = 9;

// Closes on Escape as on a click elsewhere.
class CategoryPopup : public QFrame {
public:
    // As a Qt::Popup it closes on a click elsewhere. WA_DeleteOnClose deletes it once closed,
    // which also clears AddCategoryAffordance's QPointer to it.
    explicit CategoryPopup(QWidget *parent) : QFrame(parent, Qt::Popup)
    {
        setObjectName(QStringLiteral("categoryPopup"));
        setFrameShape(QFrame::StyledPanel);
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

// An auto-raise tool button draws no frame until hovered, so it reads as a flat icon or link.
QToolButton *makeFlatButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Qt names a menu entry by its visible text alone. An entry given a label of its own under this property is named by
// the label instead, through the interface below, which otherwise answers as Qt's own menu entry does.
constexpr char kAccessibleLabel[] = "mivolkAccessibleLabel";

// Answers for actions that carry kAccessibleLabel. The action is held in a QPointer, so every
// query still answers, with empty or null results, once the action has been deleted.
class LabelledMenuEntry final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit LabelledMenuEntry(QAction *action) : m_action(action) {}

    // Valid only while the action exists and is still attached to some QMenu.
    bool isValid() const override { return m_action && menu(); }
    QObject *object() const override { return m_action; }
    QWindow *window() const override
    {
        QMenu *owner = menu();
        return owner ? owner->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(menu()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!m_action) {
            return {};
        }
        switch (t) {
        case QAccessible::Name:
            // The screen-reader name is the stored label, not the visible text. For example,
            // "Create Folder" is read as "Create folder at path".
            return m_action->property(kAccessibleLabel).toString();
        case QAccessible::Accelerator:
            return m_action->shortcut().toString(QKeySequence::NativeText);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        QMenu *owner = menu();
        if (!owner) {
            return {};
        }
        // actionGeometry is in the menu's own coordinates, while accessibility expects screen
        // coordinates, so the top-left corner is mapped to global.
        const QRect local = owner->actionGeometry(m_action);
        return {owner->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        QMenu *owner = menu();
        // The entry counts as invisible when it has no menu, when its menu is not shown, or when
        // the action itself is hidden.
        state.invisible = !owner || !owner->isVisible() || !m_action->isVisible();
        state.disabled = !m_action->isEnabled();
        state.focusable = true;
        state.focused = owner && owner->activeAction() == m_action;
        state.checkable = m_action->isCheckable();
        state.checked = m_action->isChecked();
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        // A single press action is offered, and only while the action is enabled; a disabled entry
        // lists none.
        return m_action && m_action->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !m_action || !m_action->isEnabled()) {
            return;
        }
        // As a click does: the menu closes, then the entry acts.
        if (QMenu *owner = menu()) {
            owner->hide();
        }
        m_action->trigger();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Finds the first QMenu among the objects the action is attached to. It returns null once the
    // action is gone or belongs to no menu.
    QMenu *menu() const
    {
        if (!m_action) {
            return nullptr;
        }
        for (QObject *owner : m_action->associatedObjects()) {
            if (auto *menu = qobject_cast<QMenu *>(owner)) {
                return menu;
            }
        }
        return nullptr;
    }

    QPointer<QAction> m_action;
};

// Returns null for every other object so that Qt's other factories and its built-in interfaces can
// answer for them.
QAccessibleInterface *labelledMenuEntryFactory(const QString &, QObject *object)
{
    auto *action = qobject_cast<QAction *>(object);
    if (action != nullptr && action->property(kAccessibleLabel).isValid()) {
        return new LabelledMenuEntry(action);
    }
    return nullptr;
}

// A menu entry that a screen reader names by label, whatever the entry shows.
QAction *addLabelledAction(QMenu &menu, const QString &text, const QString &label)
{
    // The function-local static installs the factory once per process, on the first labelled
    // entry; later calls skip it.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(labelledMenuEntryFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    QAction *action = menu.addAction(text);
    action->setProperty(kAccessibleLabel, label);
    return action;
}

// Runs loop through the host, from a copy: the host itself is not touched once the loop has started.
void runNested(const PathEditorHost &host, const std::function<void()> &loop)
{
    const auto run = host.runNested;
    // With no runNested callback the loop runs directly, and nothing holds the tab's rebuilds
    // meanwhile.
    if (run) {
        run(loop);
    } else {
        loop();
    }
}

} // namespace

void chooseFolderFor(const PathEditorHost &host, QWidget *parent, const QString &message,
                     std::optional<ToolCategory> category)
{
    const FolderChooser choose = host.chooseFolder;
    const auto addPath = host.addPath;
    // Without a chooser nothing happens at all: no panel opens and no path is added.
    if (!choose) {
        return;
    }
    std::optional<QString> folder;
    runNested(host, [&] { folder = choose(parent, message); });
    // Nothing is added when the panel is cancelled (folder stays empty), when no category is
    // given, or when the copied addPath is empty.
    if (folder && category && addPath) {
        addPath(*category, *folder);
    }
}

// ---- PathRowsView

PathRowsView::PathRowsView(ToolCategory category, QStringList paths, const PathEditorHost &host, QWidget *parent)
    : QWidget(parent), m_category(category), m_paths(std::move(paths)), m_host(host)
{
    // Width follows the layout, while height is fixed at sizeHint, which grows with the number of
    // rows.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(ResultStyle::makeFont(kRowTextSize, Weight::regular, /*monospaced=*/true));
    setAccessibleName(displayName(category) + QStringLiteral(" paths"));
}

QSize PathRowsView::sizeHint() const
{
    const int count = static_cast<int>(m_paths.size());
    // Rows are stacked with spacing only between them. Three paths give 3 * 18 + 2 * 2 = 58
    // pixels; an empty list takes no height.
    return {240, count == 0 ? 0 : count * kRowHeight + (count - 1) * kRowSpacing};
}

QSize PathRowsView::minimumSizeHint() const
{
    // Keeps the same height as sizeHint so the rows are never squeezed; only the width may drop,
    // down to 80.
    return {80, sizeHint().height()};
}

QRect PathRowsView::rowRect(int row) const
{
    // Row 2, for example, starts at y = 2 * (18 + 2) = 40 and is 18 pixels high.
    return {0, row * (kRowHeight + kRowSpacing), width(), kRowHeight};
}

int PathRowsView::rowAt(const QPoint &point) const
{
    // Integer division rounds toward zero, so y = -5 would give row 0; the sign test catches that.
    // y = 19 also gives row 0, but it lies in the 2-pixel gap after row 0's pixels 0 to 17, so the
    // contains test returns -1.
    const int row = point.y() / (kRowHeight + kRowSpacing);
    if (point.y() < 0 || row >= m_paths.size() || !rowRect(row).contains(point)) {
        return -1;
    }
    return row;
}

void PathRowsView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = WindowStyle::secondaryColor(palette(), 0.10);
    const QColor orange = SystemColors::named(QStringLiteral("orange"));
    const QColor text = palette().color(QPalette::WindowText);
    const QFontMetrics metrics(font());
    // Painting starts at the first row the dirty rectangle reaches and stops past its bottom. A
    // repaint from y = 45, for instance, begins at row 2.
    const int first = std::max(0, event->rect().top() / (kRowHeight + kRowSpacing));
    for (int row = first; row < m_paths.size(); ++row) {
        const QRect rect = rowRect(row);
        if (rect.top() > event->rect().bottom()) {
            break;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(rect), 4, 4);

        const QString &path = m_paths.at(row);
        // With no isMissing callback no row is marked, which is the state before any check has
        // run.
        const bool missing = m_host.isMissing && m_host.isMissing(path);
        int x = rect.left() + 4;
        if (missing) {
            const QPixmap triangle = SymbolIcons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), kTriangleSize,
                                                         orange, devicePixelRatioF());
            painter.drawPixmap(x, rect.top() + (rect.height() - kTriangleSize) / 2, triangle);
            x += kTriangleSize + 4;
        }
        // The text keeps 4 pixels clear on the right; on the left it starts after the inset and
        // any triangle.
        const QRect textRect(x, rect.top(), rect.right() - 4 - x, rect.height());
        // The home folder is shown as "~" first; then the middle is elided, so both the start and
        // the folder's own name stay visible.
        const QString shown =
            metrics.elidedText(abbreviatePath(path, m_host.homeDirectory), Qt::ElideMiddle, textRect.width());
        painter.setPen(missing ? orange : text);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }
}

bool PathRowsView::event(QEvent *event)
{
    // Each row's tooltip shows its stored path and is tied to that row's rectangle, so it hides
    // once the pointer leaves the row. Over a gap or below the rows the tooltip is hidden and the
    // event is ignored; returning true keeps QWidget from showing a widget-wide tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos());
        if (row >= 0) {
            QToolTip::showText(help->globalPos(), PlainText::toolTip(m_paths.at(row)), this, rowRect(row));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

std::unique_ptr<QMenu> PathRowsView::contextMenu(int row)
{
    // An out-of-range row, including the -1 from a gap, yields no menu, so contextMenuEvent shows
    // nothing.
    if (row < 0 || row >= m_paths.size()) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(this);
    // The path and category are copied into each lambda, so an action still acts on the right
    // entry even if the view's list is rebuilt meanwhile.
    const QString path = m_paths.at(row);
    const ToolCategory category = m_category;
    // The actions reach the tab through copies of the host's callbacks, never through this view or its host.
    QAction *create =
        addLabelledAction(*menu, QStringLiteral("Create Folder"), QStringLiteral("Create folder at path"));
    // The menu is the connection's context object, so these connections end when the menu is
    // destroyed.
    connect(create, &QAction::triggered, menu.get(), [createFolder = m_host.createFolder, path] {
        if (createFolder) {
            createFolder(path);
        }
    });
    QAction *remove = addLabelledAction(*menu, QStringLiteral("Remove Path"), QStringLiteral("Remove path"));
    connect(remove, &QAction::triggered, menu.get(), [removePath = m_host.removePath, category, path] {
        if (removePath) {
            removePath(category, path);
        }
    });
    QAction *reveal =
        addLabelledAction(*menu, QStringLiteral("Show in File Manager"), QStringLiteral("Show in File Manager"));
    connect(reveal, &QAction::triggered, menu.get(), [revealPath = m_host.reveal, path] {
        if (revealPath) {
            revealPath(path);
        }
    });
    return menu;
}

void PathRowsView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is this view's child: had the view gone while the menu ran, the menu would have gone with it.
    const QPointer<QMenu> menu = contextMenu(rowAt(event->pos())).release();
    // A right-click on no row gives a null pointer, and no menu is shown.
    if (!menu) {
        return;
    }
    const QPoint at = event->globalPos();
    // exec blocks in a nested loop, run through the host so the tab can hold its rebuilds until it
    // returns.
    runNested(m_host, [menu, at] { menu->exec(at); });
    // If the menu was destroyed during exec, the QPointer is null and deleting null does nothing;
    // otherwise the menu is freed here.
    delete menu.data();
}

// ---- CategoryPathSection

CategoryPathSection::CategoryPathSection(ToolCategory category, const QStringList &paths, const PathEditorHost &host,
                                         QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(style::toneLabel(displayName(category), 11, Tone::secondary, Weight::semibold, this));
    header->addStretch(1);
    m_addButton = makeFlatButton(this);
    m_addButton->setIcon(SymbolIcons::icon(QStringLiteral("plus.circle"), style::toneColor(this, Tone::secondary)));
    m_addButton->setIconSize(QSize(13, 13));
    m_addButton->setAccessibleName(QStringLiteral("Add ") + displayName(category) + QStringLiteral(" path"));
    m_addButton->setToolTip(m_addButton->accessibleName());
    // Only a pointer to the host is captured, not a copy, so the host has to outlive this section,
    // as it must for the rows view's reference.
    const PathEditorHost *hostPointer = &host;
    connect(m_addButton, &QToolButton::clicked, this, [this, hostPointer, category] {
        chooseFolderFor(*hostPointer, this, folderPanelMessage(displayName(category)), category);
    });
    header->addWidget(m_addButton);
    layout->addLayout(header);

    m_rows = new PathRowsView(category, paths, host, this);
    layout->addWidget(m_rows);
}

// ---- AddCategoryAffordance

AddCategoryAffordance::AddCategoryAffordance(QList<ToolCategory> emptyCategories, const PathEditorHost &host,
                                             QWidget *parent)
    : QWidget(parent), m_categories(std::move(emptyCategories)), m_host(host)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = makeFlatButton(this);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setText(QStringLiteral("Add category paths"));
    m_button->setFont(ResultStyle::makeFont(10));
    style::setButtonTone(m_button, Tone::secondary);
    m_button->setIcon(SymbolIcons::icon(QStringLiteral("plus"), style::toneColor(this, Tone::secondary)));
    m_button->setIconSize(QSize(10, 10));
    m_button->setAccessibleName(QStringLiteral("Add paths for empty categories"));
    connect(m_button, &QToolButton::clicked, this, &AddCategoryAffordance::openPopup);
    layout->addWidget(m_button);
    layout->addStretch(1);
}

void AddCategoryAffordance::openPopup()
{
    // Only one popup is open at a time. The QPointer clears itself when WA_DeleteOnClose disposes
    // of the closed popup, so the next click can open a new one.
    if (m_popup) {
        return;
    }
    m_popup = new CategoryPopup(this);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    // The label is created without a parent; adding it to the layout reparents it into the popup.
    layout->addWidget(style::toneLabel(QStringLiteral("Select category"), 11, Tone::primary, Weight::semibold));
    for (ToolCategory category : std::as_const(m_categories)) {
        QToolButton *choice = makeFlatButton(m_popup);
        choice->setText(displayName(category));
        choice->setObjectName(toString(category));
        // The choice is handled by this affordance, which closes the popup before the folder panel
        // opens.
        connect(choice, &QToolButton::clicked, this, [this, category] { selectCategory(category); });
        layout->addWidget(choice, 0, Qt::AlignLeft);
    }
    m_popup->setFixedWidth(150);
    m_popup->adjustSize();
    // A Qt::Popup is a top-level window, so it is placed in global coordinates, directly below the
    // button.
    m_popup->move(m_button->mapToGlobal(QPoint(0, m_button->height())));
    m_popup->show();
}

void AddCategoryAffordance::selectCategory(ToolCategory category)
{
    // The popup closes before the panel opens.
    if (m_popup) {
        // Closing the popup schedules it for deletion through WA_DeleteOnClose, so the popup is
        // gone before the panel's nested loop starts.
        m_popup->close();
    }
    chooseFolderFor(m_host, this, folderPanelMessage(displayName(category)), category);
}

// ---- ProviderPathEditor

ProviderPathEditor::ProviderPathEditor(const ProviderConfig &provider, const PathEditorHost &host, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // The design's 4 above and below, plus the room the form's rows keep from their separators.
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    // The empty state replaces the whole editor; no sections or affordance are added after it.
    if (hasNoPaths(provider)) {
        layout->addWidget(new ProviderEmptyStateView(provider, host, this));
        return;
    }
    // One section per populated category, in the order populatedCategories returns them, each
    // built from a copy of that category's paths.
    for (ToolCategory category : populatedCategories(provider)) {
        layout->addWidget(new CategoryPathSection(category, provider.paths(category), host, this));
    }
    // The affordance appears only when at least one category still has no folders.
    const QList<ToolCategory> empty = emptyCategories(provider);
    if (!empty.isEmpty()) {
        layout->addWidget(new AddCategoryAffordance(empty, host, this));
    }
}

} // namespace mivolk
