/*
 * Draws a terminal-styled list of targets: a header with select-all, a search field, and one
 * TerminalTreeRow per TerminalTreeRowRecord. The tree decides nothing about selection or
 * expansion. Rows turn clicks and keys into toggleRequested and expandRequested, the tree forwards
 * them, and the owner answers with fresh records through setRows. setRows restyles rows in place
 * when the target ids are unchanged, and otherwise trims, reuses and builds rows while keeping the
 * focused target focused. In scrolling mode rows are built in batches as the scroll bar nears the
 * end. The list box is one Tab stop: Up/Down move between rows and Tab leaves the list.
 */
#include "ui/pickers/terminal_tree.h"

#include "ui/components/elided_label.h"
#include "ui/pickers/picker_style.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <optional>

namespace mivolk {

namespace {

using Text = PickerStyle::Text;
using Tone = PickerStyle::Tone;

// Rows that cannot be picked are drawn at 60 % over a fainter tint.
constexpr qreal kDisabledOpacity = 0.6;

// The "#name" selector limits the border to that one frame, not its children. The colour is
// written as HexArgb so its alpha survives.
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
    // No border, padding or centring, so the button looks like bare text.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; text-align: left; }"));
    return button;
}

QLabel *plainLabel(const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QColor faded(QColor color, qreal opacity)
{
    // Multiplies the alpha the colour already has, so a colour at 0.8 faded by 0.6 ends at 0.48.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace

TerminalTreeRow::TerminalTreeRow(const TerminalTreeRowRecord &record, QWidget *parent)
    : QWidget(parent), m_record(record)
{
    // In the Tab order the list is one stop; Up and Down move between its rows.
    setFocusPolicy(Qt::ClickFocus);
    const QFont body = PickerStyle::font(Text::body, font(), true);
    const QFont caption = PickerStyle::font(Text::caption, font(), true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    // The expand button and the lead label both take the width of "[+]" in the monospaced font.
    // Names therefore line up whether a row shows a toggle, a branch or blanks.
    const int leadWidth = QFontMetrics(body).horizontalAdvance(QStringLiteral("[+]"));
    m_expand = plainButton(QString(), body, this);
    m_expand->setFocusPolicy(Qt::NoFocus); // Right and Left open and close the group from the row
    m_expand->setFixedWidth(leadWidth);
    connect(m_expand, &QPushButton::clicked, this,
            [this] { Q_EMIT expandRequested(m_record.groupId, !m_record.isExpanded); });
    m_lead = plainLabel(body, this);
    m_lead->setFixedWidth(leadWidth);
    layout->addWidget(m_expand, 0, Qt::AlignVCenter);
    layout->addWidget(m_lead, 0, Qt::AlignVCenter);

    m_selectionMarker = plainLabel(body, this);
    layout->addWidget(m_selectionMarker, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    m_name = new ElidedLabel(QString(), 1, this);
    m_path = new ElidedLabel(QString(), 1000, this);
    m_path->setFont(caption);
    texts->addWidget(m_name);
    texts->addWidget(m_path);
    layout->addLayout(texts, 1);

    m_status = new QWidget(this);
    auto *status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(6);
    m_unavailable = plainLabel(caption, m_status);
    m_unavailable->setWordWrap(true);
    // Caps the unavailable text at 200 pixels so a long reason wraps instead of squeezing the name
    // column.
    m_unavailable->setMaximumWidth(200);
    m_unavailable->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status->addWidget(m_unavailable);
    layout->addWidget(m_status, 0, Qt::AlignVCenter);

    // Fills every widget from the record; setRecord calls this again whenever the record changes.
    apply();
}

void TerminalTreeRow::setRecord(const TerminalTreeRowRecord &record)
{
    // An equal record changes nothing, so setRows can hand every row its record without restyling
    // each one.
    if (record == m_record) {
        return;
    }
    m_record = record;
    apply();
    update();
}

void TerminalTreeRow::apply()
{
    const TerminalTreeRowRecord &r = m_record;
    // Rows that cannot be picked draw every colour at 0.6 of its usual opacity.
    const qreal dim = r.selectable ? 1.0 : kDisabledOpacity;
    const QPalette &pal = palette();

    // Only a top-level row with children shows the clickable [+]/[-]. Children show "|--" and
    // childless top-level rows show three spaces, which are the same width in the monospaced font.
    const bool toggles = !r.isChild && r.hasChildren;
    m_expand->setVisible(toggles);
    m_lead->setVisible(!toggles);
    if (toggles) {
        m_expand->setText(r.isExpanded ? QStringLiteral("[-]") : QStringLiteral("[+]"));
        PickerStyle::setTextColor(m_expand, PickerStyle::color(Tone::primary, pal, dim));
    } else {
        m_lead->setText(r.isChild ? QStringLiteral("|--") : QStringLiteral("   "));
        PickerStyle::setTextColor(m_lead, PickerStyle::color(r.isChild ? Tone::secondary : Tone::primary, pal, dim));
    }

    m_selectionMarker->setText(r.isSelected ? QStringLiteral("[X]") : QStringLiteral("[ ]"));
    // The marker is green when selected, primary when pickable and not selected, and otherwise
    // secondary, dimmed.
    const QColor markerColor = r.isSelected   ? faded(PickerStyle::named("green"), dim)
                               : r.selectable ? PickerStyle::color(Tone::primary, pal)
                                              : PickerStyle::color(Tone::secondary, pal, dim);
    PickerStyle::setTextColor(m_selectionMarker, markerColor);

    m_name->setText(r.title);
    QFont nameFont = PickerStyle::font(Text::body, font(), true);
    nameFont.setWeight(QFont::DemiBold);
    // A row that cannot be picked has its name struck through.
    nameFont.setStrikeOut(!r.selectable);
    m_name->setFont(nameFont);
    m_name->setTextColor(PickerStyle::color(r.selectable ? Tone::primary : Tone::secondary, pal, dim));
    m_path->setText(r.path);
    // An empty path is hidden so the row shrinks to one line.
    m_path->setVisible(!r.path.isEmpty());
    m_path->setTextColor(PickerStyle::color(r.selectable ? Tone::secondary : Tone::tertiary, pal, dim));

    m_unavailable->setText(r.unavailableText);
    // A wrapping label asks only for its longest word; a short mark keeps its one line, a long reason wraps at 200.
    m_unavailable->setMinimumWidth(
        std::min(m_unavailable->maximumWidth(), m_unavailable->fontMetrics().horizontalAdvance(r.unavailableText) + 1));
    m_unavailable->setVisible(!r.unavailableText.isEmpty());
    PickerStyle::setTextColor(m_unavailable, faded(PickerStyle::named("red"), dim));
    auto *status = static_cast<QHBoxLayout *>(m_status->layout());
    // Badge labels are reused: extra ones are deleted from the end and missing ones appended.
    // Going from three badges to one deletes two labels.
    while (m_badges.size() > r.badges.size()) {
        delete m_badges.takeLast();
    }
    while (m_badges.size() < r.badges.size()) {
        m_badges.append(plainLabel(m_unavailable->font(), m_status));
        status->addWidget(m_badges.last());
    }
    for (qsizetype i = 0; i < r.badges.size(); ++i) {
        m_badges[i]->setText(r.badges[i].text);
        PickerStyle::setTextColor(m_badges[i], r.badges[i].alert ? faded(PickerStyle::named("red"), dim)
                                                                 : PickerStyle::color(Tone::primary, pal, dim));
    }
    // The status box is hidden when it has nothing to show, so the name and path get its width.
    m_status->setVisible(!r.unavailableText.isEmpty() || !r.badges.isEmpty());
    setAccessibleName(r.accessibleName);
}

QString TerminalTreeRow::markerText() const
{
    // Reports whichever lead is shown. isVisibleTo(this) answers correctly even while the row
    // itself is not on screen.
    return m_expand->isVisibleTo(this) ? m_expand->text() : m_lead->text();
}

QString TerminalTreeRow::selectionMarkerText() const
{
    return m_selectionMarker->text();
}

QString TerminalTreeRow::nameText() const
{
    return m_name->text();
}

QString TerminalTreeRow::pathText() const
{
    return m_path->text();
}

QString TerminalTreeRow::unavailableText() const
{
    return m_unavailable->text();
}

QStringList TerminalTreeRow::badgeTexts() const
{
    QStringList texts;
    for (const QLabel *badge : m_badges) {
        texts.append(badge->text());
    }
    return texts;
}

void TerminalTreeRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal dim = m_record.selectable ? 1.0 : kDisabledOpacity;
    // Disabled rows get a 2 % tint and selected rows 5 %, times dim, so a disabled row ends at
    // 0.02 × 0.6 = 0.012.
    const qreal tint = !m_record.selectable ? 0.02 : m_record.isSelected ? 0.05 : 0.0;
    if (tint > 0) {
        painter.fillRect(rect(), PickerStyle::color(Tone::primary, palette(), tint * dim));
    }
    // A one-pixel separator at 30 % along the bottom edge.
    painter.fillRect(QRect(0, height() - 1, width(), 1), PickerStyle::color(Tone::primary, palette(), 0.3 * dim));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        // Shrunk by one pixel on the right and two at the bottom, so the focus frame stays inside
        // the row and above the separator.
        painter.drawRect(rect().adjusted(0, 0, -1, -2));
    }
}

void TerminalTreeRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A toggle needs a left-button release inside the row on a selectable target. Releasing after
    // dragging out of the row does not toggle.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_record.selectable) {
        Q_EMIT toggleRequested(m_record.id);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TerminalTreeRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        // Space is consumed even when the row cannot be picked, so it never reaches the dialog.
        if (m_record.selectable) {
            Q_EMIT toggleRequested(m_record.id);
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
        // Right opens and Left closes, and a signal goes out only when the state would change. An
        // open group getting Right emits nothing.
        if (!m_record.isChild && m_record.hasChildren && m_record.isExpanded != (event->key() == Qt::Key_Right)) {
            Q_EMIT expandRequested(m_record.groupId, event->key() == Qt::Key_Right);
        }
        return;
    default:
        QWidget::keyPressEvent(event); // Return and Escape go on to the dialog
    }
}

bool TerminalTreeRow::event(QEvent *event)
{
    // Tab is caught here because QWidget::event handles Tab and Backtab for focus movement before
    // keyPressEvent sees them. Forward means Tab without Shift.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            Q_EMIT tabOutRequested(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::event(event);
}

void TerminalTreeRow::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Lets the tree record this row as its current row.
    Q_EMIT focused();
    update();
}

void TerminalTreeRow::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

TerminalTree::TerminalTree(ListMode mode, QWidget *parent) : QWidget(parent)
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
    connect(m_selectAll, &QPushButton::clicked, this, &TerminalTree::selectAllClicked);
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
    connect(m_search, &QLineEdit::textEdited, this, &TerminalTree::searchEdited);
    searchRow->addWidget(m_search, 1);
    layout->addWidget(searchBox);

