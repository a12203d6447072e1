#include "ui/pickers/picker_keys.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

namespace mivolk {

bool answerPickerKey(const QKeyEvent &event, const std::function<void()> &confirm, const std::function<void()> &cancel)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        confirm();
        return true;
    case Qt::Key_Escape:
        cancel();
        return true;
    default:
        return false;
    }
}

PickerFooter PickerFooter::make(QWidget *parent, const QString &confirmTitle)
{
    constexpr int kPadding = 12; // the platform's standard padding
    PickerFooter footer;
    footer.row = new QWidget(parent);
    auto *row = new QHBoxLayout(footer.row);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    footer.cancel = new QPushButton(QStringLiteral("Cancel"), footer.row);
    footer.cancel->setAutoDefault(false);
    footer.confirm = new QPushButton(confirmTitle, footer.row);
    footer.confirm->setAutoDefault(false);
    footer.confirm->setDefault(true);
    row->addWidget(footer.cancel);
    row->addStretch(1);
    row->addWidget(footer.confirm);
    return footer;
}

} // namespace mivolk
