#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QDialog>

#include <functional>

class QPalette;

namespace mivolk {

// A named colour of the library views ("purple", "teal", ...), or the dimmed text colour for "secondary".
QColor libraryColor(const QString &name, const QPalette &palette);

// A library view shown as a sheet: a window-modal dialog over the presenter's window, at the view's size; given a
// larger window, the view stays centred in it. Escape and the window's close button cancel through the view's own
// cancel; the sheet never closes itself: the presenter closes it (close() or deleteLater()) once it has the answer.
class LibrarySheet final : public QDialog {
    Q_OBJECT
public:
    LibrarySheet(QWidget *view, const QString &title, std::function<void()> onCancel, QWidget *parent);

    QWidget *view() const { return m_view; }

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *m_view;
    std::function<void()> m_onCancel;
};

} // namespace mivolk
