#pragma once

#include "support/event_loop.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <functional>

namespace mivolk::test {

// Clicks a widget once a person could: it is shown and enabled and its layout has given it room for the point. A
// widget that a rebuild has only just made can still be mid-layout on a loaded machine (a switch 38 wide and 0 high),
// and a click on an empty rectangle is lost. at: the point in the widget, asked again as the layout settles; its
// middle by default.
inline bool clickWhenPlaced(QWidget *widget, const std::function<QPoint()> &at = {},
                            Qt::MouseButton button = Qt::LeftButton)
{
    const auto point = [&] { return at ? at() : widget->rect().center(); };
    const bool placed = runEventsUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return widget->isVisible() && widget->isEnabled() && widget->rect().contains(point());
    });
    if (placed) {
        QTest::mouseClick(widget, button, {}, point());
    }
    return placed;
}

} // namespace mivolk::test
