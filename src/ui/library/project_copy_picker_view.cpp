/*
 * A picker that lists the projects a global library item can be copied into, with a badge per row
 * for its install status and an "Overwrite existing" choice. ProjectCopyPickerModel holds the
 * projects, ticks, statuses and overwrite flag; ListModel adapts it to a QListView, turning its
 * signals into resets and repaints, and RowDelegate paints each row from it. Rows are reported to
 * the model as they come on screen: scrolling, a viewport resize and a model reset all lead to
 * scanRowsComingIntoView, which passes each newly visible id to rowAppeared. When the model shows
 * a target path box, choosing a path sends it the ids on screen. Copy hands the confirmed ids and
 * the overwrite flag to the callback.
 */
#include "ui/library/project_copy_picker_view.h"

#include "ui/pickers/antigravity_target_path_toggle.h"
#include "ui/pickers/picker_keys.h"
#include "ui/pickers/picker_style.h"
#include "ui/style/symbol_icons.h"

#include <QtCore/QAbstractListModel>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {

using Text = PickerStyle::Text;
using Tone = PickerStyle::Tone;

constexpr int kPadding = 12;
constexpr int kRowSpacing = 4;
constexpr int kListInset = 12;

struct Badge {
    QString symbol;
    // An empty colour makes the painter fall back to the secondary tone.
    QString color; // a named colour, or "" for the dimmed text colour
};

Badge badgeOf(InstallStatus status)
{
    switch (status) {
    case InstallStatus::notChecked:
        return {QStringLiteral("questionmark.circle"), QString()};
    case InstallStatus::installed:
        return {QStringLiteral("checkmark.circle.fill"), QStringLiteral("green")};
    case InstallStatus::missing:
        return {QStringLiteral("xmark.circle"), QStringLiteral("orange")};
    }
    // A status outside the three cases gets an empty symbol and colour.
    return {};
}

// Fusion draws a check box's square in shades of the window's own colour, which a dark scheme leaves all but
// invisible against the picker. This one draws the same square symbols as the rows above it, in their colours.
class SymbolCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // Only the square is drawn by hand; the label and the focus frame still go through the style,
    // so they keep the platform look.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
        const bool on = isChecked();
        const QColor color = on ? palette().color(QPalette::Highlight) : PickerStyle::color(Tone::secondary, palette());
        // The symbol is two pixels larger than the indicator and is shifted by one: for a 16×16
        // indicator at 0–15, center().x() is 7, so the 18-pixel symbol starts at 7 − 9 + 1 = −1
        // and ends at 16, a pixel past each side.
        const int size = std::min(box.width(), box.height()) + 2;
        painter.drawPixmap(box.center().x() - size / 2 + 1, box.center().y() - size / 2 + 1,
                           SymbolIcons::pixmap(on ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                                               size, color, devicePixelRatioF()));
        QStyleOptionButton label = option;
        label.rect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
        painter.drawControl(QStyle::CE_CheckBoxLabel, label);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            // This copies only the QStyleOption part of the button's option (state, palette, rect
            // and so on) into the focus option, since the two option types differ.
            focus.QStyleOption::operator=(option);
            focus.rect = style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, this);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

} // namespace

// The listed projects as rows of a list view.
class ProjectCopyPickerView::ListModel final : public QAbstractListModel {
public:
    // The adapter keeps no copy of the projects: every call reads the picker model as it is at
    // that moment.
    explicit ListModel(ProjectCopyPickerModel &model, QObject *parent) : QAbstractListModel(parent), m_model(model)
    {
        connect(&model, &ProjectCopyPickerModel::projectsChanged, this, [this] {
            // A reset is used because a new project list can differ in length and order.
            beginResetModel();
            endResetModel();
        });
        connect(&model, &ProjectCopyPickerModel::selectionChanged, this, [this] {
            // A selection change repaints all rows, since the ticks and the accessible text depend
            // on it. The guard skips an empty list, where index(rowCount() - 1) would be
            // index(-1).
            if (rowCount() > 0) {
                Q_EMIT dataChanged(index(0), index(rowCount() - 1));
            }
        });
        connect(&model, &ProjectCopyPickerModel::installStatusChanged, this, [this](const QUuid &id) {
            const int row = rowOf(id);
            // An id that is no longer listed yields −1 and triggers no repaint.
            if (row >= 0) {
                Q_EMIT dataChanged(index(row), index(row));
            }
        });
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // The list is flat: a valid parent has no children.
        return parent.isValid() ? 0 : int(m_model.availableProjects().size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row is checked against the current count, so an index held from before a reset
        // returns an empty QVariant.
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        const Project &project = m_model.availableProjects().at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return project.displayName;
        case Qt::AccessibleTextRole:
            // Screen readers get the name, root path, status and tick in one string, since the
            // delegate paints these but exposes none of them.
            return QString(project.displayName + QStringLiteral(", ") + project.rootPath + QStringLiteral(", ") +
                           statusText(m_model.installStatus(project.id)) +
                           (m_model.selectedIds().contains(project.id) ? QStringLiteral(", selected") : QString()));
        default:
            return {};
        }
    }

