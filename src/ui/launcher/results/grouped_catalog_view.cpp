/*
 * Shows either the catalog list or, while a scan runs and no row exists yet, a centred spinner
 * with a loading line, as the two pages of a stacked layout. The view owns its model, row delegate
 * and list. setSections(), setLoading(), setCompact() and setSelectedIndex() push state into them,
 * and preferredHeight() reports how tall the current page wants to be so the caller can size the
 * panel. Spinner repaints on a 50 ms timer that runs only while it is shown.
 */
#include "ui/launcher/results/grouped_catalog_view.h"

#include "ui/launcher/results/result_list_model.h"
#include "ui/launcher/results/result_list_view.h"
#include "ui/launcher/results/result_row_delegate.h"
#include "ui/launcher/results/result_style.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {
constexpr int kLoadingHeight = 120;
}

Spinner::Spinner(int side, QWidget *parent) : QWidget(parent), m_side(side), m_timer(new QTimer(this))
{
    setFixedSize(side, side);
    m_timer->setInterval(50);
    // qOverload picks QWidget's argument-free update() so each timer tick repaints the whole
    // spinner.
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ResultStyle::paintSpinner(painter, QRectF(rect()).adjusted(1, 1, -1, -1), ResultStyle::secondary(palette()));
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Starting on show and stopping on hide means a hidden spinner causes no repaints.
    m_timer->start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

GroupedCatalogView::GroupedCatalogView(QWidget *parent)
    : QWidget(parent), m_model(new ResultListModel(this)), m_delegate(new ResultRowDelegate(*m_model, this)),
      m_list(new ResultListView(*m_model, *m_delegate, this)), m_loading(new QWidget(this)),
      m_stack(new QStackedLayout(this))
{
    auto *column = new QVBoxLayout(m_loading);
    column->setSpacing(8);
    column->addStretch(1);
    auto *spinner = new Spinner(16, m_loading);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    m_loadingText = new QLabel(QStringLiteral("Loading tools..."), m_loading);
    m_loadingText->setTextFormat(Qt::PlainText);
    m_loadingText->setFont(ResultStyle::makeFont(12));
    column->addWidget(m_loadingText, 0, Qt::AlignHCenter);
    // Must follow the creation of m_loadingText; it runs once here because changeEvent() only
    // handles later palette changes.
    applyColors();
    column->addStretch(1);

    m_stack->setContentsMargins(0, 0, 0, 0);
    // The list is added first, so it is the current page until setLoading() picks another.
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_loading);
    setMaximumHeight(ResultListView::kMaxHeight);
    connect(m_list, &ResultListView::resultClicked, this, &GroupedCatalogView::selected);
}

GroupedCatalogView::~GroupedCatalogView() = default;

void GroupedCatalogView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

void GroupedCatalogView::applyColors()
{
    QPalette textPalette = palette();
    textPalette.setColor(QPalette::WindowText, ResultStyle::secondary(palette()));
    m_loadingText->setPalette(textPalette);
}

void GroupedCatalogView::setSections(const QList<CatalogSection> &sections)
{
    // When rows appear where there were none, the selection is treated as new, so the next
    // setSelectedIndex() highlights without scrolling.
    const bool wasEmpty = m_model->rowCount() == 0;
    m_model->setSections(sections);
    if (wasEmpty && m_model->rowCount() > 0) {
        m_hasSelection = false;
    }
    // Re-evaluates the page, because the row count that decides it may have just changed.
    setLoading(m_scanning);
}

void GroupedCatalogView::setLoading(bool scanning)
{
    m_scanning = scanning;
    // The loading page needs both a running scan and zero rows; once any row arrives the list
    // shows even if the scan goes on.
    m_stack->setCurrentWidget(isShowingLoadingState() ? m_loading : static_cast<QWidget *>(m_list));
}

bool GroupedCatalogView::isShowingLoadingState() const
{
    return m_scanning && m_model->rowCount() == 0;
}

void GroupedCatalogView::setCompact(bool compact)
{
    if (compact == m_delegate->isCompact()) {
        return;
    }
    m_delegate->setCompact(compact);
    // Compact mode changes row heights in the delegate, so the list has to lay out its items again
    // and repaint.
    m_list->doItemsLayout();
    m_list->viewport()->update();
}

void GroupedCatalogView::setLoadingActions(const QSet<QString> &ids)
{
    m_model->setLoadingActions(ids);
}

void GroupedCatalogView::setAppIconLookup(std::function<QIcon(const QString &)> lookup)
{
    m_delegate->setAppIconLookup(std::move(lookup));
}

void GroupedCatalogView::setSelectedIndex(int flatIndex)
{
    // Scrolls only on a real change after an earlier selection. Calls with 0, then 0, then 3
    // scroll only on the third; the first call just highlights.
    const bool changed = m_hasSelection && flatIndex != m_model->selectedFlatIndex();
    m_model->setSelectedFlatIndex(flatIndex);
    m_hasSelection = true;
    if (changed) {
        m_list->centreOn(flatIndex);
    }
}

int GroupedCatalogView::preferredHeight() const
{
    // The loading page asks for a fixed 120 pixels; the list asks for the height of its rows.
    return isShowingLoadingState() ? kLoadingHeight : m_list->contentHeight();
}

} // namespace mivolk