    if (mode == ListMode::scrolling) {
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_content = new QWidget(scroll);
        // The content and viewport are left unpainted so the bordered frame's transparent
        // background shows through.
        m_content->setAutoFillBackground(false);
        scroll->setWidget(m_content);
        scroll->viewport()->setAutoFillBackground(false);
        m_scroll = scroll;
        // More rows as the list nears its end (or does not yet fill its box).
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TerminalTree::buildMoreWhenNearTheEnd);
        connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TerminalTree::buildMoreWhenNearTheEnd);
        m_listBox = scroll;
    } else {
        auto *frame = new QFrame(this);
        m_content = frame;
        m_listBox = frame;
    }
    m_listBox->setObjectName(QStringLiteral("targetsTreeBox"));
    m_listBox->setStyleSheet(borderSheet(m_listBox->objectName(), palette()));
    m_listBox->setFocusPolicy(Qt::StrongFocus); // hands the focus on to a row
    // The filter sees the list box's focus-in and passes the focus on to a row.
    m_listBox->installEventFilter(this);
    m_rowsLayout = new QVBoxLayout(m_content);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    if (mode == ListMode::scrolling) {
        // The trailing stretch keeps the rows at the top; rows are inserted before it.
        m_rowsLayout->addStretch(1);
    }
    // Only the scrolling list takes the spare height.
    layout->addWidget(m_listBox, mode == ListMode::scrolling ? 1 : 0);
}