    // row must be within 0 to rowCount() − 1; callers pass rows from the view's own indexes.
    const Project &project(int row) const { return m_model.availableProjects().at(row); }

    // This is a linear search over the listed projects, run once for each status change.
    int rowOf(const QUuid &id) const
    {
        const QList<Project> &projects = m_model.availableProjects();
        for (int row = 0; row < projects.size(); ++row) {
            if (projects.at(row).id == id) {
                return row;
            }
        }
        return -1;
    }

    ProjectCopyPickerModel &picker() const { return m_model; }

private:
    ProjectCopyPickerModel &m_model;
};

// One row: the check box, the name over the root path, and the status badge at the trailing edge; tinted when ticked.
class ProjectCopyPickerView::RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(ListModel &model, QWidget &owner, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_owner(owner)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const QFont body = PickerStyle::font(Text::body, option.font);
        const QFont caption = PickerStyle::font(Text::caption, option.font);
        // The height is one body line, a 2-pixel gap and one caption line (at least 20), plus 12
        // for the inner 6-pixel margins and kRowSpacing. With a 17-pixel body and a 14-pixel
        // caption that is 33 + 12 + 4 = 49.
        const int text = QFontMetrics(body).height() + 2 + QFontMetrics(caption).height();
        return {option.rect.width(), std::max(text, 20) + 12 + kRowSpacing};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Project &project = m_model.project(index.row());
        const ProjectCopyPickerModel &picker = m_model.picker();
        const bool selected = picker.selectedIds().contains(project.id);
        // The list itself is see-through (a style sheet): the rows take the picker's own colours.
        const QPalette &palette = m_owner.palette();
        // Half of kRowSpacing is taken off the top and bottom of each row, so neighbouring rows
        // are kRowSpacing apart, and kListInset is taken off each side.
        const QRect row = option.rect.adjusted(kListInset, kRowSpacing / 2, -kListInset, -kRowSpacing / 2);

        // Painting changes the render hint, pen and font, so save and restore keep them from
        // carrying over to the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(row), 6, 6);
        if (selected) {
            QColor tint = palette.color(QPalette::Highlight);
            tint.setAlphaF(0.1);
            painter->fillPath(shape, tint);
        }
        // The outline follows the list's current index; with NoSelection the view has no selection
        // of its own, and ticks come from the model's ids instead.
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            painter->setPen(QPen(palette.color(QPalette::Highlight), 1));
            painter->drawPath(shape);
        }
        const QRect inner = row.adjusted(8, 6, -8, -6);
        // A painter without a device falls back to a ratio of 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int boxSize = 18;
        const QColor boxColor =
            selected ? palette.color(QPalette::Highlight) : PickerStyle::color(Tone::secondary, palette);
        painter->drawPixmap(
            QPoint(inner.left(), inner.center().y() - boxSize / 2),
            SymbolIcons::pixmap(selected ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), boxSize,
                                boxColor, ratio));

        // The badge, from the trailing edge.
        const InstallStatus status = picker.installStatus(project.id);
        const Badge badge = badgeOf(status);
        const QColor badgeColor =
            badge.color.isEmpty() ? PickerStyle::color(Tone::secondary, palette) : SystemColors::named(badge.color);
        const QFont small = PickerStyle::font(Text::caption2, option.font);
        const QString text = statusText(status);
        const int textWidth = QFontMetrics(small).horizontalAdvance(text);
        const int iconSize = 11;
        // The badge is laid out from the right: text width, an 11-pixel icon and a 4-pixel gap.
        // With inner.right() at 460 and text 50 wide, the icon starts at 395 and the text at 410.
        const int badgeLeft = inner.right() - textWidth - iconSize - 4;
        painter->drawPixmap(QPoint(badgeLeft, inner.center().y() - iconSize / 2),
                            SymbolIcons::pixmap(badge.symbol, iconSize, badgeColor, ratio));
        painter->setFont(small);
        painter->setPen(badgeColor);
        painter->drawText(QRect(badgeLeft + iconSize + 4, inner.top(), textWidth + 1, inner.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, text);

        // The name over the path, in the room left.
        const int textLeft = inner.left() + boxSize + 10;
        // The text column runs from 10 pixels past the check box to 10 pixels before the badge,
        // and both lines are elided to that width, so a long name never runs under the badge.
        const int textRight = badgeLeft - 10;
        QFont body = PickerStyle::font(Text::body, option.font);
        body.setWeight(QFont::Medium);
        const QFont caption = PickerStyle::font(Text::caption, option.font);
        const int bodyHeight = QFontMetrics(body).height() + 1;
        const int captionHeight = QFontMetrics(caption).height() + 1;
        // The two lines and the 2-pixel gap between them are centred as a block on the row's
        // middle.
        const int top = inner.center().y() - (bodyHeight + 2 + captionHeight) / 2;
        painter->setFont(body);
        painter->setPen(PickerStyle::color(Tone::primary, palette));
        painter->drawText(QRect(textLeft, top, textRight - textLeft, bodyHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(body).elidedText(project.displayName, Qt::ElideRight, textRight - textLeft));
        painter->setFont(caption);
        painter->setPen(PickerStyle::color(Tone::secondary, palette));
        painter->drawText(QRect(textLeft, top + bodyHeight + 2, textRight - textLeft, captionHeight),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(caption).elidedText(project.rootPath, Qt::ElideRight, textRight - textLeft));
        painter->restore();
    }

private:
    ListModel &m_model;
    QWidget &m_owner;
};

