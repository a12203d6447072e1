#pragma once

#include "ui/components/message_box_fit.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

namespace mivolk::test {

// A shown message box is wide enough for its window title in bold beside the window manager's icon and close
// button, and shows its text and informative text whole, each paragraph on one line; only in a box as wide as its
// screen lets it be may a paragraph wrap. A text known to be longer than that (longerThanTheBox) must wrap.
inline void expectFitsItsTitleAndText(QMessageBox &box, bool longerThanTheBox = false)
{
    const std::string title = box.windowTitle().toStdString();
    ASSERT_TRUE(box.isVisible()) << title;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics titleMetrics(titleFont);
    EXPECT_GE(box.width(), titleMetrics.horizontalAdvance(box.windowTitle()) + 4 * titleMetrics.height()) << title;
    const int widest = maximumMessageBoxWidth(*box.screen());
    EXPECT_LE(box.width(), widest) << title;
    EXPECT_LE(box.frameGeometry().width(), box.screen()->availableGeometry().width()) << title;

    bool wraps = false;
    for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto *label = box.findChild<QLabel *>(QLatin1String(name));
        if (label == nullptr || label->text().isEmpty()) {
            continue;
        }
        const std::string what = title + " / " + label->text().toStdString();
        if (!label->wordWrap()) {
            EXPECT_LE(label->sizeHint().width(), label->width()) << what;
            continue;
        }
        const int needed = label->heightForWidth(label->width());
        EXPECT_GE(label->height(), needed) << what;
        if (needed != label->heightForWidth(QWIDGETSIZE_MAX)) {
            wraps = true;
            EXPECT_EQ(box.width(), widest) << what << ": wraps at " << label->width() << " px";
        }
    }
    if (longerThanTheBox) {
        EXPECT_TRUE(wraps) << title;
    }
}

} // namespace mivolk::test
