#include "ui/preferences/settings_window.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLayout>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

SettingsWindow::SettingsWindow(SettingsTabFactories factories, std::function<void()> onClosed, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_onClosed(std::move(onClosed))
{
    setWindowTitle(QStringLiteral("Mivolk Settings"));
    setObjectName(QStringLiteral("SettingsWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window keeps its own minimum (updateMinimumSize); the layout must not replace it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_view = new SettingsView(std::move(factories), this);
    layout->addWidget(m_view);
    resize(kWidth, kHeight);
    updateMinimumSize();
    // At the first opening the window has no place yet: the middle of the screen, as at every later one.
    positionWindow();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::showWindow()
{
    // Every tab built before the window comes on screen (only the chosen one is told it is shown): the window opens
    // at the size its largest tab needs at the font in use, so that choosing a tab never makes it grow or move.
    m_view->buildPages();
    // What holds the pages just built has not heard of them yet (their requests wait in the queue, and a hidden
    // tab's go no further than the tab): every size kept on the way up is worked out afresh, so the window is sized
    // and placed for what the pages need before it is shown, not grown once it is on screen.
    for (QWidget *each : findChildren<QWidget *>()) {
        each->updateGeometry();
    }
    for (QLayout *each : findChildren<QLayout *>()) {
        each->invalidate();
    }
    updateMinimumSize();
    positionWindow();
    show();
    raise();
    if (!m_activate || !m_activate(winId())) {
        activateWindow();
    }
}

void SettingsWindow::hideWindow()
{
    hide();
}

void SettingsWindow::positionWindow()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect visible = screen->availableGeometry();
    // move() places the frame; the frame's size is known once the window manager has framed the window.
    const QSize frame = isVisible() ? frameGeometry().size() : size();
    move(visible.x() + (visible.width() - frame.width()) / 2, visible.y() + (visible.height() - frame.height()) / 2);
}

void SettingsWindow::updateMinimumSize()
{
    QSize needed = layout()->totalMinimumSize().expandedTo(QSize(kWidth, kHeight));
    const QSize frame = frameGeometry().size() - size();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        needed = needed.boundedTo(screen->availableGeometry().size() - frame);
    }
    if (needed == minimumSize()) {
        return;
    }
    const QRect before = frameGeometry();
    setMinimumSize(needed); // a smaller window grows to it
    if (!isVisible() || screen == nullptr) {
        return;
    }
    // Sized before its frame was known, a window as large as the screen's free area sticks out of it by the frame.
    resize(size().boundedTo(screen->availableGeometry().size() - frame));
    if (frameGeometry().size() == before.size()) {
        return;
    }
    // Grown on screen: about its middle, and kept in the screen's free area.
    const QRect visible = screen->availableGeometry();
    QRect grown(QPoint(), size() + frame);
    grown.moveCenter(before.center());
    grown.moveLeft(qBound(visible.left(), grown.left(), visible.right() + 1 - grown.width()));
    grown.moveTop(qBound(visible.top(), grown.top(), visible.bottom() + 1 - grown.height()));
    move(grown.topLeft());
}

bool SettingsWindow::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A tab was built or changed what it needs, or the font changed; or the window is on screen in its frame, whose
    // size is known from then on.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::WindowActivate) {
        updateMinimumSize();
    }
    return handled;
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_view->viewShown();
}

void SettingsWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_view->viewHidden();
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    // Kept for the rest of the run: closing only hides it.
    event->accept();
    if (m_onClosed) {
        m_onClosed();
    }
}

} // namespace mivolk