ProjectCopyPickerView::ProjectCopyPickerView(const GlobalLibraryItem &item, const ProjectRegistryStore &registry,
                                             MultiProviderProjectScanner scanner, SettingsManager &settings,
                                             OnConfirm onConfirm, std::function<void()> onCancel, QThreadPool *pool,
                                             QWidget *parent)
    : QWidget(parent), m_model(new ProjectCopyPickerModel(item, registry, std::move(scanner), pool, this)),
      m_onConfirm(std::move(onConfirm)), m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("ProjectCopyPickerView"));
    setFixedSize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(PickerHeader::make(this, m_model->title(), ProjectCopyPickerModel::subtitle, 8).box);
    layout->addWidget(PickerStyle::divider(this));

    // The list model is parented to the view and the delegate to the list, so Qt deletes both with
    // them.
    m_listModel = new ListModel(*m_model, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("projectList"));
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(new RowDelegate(*m_listModel, *this, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Uniform sizes hold because sizeHint doesn't depend on the index.
    m_list->setUniformItemSizes(true);
    // Ticks live in the model, so the view's selection is off. The current index still moves with
    // the arrow keys and drives the focus outline and Space.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 8px 0px; }"));
    // The list is filtered for Space and its viewport for Resize; see eventFilter.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { m_model->toggleSelect(m_listModel->project(index.row()).id); });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ProjectCopyPickerView::scanRowsComingIntoView);
    connect(m_listModel, &QAbstractItemModel::modelReset, this, [this] {
        // Queued, so the scan runs after the reset returns and the list has had a chance to lay
        // out the new rows before visualRect is read.
        QMetaObject::invokeMethod(this, &ProjectCopyPickerView::scanRowsComingIntoView, Qt::QueuedConnection);
    });
    layout->addWidget(m_list, 1);
    layout->addWidget(PickerStyle::divider(this));

    // The target path box and its divider are only built when the model asks for them; otherwise
    // m_targetPath stays unset.
    if (m_model->showsTargetPath()) {
        auto *box = new QWidget(this);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(kPadding, 8, kPadding, 8);
        m_targetPath = new AntigravityTargetPathBox(settings, ProjectCopyPickerModel::targetPathHint, box);
        boxLayout->addWidget(m_targetPath);
        connect(m_targetPath->toggle(), &AntigravityTargetPathToggle::chosen, this,
                [this] { m_model->targetPathChanged(rowsOnScreen()); });
        layout->addWidget(box);
        layout->addWidget(PickerStyle::divider(this));
    }

    auto *footer = new QWidget(this);
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    footerColumn->setSpacing(12);
    m_overwrite = new SymbolCheckBox(QStringLiteral("Overwrite existing"), footer);
    m_overwrite->setFont(PickerStyle::font(Text::subheadline, font()));
    // The overwrite choice goes straight to the model and is read back from it at confirm.
    connect(m_overwrite, &QCheckBox::toggled, m_model, &ProjectCopyPickerModel::setOverwrite);
    footerColumn->addWidget(m_overwrite, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    // Only Copy is marked default; with autoDefault off, focusing Cancel can't make it the default
    // button instead.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ProjectCopyPickerView::cancel);
    m_copy = new QPushButton(QStringLiteral("Copy"), footer);
    m_copy->setAutoDefault(false);
    m_copy->setDefault(true);
    connect(m_copy, &QPushButton::clicked, this, &ProjectCopyPickerView::confirm);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_copy);
    footerColumn->addLayout(buttons);
    layout->addWidget(footer);

    // The Copy button is enabled or disabled at construction and again after each selection
    // change.
    connect(m_model, &ProjectCopyPickerModel::selectionChanged, this, &ProjectCopyPickerView::refreshFooter);
    setFocusProxy(m_list);
    refreshFooter();
}

ProjectCopyPickerView::~ProjectCopyPickerView() = default;

QString ProjectCopyPickerView::statusText(InstallStatus status)
{
    switch (status) {
    case InstallStatus::notChecked:
        return QStringLiteral("Not checked");
    case InstallStatus::installed:
        return QStringLiteral("Installed");
    case InstallStatus::missing:
        return QStringLiteral("Not installed");
    }
    return {};
}

void ProjectCopyPickerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_loaded) {
        m_loaded = true;
        // The projects load on the first show only. The reset this causes queues a scan for the
        // first rows on screen.
        m_model->loadProjects();
        if (m_listModel->rowCount() > 0) {
            // The first row becomes current so that Space can tick it right away, since
            // eventFilter needs a valid current index.
            m_list->setCurrentIndex(m_listModel->index(0));
        }
    }
}

