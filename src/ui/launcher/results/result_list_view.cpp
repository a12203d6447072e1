#include "ui/launcher/results/result_list_view.h"

#include "ui/launcher/results/result_list_model.h"
#include "ui/launcher/results/result_row_delegate.h"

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
    qint64 height = 0;
    const int rows = m_model.rowCount();
    const int rowHeight = ResultRowDelegate::rowHeight(m_delegate.isCompact());
    if (!m_model.hasHeaders()) {
        height = static_cast<qint64>(rows) * rowHeight;
    } else {
        for (int row = 0; row < rows && height < kMaxHeight; ++row) {
            height +=
                m_model.kind(row) == ResultListModel::Kind::header ? ResultRowDelegate::headerHeight() : rowHeight;
        }
    }
    return static_cast<int>(std::min<qint64>(height, kMaxHeight));
}

QSize ResultListView::sizeHint() const
{
    return {QListView::sizeHint().width(), contentHeight()};
}

void ResultListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    m_pinnedBottom = 0;
    if (!m_model.hasHeaders()) {
        return;
    }
    // The title of the section under the top edge stays pinned there until the next title pushes it up.
    const QModelIndex top = indexAt(QPoint(1, 0));
    if (!top.isValid()) {
        return;
    }
    const int headerRow = m_model.headerRowFor(top.row());
    if (headerRow < 0) {
        return;
    }
    const int height = ResultRowDelegate::headerHeight();
    qreal y = 0;
    const QRect own = visualRect(m_model.index(headerRow));
    if (own.top() >= 0) {
        return; // the title row is itself fully in view at the top
    }
    for (int row = top.row() + 1; row < m_model.rowCount(); ++row) {
        if (m_model.kind(row) == ResultListModel::Kind::header) {
            const QRect next = visualRect(m_model.index(row));
            if (next.top() < height) {
                y = next.top() - height;
            }
            break;
        }
        if (visualRect(m_model.index(row)).top() > height) {
            break;
        }
    }
    QPainter painter(viewport());
    const QRectF strip(0, y, viewport()->width(), height);
    m_pinnedBottom = qRound(strip.bottom());
    // Opaque under the strip so rows do not show through the translucent title fill.
    painter.fillRect(strip, palette().color(QPalette::Window));
    ResultRowDelegate::paintHeader(&painter, strip, m_model.headerTitle(headerRow), palette());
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
    const bool onPinnedTitle = event->position().y() < m_pinnedBottom;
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
