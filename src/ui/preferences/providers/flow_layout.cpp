/*
 * A QLayout that keeps its own item list and sets each item at its size hint, left to right,
 * wrapping into rows. measure applies the same break rule as setGeometry without placing anything,
 * and heightForWidth and sizeHint are built on it, so the height a parent reserves matches the
 * placement. The layout owns its layout items and deletes them in its destructor.
 */
#include "ui/preferences/providers/flow_layout.h"

#include <QtWidgets/QWidget>

namespace mivolk {

FlowLayout::FlowLayout(int spacing, QWidget *parent) : QLayout(parent), m_spacing(spacing)
{
    // Margins start at zero; measure leaves margins out, and its callers add them back.
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Deleting a layout item does not delete its widget, so widgets stay with their parent.
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // An index out of range gives nullptr, which is how Qt's loops over a layout know to stop.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize FlowLayout::measure(std::optional<int> width) const
{
    if (m_items.isEmpty()) {
        return {0, 0};
    }
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    int widest = 0;
    for (const QLayoutItem *item : m_items) {
        const QSize size = item->sizeHint();
        // With width 100, spacing 6 and three 40-wide items, the second starts at 46 and ends at
        // 86, and the third would end at 132, so it starts a new row; widest ends up 86.
        if (width && x + size.width() > *width) {
            y += rowHeight + m_spacing;
            x = 0;
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, size.height());
        // widest is taken before the spacing is added, so trailing spacing never widens the
        // result.
        widest = std::max(widest, x + size.width());
        x += size.width() + m_spacing;
    }
    return {widest, y + rowHeight};
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // The side margins are taken out of the width before measuring, and the top and bottom margins
    // are added to the height.
    return measure(width - margins.left() - margins.right()).height() + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // With no width, everything lies on one row: the width is the sum of the item widths plus the
    // spacing between them.
    return measure(std::nullopt).grownBy(margins);
}

QSize FlowLayout::minimumSize() const
{
    // Narrow enough to wrap down to the widest single widget.
    QSize size(0, 0);
    for (const QLayoutItem *item : m_items) {
        size = size.expandedTo(item->sizeHint());
    }
    return size.grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect bounds = rect.marginsRemoved(contentsMargins());
    const int rightEdge = bounds.x() + bounds.width();
    int x = bounds.x();
    int y = bounds.y();
    int rowHeight = 0;
    // as_const keeps the range loop from detaching the shared QList.
    for (QLayoutItem *item : std::as_const(m_items)) {
        const QSize size = item->sizeHint();
        // This is the same test as in measure, but in absolute coordinates from the margin-reduced
        // rectangle.
        if (x + size.width() > rightEdge) {
            x = bounds.x();
            y += rowHeight + m_spacing;
            rowHeight = 0;
        }
        item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
}

} // namespace mivolk
