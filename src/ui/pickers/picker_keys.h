#pragma once

#include <QtCore/QString>

#include <functional>
#include <utility>

class QKeyEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace mivolk {

// The keys every picker answers alike: Return (or Enter) confirms, Escape cancels. True when the key was one of them.
bool answerPickerKey(const QKeyEvent &event, const std::function<void()> &confirm, const std::function<void()> &cancel);

// Runs a presenter's callback through a copy of it: the presenter may delete the view from inside it.
template <class Callback, class... Args>
void callPresenter(const Callback &callback, Args &&...args)
{
    if (const Callback copy = callback) {
        copy(std::forward<Args>(args)...);
    }
}

// A picker's top: the title ("pickerTitle", headline font) over the subtitle ("pickerSubtitle", caption font,
// secondary), both centred, with the standard padding. More lines go into column.
struct PickerHeader {
    QWidget *box = nullptr;
    QVBoxLayout *column = nullptr;
    QLabel *title = nullptr;
    QLabel *subtitle = nullptr;

    static PickerHeader make(QWidget *parent, const QString &title, const QString &subtitle, int spacing = 4);
};

// A picker's bottom row: "Cancel" at the leading edge, the confirming button (the default one) at the trailing edge,
// with the standard padding. Neither button takes Return for itself: the picker answers it.
struct PickerFooter {
    QWidget *row = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *confirm = nullptr;

    static PickerFooter make(QWidget *parent, const QString &confirmTitle = QString());
};

} // namespace mivolk
