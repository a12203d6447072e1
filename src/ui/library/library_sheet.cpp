#include "ui/library/library_sheet.h"

#include "ui/pickers/picker_style.h"
#include "ui/style/symbol_icons.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

QColor libraryColor(const QString &name, const QPalette &palette)
{
    return name == QLatin1String("secondary") ? PickerStyle::color(PickerStyle::Tone::secondary, palette)
                                              : SystemColors::named(name);
}

LibrarySheet::LibrarySheet(QWidget *view, const QString &title, std::function<void()> onCancel, QWidget *parent)
    : QDialog(parent), m_view(view), m_onCancel(std::move(onCancel))
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view->setParent(this);
    // The view keeps its own frame; a window manager may make the window larger than that, and the view then sits
    // in the middle of it.
    layout->addWidget(view, 0, Qt::AlignCenter);
    setFixedSize(view->sizeHint().expandedTo(view->minimumSize()));
}

void LibrarySheet::reject()
{
    if (const auto cancel = m_onCancel) {
        cancel();
    }
}

void LibrarySheet::closeEvent(QCloseEvent *event)
{
    if (isVisible() && m_onCancel) {
        // The window's close button cancels; the presenter closes the sheet in answer.
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace mivolk
