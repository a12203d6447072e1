/*
 * Holds the parts every picker shares. answerPickerKey maps Return/Enter and Escape onto the
 * caller's confirm and cancel functions. Two factories build a centred title-and-subtitle header
 * and a Cancel/confirm footer with the same padding. The factories return plain structs of raw
 * widget pointers, all owned through Qt's parent tree by the parent passed in.
 */
#include "ui/pickers/picker_keys.h"

#include "ui/pickers/picker_style.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

bool answerPickerKey(const QKeyEvent &event, const std::function<void()> &confirm, const std::function<void()> &cancel)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Neither function is checked before the call; an empty std::function would throw
        // std::bad_function_call.
        confirm();
        return true;
    case Qt::Key_Escape:
        cancel();
        return true;
    default:
        // Any other key returns false so the caller can pass the event on.
        return false;
    }
}

namespace {

constexpr int kPadding = 12; // the platform's standard padding

} // namespace

PickerHeader PickerHeader::make(QWidget *parent, const QString &title, const QString &subtitle, int spacing)
{
    using Text = PickerStyle::Text;
    using Tone = PickerStyle::Tone;
    PickerHeader header;
    header.box = new QWidget(parent);
    header.column = new QVBoxLayout(header.box);
    header.column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    header.column->setSpacing(spacing);
    header.title = PickerStyle::label(title, Text::headline, Tone::primary, header.box);
    // The object names let the two labels be found by name from outside the struct.
    header.title->setObjectName(QStringLiteral("pickerTitle"));
    header.subtitle = PickerStyle::label(subtitle, Text::caption, Tone::secondary, header.box);
    header.subtitle->setObjectName(QStringLiteral("pickerSubtitle"));
    header.column->addWidget(header.title, 0, Qt::AlignHCenter);
    header.column->addWidget(header.subtitle, 0, Qt::AlignHCenter);
    return header;
}

PickerFooter PickerFooter::make(QWidget *parent, const QString &confirmTitle)
{
    PickerFooter footer;
    footer.row = new QWidget(parent);
    auto *row = new QHBoxLayout(footer.row);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    footer.cancel = new QPushButton(QStringLiteral("Cancel"), footer.row);
    // With autoDefault off on both buttons, focusing Cancel does not make it the Return target;
    // only confirm is marked as the default.
    footer.cancel->setAutoDefault(false);
    footer.confirm = new QPushButton(confirmTitle, footer.row);
    footer.confirm->setAutoDefault(false);
    footer.confirm->setDefault(true);
    row->addWidget(footer.cancel);
    // The stretch pushes Cancel to the leading edge and the confirm button to the trailing edge.
    row->addStretch(1);
    row->addWidget(footer.confirm);
    return footer;
}

} // namespace mivolk
