#include "ui/pickers/install_target_tree.h"

#include "ui/components/elided_label.h"
#include "ui/pickers/picker_style.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace mivolk {

namespace {

using Text = PickerStyle::Text;
using Tone = PickerStyle::Tone;

// Disabled rows are drawn at 60 % over a fainter tint.
constexpr qreal kDisabledOpacity = 0.6;

QString borderSheet(const QString &objectName, const QPalette &palette)
{
    return QStringLiteral("#%1 { border: 1px solid %2; background: transparent; }")
        .arg(objectName, PickerStyle::color(Tone::primary, palette).name(QColor::HexArgb));
}

QPushButton *plainButton(const QString &text, const QFont &font, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; text-align: left; }"));
    return button;
}

} // namespace

InstallTargetRow::InstallTargetRow(const PickableTarget &target, Shape shape, QWidget *parent)
    : QWidget(parent), m_targetId(target.id), m_shape(shape)
{
    // In the Tab order the list is one stop; Up and Down move between its rows.
    setFocusPolicy(Qt::ClickFocus);
    const qreal dim = shape.selectable ? 1.0 : kDisabledOpacity;
    const QPalette &pal = palette();
    const QFont body = PickerStyle::font(Text::body, font(), true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    const bool secondaryMarker = shape.isChild;
    if (!shape.isChild && shape.hasChildren) {
        auto *toggle = plainButton(shape.isExpanded ? QStringLiteral("[-]") : QStringLiteral("[+]"), body, this);
        toggle->setFocusPolicy(Qt::NoFocus); // Right and Left open and close the group from the row
        PickerStyle::setTextColor(toggle, PickerStyle::color(Tone::primary, pal, dim));
        connect(toggle, &QPushButton::clicked, this, [this] { Q_EMIT expandRequested(!m_shape.isExpanded); });
        m_marker = toggle;
    } else {
        auto *marker = new QLabel(shape.isChild ? QStringLiteral("|--") : QStringLiteral("   "), this);
        marker->setTextFormat(Qt::PlainText);
        marker->setFont(body);
        PickerStyle::setTextColor(marker,
                                  PickerStyle::color(secondaryMarker ? Tone::secondary : Tone::primary, pal, dim));
        m_marker = marker;
    }
    m_marker->setFixedWidth(QFontMetrics(body).horizontalAdvance(QStringLiteral("[+]")));
    layout->addWidget(m_marker, 0, Qt::AlignVCenter);

    m_selectionMarker =
        new QLabel(shape.isSelected && shape.selectable ? QStringLiteral("[X]") : QStringLiteral("[ ]"), this);
    m_selectionMarker->setTextFormat(Qt::PlainText);
    m_selectionMarker->setFont(body);
    PickerStyle::setTextColor(m_selectionMarker, !shape.selectable  ? PickerStyle::color(Tone::secondary, pal, dim)
                                                 : shape.isSelected ? PickerStyle::named("green")
                                                                    : PickerStyle::color(Tone::primary, pal));
    layout->addWidget(m_selectionMarker, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    m_name = new ElidedLabel(target.name().toUpper(), 1, this);
    QFont nameFont = PickerStyle::font(Text::body, font(), true);
    nameFont.setWeight(QFont::DemiBold);
    nameFont.setStrikeOut(!shape.selectable);
    m_name->setFont(nameFont);
    m_name->setTextColor(PickerStyle::color(shape.selectable ? Tone::primary : Tone::secondary, pal, dim));
    // A path is never cut: it wraps onto as many lines as it needs.
    m_path = new ElidedLabel(target.displayInstallPath(), 1000, this);
    m_path->setFont(PickerStyle::font(Text::caption, font(), true));
    m_path->setTextColor(PickerStyle::color(shape.selectable ? Tone::secondary : Tone::tertiary, pal, dim));
    texts->addWidget(m_name);
    texts->addWidget(m_path);
    layout->addLayout(texts, 1);

    if (!shape.selectable && target.reason()) {
        m_unavailable =
            new QLabel(QStringLiteral("< UNAVAILABLE: ") + target.reason()->toUpper() + QStringLiteral(" >"), this);
        m_unavailable->setTextFormat(Qt::PlainText);
        m_unavailable->setFont(PickerStyle::font(Text::caption, font(), true));
        QColor red = PickerStyle::named("red");
        red.setAlphaF(dim);
        PickerStyle::setTextColor(m_unavailable, red);
        m_unavailable->setWordWrap(true);
        m_unavailable->setMaximumWidth(200);
        m_unavailable->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(m_unavailable, 0, Qt::AlignVCenter);
    }
    setAccessibleName(target.name() + QStringLiteral(", ") + target.displayInstallPath());
}

QString InstallTargetRow::markerText() const
{
    if (auto *button = qobject_cast<QPushButton *>(m_marker)) {
        return button->text();
    }
    return static_cast<QLabel *>(m_marker)->text();
}

QString InstallTargetRow::selectionMarkerText() const
{
    return m_selectionMarker->text();
}

QString InstallTargetRow::nameText() const
{
    return m_name->text();
}

QString InstallTargetRow::pathText() const
{
    return m_path->text();
}

QString InstallTargetRow::unavailableText() const
{
    return m_unavailable ? m_unavailable->text() : QString();
}

void InstallTargetRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal dim = m_shape.selectable ? 1.0 : kDisabledOpacity;
    const qreal tint = !m_shape.selectable ? 0.02 : m_shape.isSelected ? 0.05 : 0.0;
    if (tint > 0) {
        painter.fillRect(rect(), PickerStyle::color(Tone::primary, palette(), tint * dim));
    }
    painter.fillRect(QRect(0, height() - 1, width(), 1), PickerStyle::color(Tone::primary, palette(), 0.3 * dim));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -2));
    }
}

void InstallTargetRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_shape.selectable) {
        Q_EMIT toggleRequested(m_targetId);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void InstallTargetRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        if (m_shape.selectable) {
            Q_EMIT toggleRequested(m_targetId);
        }
        return;
    case Qt::Key_Up:
        Q_EMIT moveFocusRequested(-1);
        return;
    case Qt::Key_Down:
        Q_EMIT moveFocusRequested(1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Left:
        if (m_shape.hasChildren && m_shape.isExpanded != (event->key() == Qt::Key_Right)) {
            Q_EMIT expandRequested(event->key() == Qt::Key_Right);
        }
        return;
    default:
        QWidget::keyPressEvent(event); // Return and Escape go on to the picker
    }
}

bool InstallTargetRow::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            Q_EMIT tabOutRequested(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::event(event);
}

void InstallTargetRow::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    Q_EMIT focused();
    update();
}

void InstallTargetRow::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

InstallTargetTree::InstallTargetTree(InstallPickerViewModel &viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel)
{
    const QFont caption = PickerStyle::font(Text::caption, font(), true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("targetsHeaderBox"));
    header->setStyleSheet(borderSheet(header->objectName(), palette()));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 8, 8, 8);
    QFont bold = caption;
    bold.setBold(true);
    auto *title =
        PickerStyle::label(QStringLiteral("[ TARGET_DIRECTORIES ]"), Text::caption, Tone::primary, header, true);
    title->setFont(bold);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    m_selectAll = plainButton(QStringLiteral("[ SELECT_ALL ]"), caption, header);
    m_selectAll->setFocusPolicy(Qt::StrongFocus);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { m_viewModel.selectAllEnabled(); });
    headerRow->addWidget(m_selectAll);
    layout->addWidget(header);

    auto *searchBox = new QFrame(this);
    searchBox->setObjectName(QStringLiteral("targetsSearchBox"));
    searchBox->setStyleSheet(borderSheet(searchBox->objectName(), palette()));
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 8, 8, 8);
    searchRow->setSpacing(0);
    auto *prefix = PickerStyle::label(QStringLiteral("Q ///"), Text::caption, Tone::primary, searchBox, true);
    prefix->setContentsMargins(0, 0, 8, 0);
    searchRow->addWidget(prefix);
    m_search = new QLineEdit(searchBox);
    m_search->setFrame(false);
    m_search->setFont(caption);
    m_search->setPlaceholderText(QStringLiteral("QUERY_TARGETS..."));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { m_viewModel.setSearchText(text); });
    searchRow->addWidget(m_search, 1);
    layout->addWidget(searchBox);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("targetsTreeBox"));
    m_scroll->setStyleSheet(borderSheet(m_scroll->objectName(), palette()));
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setFocusPolicy(Qt::StrongFocus); // hands the focus on to a row
    m_scroll->installEventFilter(this);
    m_content = new QWidget(m_scroll);
    m_content->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_content);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    connect(&m_viewModel, &InstallPickerViewModel::groupedTargetsChanged, this, &InstallTargetTree::rebuild);
    connect(&m_viewModel, &InstallPickerViewModel::selectionChanged, this, &InstallTargetTree::rebuild);
    connect(&m_viewModel, &InstallPickerViewModel::searchTextChanged, this, [this] {
        if (m_search->text() != m_viewModel.searchText()) {
            m_search->setText(m_viewModel.searchText());
        }
    });
    rebuild();
}