void TerminalTree::setSearchText(const QString &text)
{
    // Only differing text is set, so echoing the user's own edit back does not reset the cursor or
    // the undo history.
    if (m_search->text() != text) {
        m_search->setText(text);
    }
}

bool TerminalTree::eventFilter(QObject *watched, QEvent *event)
{
    // When the box itself gets focus, the current row takes it, clamped: a current row of 7 with 5
    // rows gives row 4. This is skipped while setRows is rebuilding, because setRows parks the
    // focus on the box then.
    if (watched == m_listBox && event->type() == QEvent::FocusIn && !m_rebuilding && !m_rows.isEmpty()) {
        focusRow(qBound(0, m_currentRow, static_cast<int>(m_rows.size()) - 1));
    }
    return QWidget::eventFilter(watched, event);
}

void TerminalTree::tabOut(bool forward)
{
    // The next (or previous) stop of the Tab order outside the list.
    QWidget *candidate = m_listBox;
    // Walks the focus chain from the box, skipping the box, its rows, and any hidden, disabled or
    // non-Tab widget. It gives up after one full lap if no widget qualifies.
    do {
        candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate != m_listBox && !m_listBox->isAncestorOf(candidate) && candidate->isVisibleTo(window()) &&
            candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    } while (candidate != m_listBox);
}

