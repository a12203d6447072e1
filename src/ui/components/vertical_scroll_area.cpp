#include "ui/components/vertical_scroll_area.h"

#include <QtCore/QEvent>
#include <QtWidgets/QScrollBar>

namespace mivolk {

VerticalScrollArea::VerticalScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize VerticalScrollArea::minimumSizeHint() const
{
    QSize hint = QScrollArea::minimumSizeHint();
    if (const QWidget *content = widget()) {
        // The content's layout may ask for more than a minimum set on the content itself.
        const int needed = qMax(content->minimumSizeHint().width(), content->minimumWidth());
        // The bar is reserved: content that grows taller must not then be cut at the right.
        const int bar = verticalScrollBar()->sizeHint().width();
        hint.setWidth(qMax(hint.width(), needed + bar + 2 * frameWidth()));
    }
    return hint;
}

bool VerticalScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // The content's layout changed: its minimum width, and so this area's, may have too.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace mivolk
