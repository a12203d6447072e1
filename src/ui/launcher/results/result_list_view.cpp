#include "ui/launcher/results/result_list_view.h"

#include "ui/launcher/results/result_list_model.h"
#include "ui/launcher/results/result_row_delegate.h"
#include "ui/style/window_style.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QScrollBar>

namespace mivolk {

ResultListView::ResultListView(ResultListModel &model, ResultRowDelegate &delegate, QWidget *parent)
    : QListView(parent), m_model(model), m_delegate(delegate),
      m_scroll(new QPropertyAnimation(verticalScrollBar(), "value", this)), m_spinnerTimer(new QTimer(this))
{
    setModel(&model);
    setItemDelegate(&delegate);
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    verticalScrollBar()->setSingleStep(ResultRowDelegate::rowHeight(true));

    m_scroll->setDuration(kScrollDurationMs);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);

    // Rows of running actions show a spinner; repaint while any is visible.
    m_spinnerTimer->setInterval(80);
    connect(m_spinnerTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    connect(&model, &QAbstractItemModel::dataChanged, this, &ResultListView::updateSpinnerTimer);
    connect(&model, &QAbstractItemModel::modelReset, this, &ResultListView::updateSpinnerTimer);
    // Plain results are all one height: the list then lays out without asking every row for its size.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { setUniformItemSizes(false); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { setUniformItemSizes(!m_model.hasHeaders()); });
}

void ResultListView::updateSpinnerTimer()
{
    const bool loading = m_model.mayHaveLoadingRows();
    if (loading && !m_spinnerTimer->isActive()) {
        m_spinnerTimer->start();
    } else if (!loading) {
        m_spinnerTimer->stop();
    }
}

bool ResultListView::isScrolling() const
{
    return m_scroll->state() == QAbstractAnimation::Running;
}

void ResultListView::centreOn(int flatIndex, bool animated)
{
    const int row = m_model.rowForFlatIndex(flatIndex);
    if (row < 0) {
        return;
    }
    m_centred = flatIndex;
    doItemsLayout();
    const QRect rect = visualRect(m_model.index(row));
    QScrollBar *bar = verticalScrollBar();
    const int contentY = rect.center().y() + bar->value();
    const int target = std::clamp(contentY - viewport()->height() / 2, bar->minimum(), bar->maximum());
    m_scrollTarget = target;
    m_scroll->stop();
    if (!animated || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(target);
    m_scroll->start();
}

int ResultListView::contentHeight() const
{
    // Whole rows only: a list longer than the cap stops at the last row that fits with its margins, so the edge
    // below it (the panel's, or the footer's) never cuts a row in two.
    const int rows = m_model.rowCount();
    const int rowHeight = ResultRowDelegate::rowHeight(m_delegate.isCompact());
    if (!m_model.hasHeaders()) {
        return static_cast<int>(std::min<qint64>(rows, kMaxHeight / rowHeight)) * rowHeight;
    }
    int height = 0;
    int throughLastResult = 0; // where the last result row that fits ends
    for (int row = 0; row < rows; ++row) {
        const bool header = m_model.kind(row) == ResultListModel::Kind::header;
        const int next = height + (header ? ResultRowDelegate::headerHeight() : rowHeight);
        if (next > kMaxHeight) {
            // A title at the bottom without its rows would only announce what cannot be seen.
            return throughLastResult > 0 ? throughLastResult : height;
        }
        height = next;
        if (!header) {
            throughLastResult = height;
        }
    }
    return height;
}

QSize ResultListView::sizeHint() const
{
    return {QListView::sizeHint().width(), contentHeight()};
}

std::optional<ResultListView::PinnedTitle> ResultListView::pinnedTitle() const
{
    if (!m_model.hasHeaders()) {
        return std::nullopt;
    }
    const QModelIndex top = indexAt(QPoint(1, 0));
    if (!top.isValid()) {
        return std::nullopt;
    }
    const int headerRow = m_model.headerRowFor(top.row());
    if (headerRow < 0 || visualRect(m_model.index(headerRow)).top() >= 0) {
        return std::nullopt; // no section, or its own title row is fully in view at the top
    }
    // One title at a time: the strip rests on the section's last row as that row reaches it, so the next title
    // never shows under a title whose rows have gone, and the last row shows whole, margins and all.
    const int height = ResultRowDelegate::headerHeight();
    int lastRow = -1;
    for (int row = top.row() + 1; row < m_model.rowCount(); ++row) {
        if (m_model.kind(row) == ResultListModel::Kind::header) {
            lastRow = row - 1;
            break;
        }
        if (visualRect(m_model.index(row)).top() > viewport()->height()) {
            break; // the next title is out of sight: nothing pushes
        }
    }
    int stripTop = 0;
    if (lastRow > headerRow) {
        stripTop = std::min(0, visualRect(m_model.index(lastRow)).top() - height);
    } else if (lastRow == headerRow) {
        stripTop = std::min(0, visualRect(m_model.index(headerRow + 1)).top() - height); // an empty section
    }
    if (stripTop <= -height) {
        return std::nullopt;
    }
    return PinnedTitle{headerRow, stripTop};
}

void ResultListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    const std::optional<PinnedTitle> pinned = pinnedTitle();
    if (!pinned) {
        return;
    }
    QPainter painter(viewport());
    const QRectF strip(0, pinned->top, viewport()->width(), ResultRowDelegate::headerHeight());
    // The panel's own fill under the strip, so rows do not show through the translucent title fill.
    WindowStyle::paintPanelSurface(painter, strip, palette());
    ResultRowDelegate::paintHeader(&painter, strip, m_model.headerTitle(pinned->headerRow), palette());
}

void ResultListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // The pinned title does not move with the rows: a scroll that shifted the painted pixels would carry it along.
    if (m_model.hasHeaders()) {
        viewport()->update();
    }
}

void ResultListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // The list is often sized after the selection was set (the section lays out once shown): keep the row centred.
    if (event->size().height() != event->oldSize().height() && m_centred >= 0 && !isScrolling()) {
        centreOn(m_centred, false);
    }
}

void ResultListView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex();
    event->accept();
}

void ResultListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex released = indexAt(event->position().toPoint());
    // The pinned title covers the rows under it: a click there is a click on the title.
    const std::optional<PinnedTitle> pinned = pinnedTitle();
    const bool onPinnedTitle = pinned && event->position().y() < pinned->top + ResultRowDelegate::headerHeight();
    const bool click =
        event->button() == Qt::LeftButton && released.isValid() && released == m_pressed && !onPinnedTitle;
    m_pressed = QModelIndex();
    event->accept();
    if (!click) {
        return;
    }
    const int flat = m_model.flatIndex(released.row());
    if (flat >= 0) {
        Q_EMIT resultClicked(flat);
    }
}

void ResultListView::mouseMoveEvent(QMouseEvent *event)
{
    // Hover only: no drag selection, no drag and drop.
    event->accept();
}

void ResultListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click already ran the row; a double click must not run it twice.
    event->accept();
}

} // namespace mivolk