void TerminalTree::focusRow(int index)
{
    if (index < 0 || index >= m_rows.size()) {
        return;
    }
    m_currentRow = index;
    TerminalTreeRow *row = m_rows.at(index);
    row->setFocus(Qt::OtherFocusReason);
    // The nearest scrolling area: the list's own, or the page the list grows in.
    for (QWidget *ancestor = row->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(ancestor)) {
            // Zero margins scroll just far enough to bring the row into view.
            scroll->ensureWidgetVisible(row, 0, 0);
            break;
        }
    }
}

TerminalTreeRow *TerminalTree::makeRow(const TerminalTreeRowRecord &record)
{
    auto *row = new TerminalTreeRow(record, m_content);
    connect(row, &TerminalTreeRow::toggleRequested, this, &TerminalTree::toggleRequested);
    connect(row, &TerminalTreeRow::expandRequested, this, &TerminalTree::expandRequested);
    connect(row, &TerminalTreeRow::tabOutRequested, this, &TerminalTree::tabOut);
    connect(row, &TerminalTreeRow::focused, this,
            [this, row] { m_currentRow = static_cast<int>(m_rows.indexOf(row)); });
    connect(row, &TerminalTreeRow::moveFocusRequested, this, [this, row](int step) {
        const qsizetype index = m_rows.indexOf(row);
        // With 50 of 200 rows built, Down on row 49 builds up to 50 + kRowsPerBatch before
        // focusing row 50. At the true end nothing is built, and focusRow ignores the out-of-range
        // index.
        if (index >= 0 && index + step >= m_rows.size()) {
            // Down from the last row built: the next rows first.
            buildRows(std::min(m_records.size(), m_rows.size() + kRowsPerBatch));
        }
        if (index >= 0) {
            focusRow(static_cast<int>(index) + step);
        }
    });
    return row;
}

