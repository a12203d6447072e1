#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace mivolk::test {

// Shows the widget as its own window and waits until it has the keyboard.
inline void showActive(QWidget &widget)
{
    widget.show();
    QApplication::setActiveWindow(&widget);
    widget.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget, 10000));
}

// A key to whichever widget has the focus, as the keyboard would send it.
inline void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
}

} // namespace mivolk::test