// The walk goes down from row 0 and stops at the first row whose top lies below the viewport; rows
// above it are kept only if they overlap. With 49-pixel rows starting at the viewport's top and a
// 300-pixel viewport, rows 0–6 are kept and row 7 (top 343) ends the walk.
QList<QUuid> ProjectCopyPickerView::rowsOnScreen() const
{
    QList<QUuid> ids;
    const QRect visible = m_list->viewport()->rect();
    for (int row = 0; row < m_listModel->rowCount(); ++row) {
        const QRect rect = m_list->visualRect(m_listModel->index(row));
        if (rect.top() > visible.bottom()) {
            break;
        }
        if (rect.intersects(visible)) {
            ids.append(m_listModel->project(row).id);
        }
    }
    return ids;
}

void ProjectCopyPickerView::scanRowsComingIntoView()
{
    // A hidden view reports nothing; the scans queued by the first load and by later resizes catch
    // up once it is shown.
    if (!isVisible()) {
        return;
    }
    const QList<QUuid> visible = rowsOnScreen();
    QSet<QUuid> now;
    for (const QUuid &id : visible) {
        now.insert(id);
        // Only ids that were not on screen at the last scan are reported. Rows that scroll off
        // drop out of m_onScreen, so when a row scrolls back it is reported again.
        if (!m_onScreen.contains(id)) {
            m_model->rowAppeared(id);
        }
    }
    m_onScreen = now;
}

void ProjectCopyPickerView::refreshFooter()
{
    m_copy->setEnabled(m_model->canCopy());
}

void ProjectCopyPickerView::confirm()
{
    // This repeats the button's enabled check because Return reaches confirm through keyPressEvent
    // without the button.
    if (!m_model->canCopy()) {
        return;
    }
    callPresenter(m_onConfirm, m_model->confirmedIds(), m_model->overwrite());
}

void ProjectCopyPickerView::cancel()
{
    callPresenter(m_onCancel);
}

void ProjectCopyPickerView::keyPressEvent(QKeyEvent *event)
{
    if (!answerPickerKey(
            *event, [this] { confirm(); }, [this] { cancel(); })) {
        QWidget::keyPressEvent(event);
    }
}

bool ProjectCopyPickerView::eventFilter(QObject *watched, QEvent *event)
{
    // Space on the list ticks or unticks the current row, and the event is consumed so QListView
    // does not handle the key as well.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space && m_list->currentIndex().isValid()) {
        m_model->toggleSelect(m_listModel->project(m_list->currentIndex().row()).id);
        return true;
    }
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        // A resize changes which rows are visible. The scan is queued so it runs after the list
        // has relaid its rows, and the event itself goes on unfiltered.
        QMetaObject::invokeMethod(this, &ProjectCopyPickerView::scanRowsComingIntoView, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mivolk
