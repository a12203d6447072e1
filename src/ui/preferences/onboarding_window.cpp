#include "ui/preferences/onboarding_window.h"

#include "preferences/onboarding_view_model.h"
#include "ui/preferences/onboarding_view.h"
#include "ui/style/window_style.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

OnboardingWindow::OnboardingWindow(KeyCombination launcherKey, std::function<void()> onComplete,
                                   std::function<void()> onClosed, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_model(std::make_unique<OnboardingViewModel>(launcherKey, std::move(onComplete))),
      m_onClosed(std::move(onClosed))
{
    setWindowTitle(OnboardingViewModel::windowTitle());
    setObjectName(QStringLiteral("OnboardingWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Under a compositor the panel's rounded corners show what is behind the window.
    WindowStyle::prepareTranslucentWindow(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // As large as the view, which is 500 x 400 unless the font in use needs more; never resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_view = new OnboardingView(*m_model, this);
    layout->addWidget(m_view);
    layout->activate(); // the size holds from the start: the first placement counts on it
}

OnboardingWindow::~OnboardingWindow() = default;

void OnboardingWindow::showWindow()
{
    m_placedWithFrame = false;
    centerWithOffset();
    show();
    raise();
    activateWindow();
}

void OnboardingWindow::hideWindow()
{
    hide();
}

void OnboardingWindow::centerWithOffset()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect visible = screen->availableGeometry();
    // The frame, title bar included, once the window manager has framed the window.
    const QSize frame = isVisible() ? frameGeometry().size() : size();
    // Screen coordinates grow downwards here: lower on the screen is a larger y.
    move(visible.x() + (visible.width() - frame.width()) / 2,
         visible.y() + (visible.height() - frame.height()) / 2 + kOffsetBelowCentre);
}

bool OnboardingWindow::event(QEvent *event)
{
    // A deleteLater() ends in here: the window is gone once the base class has handled it, so nothing of it is read.
    if (event->type() == QEvent::DeferredDelete) {
        return QWidget::event(event);
    }
    const bool handled = QWidget::event(event);
    // Before the window manager frames the window its title bar is unknown, and the first placement leaves the
    // frame's middle half a title bar too low: placed once more as soon as the frame is known.
    if (!m_placedWithFrame && isVisible() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::WindowActivate) &&
        frameGeometry().size() != size()) {
        m_placedWithFrame = true;
        centerWithOffset();
    }
    return handled;
}

void OnboardingWindow::closeEvent(QCloseEvent *event)
{
    // The close button does not finish: the window opens again at the next start.
    event->accept();
    if (m_onClosed) {
        m_onClosed();
    }
}

} // namespace mivolk