void TerminalTree::setRows(const QList<TerminalTreeRowRecord> &records)
{
    // The focused target is remembered by id because its row widget may be reused for another
    // record or deleted.
    std::optional<QUuid> focused;
    for (TerminalTreeRow *row : std::as_const(m_rows)) {
        if (row->hasFocus()) {
            focused = row->targetId();
        }
    }
    const auto sameTargets = [&] {
        if (records.size() != m_records.size()) {
            return false;
        }
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (records.at(i).id != m_records.at(i).id) {
                return false;
            }
        }
        return true;
    };
    // Compares only ids and their order; differences in content are handled by setRecord.
    const bool same = sameTargets();
    m_records = records;
    if (same) {
        // The usual change (a pick, a preview): every row stays where it is and only redraws.
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            m_rows.at(i)->setRecord(m_records.at(i));
        }
        return;
    }

    // Keeps eventFilter from sending the focus to a row while the box holds it during the change.
    m_rebuilding = true;
    if (focused) {
        m_listBox->setFocus(Qt::OtherFocusReason); // held by the list while its rows change
    }
    // A scrolling list builds as many rows as it had, at least a first batch, and the rest as it is scrolled.
    const qsizetype wanted = m_scroll == nullptr
                                 ? m_records.size()
                                 : std::min(m_records.size(), std::max(m_rows.size(), qsizetype(kRowsPerBatch)));
    // For example, a scrolling list with 120 rows built and 30 records gets 30 wanted, so 90 rows
    // go. With 10 rows built and 300 records it gets max(10, kRowsPerBatch).
    while (m_rows.size() > wanted) {
        // Not deleted at once: the change may come from inside one of the rows' own key or mouse handlers.
        TerminalTreeRow *row = m_rows.takeLast();
        row->hide();
        m_rowsLayout->removeWidget(row);
        row->deleteLater();
    }
    // The remaining row widgets are reused for whatever record now sits at their index.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_rows.at(i)->setRecord(m_records.at(i));
    }
    buildRows(wanted);
    m_rebuilding = false;

    if (focused) {
        // Gives the focus back to whichever row now shows the remembered target.
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i)->targetId() == *focused) {
                focusRow(i);
            }
        }
        // If the target is gone, the box still has the focus, so the row at the old index, clamped
        // to the new count, takes it.
        if (!m_rows.isEmpty() && QApplication::focusWidget() == m_listBox) {
            focusRow(qMin(m_currentRow, static_cast<int>(m_rows.size()) - 1));
        }
    }
}

void TerminalTree::buildRows(qsizetype count)
{
    if (m_rows.size() >= count) {
        return;
    }
    // Laid out once at the end, not again for every row shown: each pass goes over every row.
    m_rowsLayout->setEnabled(false);
    while (m_rows.size() < count) {
        TerminalTreeRow *row = makeRow(m_records.at(m_rows.size()));
        // Inserted at the row's own index, which keeps it before the trailing stretch.
        m_rowsLayout->insertWidget(static_cast<int>(m_rows.size()), row);
        row->show(); // now, not on the next turn of the event loop: the focus may have to go to it at once
        m_rows.append(row);
    }
    m_rowsLayout->setEnabled(true);
    // Laid out at once so the scroll range reflects the new rows for buildMoreWhenNearTheEnd.
    m_rowsLayout->activate();
}

void TerminalTree::buildMoreWhenNearTheEnd()
{
    // A fixed list already built all its rows in setRows.
    if (m_scroll == nullptr || m_rows.size() >= m_records.size()) {
        return;
    }
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // Builds when within one viewport height of the bottom. With maximum 1000, value 650 and a
    // 400-pixel viewport, 350 ≤ 400, so it builds. A list that does not fill its box has maximum
    // 0, so it keeps building as each range change arrives.
    if (bar->maximum() - bar->value() <= m_scroll->viewport()->height()) {
        buildRows(std::min(m_records.size(), m_rows.size() + kRowsPerBatch));
    }
}

} // namespace mivolk
