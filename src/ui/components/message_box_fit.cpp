#include "ui/components/message_box_fit.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QScreen>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

#include <algorithm>

namespace mivolk {

namespace {

// The window manager's title bar holds the window icon and up to three buttons beside the title, each about one
// and a half lines of its font high and wide, with some padding around them.
constexpr int kTitleBarRoomInLines = 7;

// The width at which the label shows each of its paragraphs on one line.
int oneLineWidth(QLabel *label)
{
    if (label == nullptr || label->text().isEmpty()) {
        return 0;
    }
    const bool wrap = label->wordWrap();
    label->setWordWrap(false);
    const int width = label->sizeHint().width();
    label->setWordWrap(wrap);
    return width;
}

} // namespace

int maximumMessageBoxWidth(const QScreen &screen)
{
    const int available = screen.availableGeometry().width();
    return available <= 1024 ? available : std::min(available - 480, 1000);
}

void fitMessageBoxToText(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"), Qt::FindDirectChildrenOnly);
    const int index = grid != nullptr && label != nullptr ? grid->indexOf(label) : -1;
    if (index < 0) {
        return;
    }
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);

    // The box is as wide as its layout's minimum; the text column is the part that can give the texts room. What
    // the box needs beside it (margins, icon, indent) shows against a minimum larger than anything else in the box.
    constexpr int probe = 100000;
    grid->setColumnMinimumWidth(column, probe);
    const int besideText = grid->totalMinimumSize().width() - probe;

    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics titleMetrics(titleFont);
    const int titleWidth =
        titleMetrics.horizontalAdvance(box.windowTitle()) + kTitleBarRoomInLines * titleMetrics.height();

    auto *informative =
        box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"), Qt::FindDirectChildrenOnly);
    const int textWidth = std::max({oneLineWidth(label), oneLineWidth(informative), titleWidth - besideText});
    grid->setColumnMinimumWidth(column, std::clamp(textWidth, 0, maximumMessageBoxWidth(*box.screen()) - besideText));
}

} // namespace mivolk