QWidget *InstallTargetTree::treeBox() const
{
    return m_scroll;
}

void InstallTargetTree::setGroupExpanded(const QUuid &groupId, bool open)
{
    if (open) {
        m_expandedGroupIDs.insert(groupId);
    } else {
        m_expandedGroupIDs.remove(groupId);
    }
    rebuild();
}

bool InstallTargetTree::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll && event->type() == QEvent::FocusIn && !m_rebuilding && !m_rows.isEmpty()) {
        focusRow(qBound(0, m_currentRow, static_cast<int>(m_rows.size()) - 1));
    }
    return QWidget::eventFilter(watched, event);
}

void InstallTargetTree::tabOut(bool forward)
{
    // The next (or previous) stop of the Tab order outside the list.
    QWidget *candidate = m_scroll;
    do {
        candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate != m_scroll && !m_scroll->isAncestorOf(candidate) && candidate->isVisibleTo(window()) &&
            candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    } while (candidate != m_scroll);
}

void InstallTargetTree::focusRow(int index)
{
    if (index >= 0 && index < m_rows.size()) {
        m_currentRow = index;
        m_rows.at(index)->setFocus(Qt::OtherFocusReason);
        m_scroll->ensureWidgetVisible(m_rows.at(index), 0, 0);
    }
}

void InstallTargetTree::rebuild()
{
    // The row that has the focus is made again: the focus goes to its successor with the same target.
    std::optional<QUuid> focused;
    for (InstallTargetRow *row : std::as_const(m_rows)) {
        if (row->hasFocus()) {
            focused = row->targetId();
        }
    }
    m_rebuilding = true;
    if (focused) {
        m_scroll->setFocus(Qt::OtherFocusReason); // held by the list while its rows are replaced
    }
    for (InstallTargetRow *row : std::as_const(m_rows)) {
        // Not deleted at once: the rebuild may run inside one of the rows' own key or mouse handlers.
        row->hide();
        m_rowsLayout->removeWidget(row);
        row->deleteLater();
    }
    m_rows.clear();
    m_rebuilding = false;

    QSet<QUuid> selected;
    for (const PickableTarget &target : m_viewModel.selectedTargets()) {
        selected.insert(target.id);
    }
    const bool searching = !m_viewModel.searchText().isEmpty();
    const auto addRow = [this, &selected](const PickableTarget &target, InstallTargetRow::Shape shape,
                                          const QUuid &groupId) {
        shape.isSelected = selected.contains(target.id);
        shape.selectable = target.isEnabled();
        auto *row = new InstallTargetRow(target, shape, m_content);
        connect(row, &InstallTargetRow::toggleRequested, this,
                [this](const QUuid &id) { m_viewModel.toggleTarget(id); });
        connect(row, &InstallTargetRow::expandRequested, this,
                [this, groupId](bool open) { setGroupExpanded(groupId, open); });
        connect(row, &InstallTargetRow::tabOutRequested, this, &InstallTargetTree::tabOut);
        connect(row, &InstallTargetRow::focused, this,
                [this, row] { m_currentRow = static_cast<int>(m_rows.indexOf(row)); });
        connect(row, &InstallTargetRow::moveFocusRequested, this, [this, row](int step) {
            const qsizetype index = m_rows.indexOf(row);
            if (index >= 0) {
                focusRow(static_cast<int>(index) + step);
            }
        });
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
        row->show(); // now, not on the next turn of the event loop: the focus may have to go to it at once
        m_rows.append(row);
    };
    for (const TargetGroup &group : m_viewModel.groupedTargets()) {
        const bool open = m_expandedGroupIDs.contains(group.id);
        addRow(group.parent, {false, !group.children.isEmpty(), open, false, true}, group.id);
        if (open || searching) {
            for (const PickableTarget &child : group.children) {
                addRow(child, {true, false, false, false, true}, group.id);
            }
        }
    }
    if (focused) {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i)->targetId() == *focused) {
                focusRow(i);
            }
        }
        if (!m_rows.isEmpty() && QApplication::focusWidget() == m_scroll) {
            focusRow(qMin(m_currentRow, static_cast<int>(m_rows.size()) - 1));
        }
    }
}

} // namespace mivolk
