#include "ui/launcher/launcher_window.h"

#include "base/app_logger.h"
#include "base/notification_center.h"
#include "base/toast_manager.h"
#include "launcher/launcher_geometry.h"
#include "platform/panel_window_hints.h"
#include "system/app_focus_observer.h"
#include "system/paste_simulator.h"
#include "system/permission_manager.h"
#include "ui/launcher/launcher_view.h"
#include "ui/style/window_style.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QMoveEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {

// Log lines show flags as words.
const char *boolText(bool value)
{
    return value ? "true" : "false";
}

QScreen *mainScreen()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos())) {
        return screen;
    }
    return QGuiApplication::primaryScreen();
}

} // namespace

LauncherWindow::LauncherWindow(Services services, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_services(services)
{
    setWindowTitle(QStringLiteral("Mivolk"));
    setObjectName(QStringLiteral("LauncherWindow"));
    WindowStyle::prepareTranslucentWindow(this);
    resize(static_cast<int>(LauncherGeometry::kWidth), static_cast<int>(LauncherGeometry::kInitialHeight));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("LauncherContent"));
    layout->addWidget(m_content);

    connect(&m_services.notifications, &NotificationCenter::posted, this, &LauncherWindow::handleNotification);
}

LauncherWindow::~LauncherWindow() = default;

void LauncherWindow::setView(LauncherView *view)
{
    m_view = view;
    view->setParent(m_content);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    connect(view, &LauncherView::idealHeightChanged, this, [this] { updateWindowHeight(m_lastResultCount); });
    connect(view, &LauncherView::paintedRegionChanged, this, &LauncherWindow::updateShape);
    updateShape();
}

double LauncherWindow::targetHeight(long long resultCount, double screenHeight) const
{
    const double rule = WindowHeightCalculator::calculateWithCap(resultCount, screenHeight);
    if (m_view == nullptr) {
        return rule;
    }
    // The rule counts result rows only; the catalog and the empty state are not rows, so the panel never gets
    // less room than its content needs (within the screen).
    return std::max(rule, std::min<double>(m_view->idealHeight(), screenHeight));
}

QPoint LauncherWindow::originOn(const QRect &visibleFrame) const
{
    return LauncherGeometry::centeredOrigin(QRectF(visibleFrame), QSizeF(size())).toPoint();
}

void LauncherWindow::show()
{
    qCDebug(AppLogger::launcherWindow(), "🚪 LauncherWindow.show() called");
    if (!settlePendingPaste()) {
        return; // shown once the paste is over
    }
    // A panel hidden a moment ago may still be in the window manager's hands. Mapped again before the manager has
    // let go of it, the map goes to the frame the manager is taking down: the panel stays off screen while it counts
    // as shown, and what is typed goes elsewhere. It is shown once the manager is done (nativeEvent() sees that).
    if (!isVisible() && m_shownBefore && !m_services.panelHints->isWithdrawn(winId())) {
        if (!m_withdrawalWait) {
            qCDebug(AppLogger::launcherWindow(), "⏳ The window manager still holds the last showing: waiting for it");
            m_withdrawalWait = m_services.scheduler.schedule(kWithdrawalWait, [self = QPointer(this)] {
                if (self && self->m_withdrawalWait) {
                    self->m_withdrawalWait.reset();
                    self->showNow();
                }
            });
        }
        return;
    }
    showNow();
}

void LauncherWindow::showNow()
{
    if (m_withdrawalWait) {
        m_services.scheduler.cancel(*m_withdrawalWait);
        m_withdrawalWait.reset();
    }
    centerOnScreen();
    // At every opening, before the map: the window manager dropped the marks when it let go of the last showing, and
    // reads them as it maps the panel (the toolkit's own state written at the map keeps them).
    if (m_services.panelHints != nullptr) {
        m_services.panelHints->applyFloatingPanelHints(winId());
        m_shownBefore = true;
    }
    qCDebug(AppLogger::launcherWindow(), "🎯 Activating app for launcher visibility");
    qCDebug(AppLogger::launcherWindow(), "📺 Making launcher window key and ordering front");
    QWidget::show();
    raise();
    // Asked as a pager asks: a window manager that keeps the keyboard from other applications' requests (kwin's
    // stricter focus-stealing settings) would leave the keyboard with the window in front.
    if (!m_services.permissions.tracker().activateOwnWindow(static_cast<std::uint32_t>(winId()))) {
        activateWindow();
    }
    qCDebug(AppLogger::launcherWindow(), "✅ LauncherWindow show completed - isVisible: %s, isKeyWindow: %s",
            boolText(isVisible()), boolText(isActiveWindow()));

    QMetaObject::invokeMethod(
        this, [this] { ensureFocus(); }, Qt::QueuedConnection);
}

void LauncherWindow::ensureFocus()
{
    // The view focuses its search field on each request; three tries cover a window manager that takes a moment
    // to hand over focus.
    for (int ms : {50, 100, 200}) {
        m_services.scheduler.schedule(std::chrono::milliseconds(ms), [self = QPointer(this)] {
            if (self) {
                self->m_services.notifications.post(QStringLiteral("shouldFocusSearchField"));
            }
        });
    }
}

void LauncherWindow::hide(bool restoreFocus, std::function<void()> pasteAfterHide)
{
    qCDebug(AppLogger::launcherWindow(), "🙈 LauncherWindow.hide() called with restoreFocus: %s, pasteAfterHide: %s",
            boolText(restoreFocus), boolText(static_cast<bool>(pasteAfterHide)));
    m_preventAutoClose = false;
    m_showAfterPaste = false;
    if (m_withdrawalWait) {
        m_services.scheduler.cancel(*m_withdrawalWait);
        m_withdrawalWait.reset();
    }
    QWidget::hide();

    if (restoreFocus) {
        const std::optional<RunningApplication> previous = m_services.permissions.lastActiveApplication();
        const bool activated = previous && m_services.permissions.tracker().activate(*previous);
        if (activated) {
            qCDebug(AppLogger::launcherWindow(), "🎯 Restored focus to app: %s",
                    qUtf8Printable(previous->displayName()));
            if (pasteAfterHide) {
                // Kept until either callback runs, so that the next opening can end it (the token may come after).
                auto over = std::make_shared<bool>(false);
                auto wait = m_services.focusObserver.waitUntilActive(
                    *previous, kPasteFocusTimeout,
                    [self = QPointer(this), over, paste = std::move(pasteAfterHide)] {
                        *over = true;
                        if (self) {
                            self->m_pasteFocusWait.reset();
                        }
                        paste();
                    },
                    [self = QPointer(this), over] {
                        *over = true;
                        if (self) {
                            self->m_pasteFocusWait.reset();
                            self->showPasteFallbackToast();
                        }
                    });
                if (!*over) {
                    m_pasteFocusWait = std::move(wait);
                }
            }
        } else if (pasteAfterHide) {
            // No application to paste into: the text is on the clipboard, and the user is told to paste it.
            showPasteFallbackToast();
        }
    } else {
        qCDebug(AppLogger::launcherWindow(), "🚫 Skipping focus restoration to allow natural focus change");
        if (pasteAfterHide) {
            showPasteFallbackToast();
        }
    }
    qCDebug(AppLogger::launcherWindow(), "✅ LauncherWindow hide completed - isVisible: %s", boolText(isVisible()));
}

bool LauncherWindow::settlePendingPaste()
{
    // Before the panel can take the keyboard again: a paste whose application has not come back yet is given up, one
    // waiting for the clipboard goes out first (once the hot key is let go) or not at all.
    if (std::shared_ptr<FocusObservationToken> wait = std::exchange(m_pasteFocusWait, nullptr)) {
        wait->cancel();
        showPasteFallbackToast();
    }
    if (m_services.paste == nullptr || !m_services.paste->isWaiting()) {
        return true;
    }
    // The panel shows from here, inside the call when no key is held; not when it was closed meanwhile (a click
    // elsewhere, the hot key again).
    m_showAfterPaste = true;
    m_services.paste->settle([self = QPointer(this)] {
        if (self && std::exchange(self->m_showAfterPaste, false)) {
            self->show();
        }
    });
    return false;
}

void LauncherWindow::showPasteFallbackToast()
{
    if (m_services.toasts != nullptr) {
        m_services.toasts->showToast(kPasteManuallyMessage, ToastType::info, 4.0);
    }
}

void LauncherWindow::centerOnScreen()
{
    QScreen *screen = mainScreen();
    if (screen == nullptr) {
        return;
    }
    m_placedOrigin = originOn(screen->availableGeometry());
    m_placementRequestsLeft = kPlacementRequests;
    move(*m_placedOrigin);
}

void LauncherWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible() && m_placedOrigin && pos() != *m_placedOrigin) {
        QMetaObject::invokeMethod(
            this, [this] { keepPlacement(); }, Qt::QueuedConnection);
    }
}

void LauncherWindow::keepPlacement()
{
    // Qt learns where the panel is from the window manager's reports. One of them, read while the manager is still
    // framing a just-mapped panel, says the screen's corner; and a manager may place a new window where it likes.
    // Until the panel is reported where show() put it, that place is asked for again: a few times per showing, so
    // as never to fight a manager that insists.
    if (!isVisible() || !m_placedOrigin || pos() == *m_placedOrigin || m_placementRequestsLeft == 0) {
        return;
    }
    --m_placementRequestsLeft;
    qCDebug(AppLogger::launcherWindow(), "📍 Reported at %d,%d: asking for %d,%d again", pos().x(), pos().y(),
            m_placedOrigin->x(), m_placedOrigin->y());
    move(*m_placedOrigin);
}

void LauncherWindow::setPanelHeight(int height)
{
    // Every size change carries the chosen place: Qt would otherwise send the place it last heard of with it, and
    // what it heard may be the corner read while the window manager was still framing the panel.
    const QRect placed(m_placedOrigin.value_or(pos()), size());
    setGeometry(LauncherGeometry::resizedKeepingTop(QRectF(placed), height).toRect());
}

void LauncherWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        syncKeyStatus();
    }
}

bool LauncherWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    if (m_services.panelHints != nullptr) {
        // Both looked at once Qt has taken the event in.
        if (m_services.panelHints->givesKeyboardFocus(eventType, message)) {
            QMetaObject::invokeMethod(
                this, [this] { syncKeyStatus(); }, Qt::QueuedConnection);
        }
        // The window manager's letting go of the last showing comes as events on the window (its reparenting to
        // the root window, its state removed).
        if (m_withdrawalWait && m_services.panelHints->isWithdrawn(winId())) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_withdrawalWait) {
                        showNow();
                    }
                },
                Qt::QueuedConnection);
        }
    }
    return QWidget::nativeEvent(eventType, message, result);
}

void LauncherWindow::syncKeyStatus()
{
    // The panel is key while the window system gives it the keyboard; Qt's view of that is not enough. Qt lets go
    // of its focus window only a while after that window lost the keyboard (in case another of its windows takes
    // it), so a panel shown again within that while gets the keyboard back without Qt reporting it, and Qt's late
    // letting go then reports a loss that is long over. And Qt counts its own request to activate a window as
    // granted when it sees it pass, also when it belongs to a showing hidden since and the focus is elsewhere.
    // Hidden as soon as hide() starts: Qt reports the loss while the window is still on screen.
    const bool shown = isVisible() && !isHidden();
    const bool key = shown && (m_services.panelHints != nullptr ? m_services.panelHints->holdsKeyboardFocus(winId())
                                                                : isActiveWindow());
    const bool changed = key != m_isKey;
    m_isKey = key;
    if (key && !isActiveWindow()) {
        // Typing would reach nothing while Qt counts the panel inactive.
        qCDebug(AppLogger::launcherWindow(), "🔑 The panel has the keyboard before Qt knows it: activating");
        QApplication::setActiveWindow(this);
    }
    if (changed) {
        if (key) {
            becomeKey();
        } else {
            resignKey();
        }
    }
}

void LauncherWindow::becomeKey()
{
    m_services.notifications.post(QStringLiteral("launcherWindowDidBecomeKey"));
}

void LauncherWindow::resignKey()
{
    qCDebug(AppLogger::launcherWindow(), "🔑 LauncherWindow resigned key");
    if (!m_preventAutoClose) {
        hide(false);
    }
}

void LauncherWindow::handleNotification(const QString &name, const QVariantMap &userInfo)
{
    if (name == QLatin1String("searchResultsDidChange")) {
        const QVariant count = userInfo.value(QStringLiteral("resultCount"));
        if (count.typeId() != QMetaType::Int && count.typeId() != QMetaType::LongLong) {
            return;
        }
        // Never resize inside the poster's call.
        QMetaObject::invokeMethod(
            this, [this, value = count.toLongLong()] { updateWindowHeight(value); }, Qt::QueuedConnection);
    } else if (name == QLatin1String("setPreventAutoClose")) {
        const QVariant prevent = userInfo.value(QStringLiteral("prevent"));
        if (prevent.typeId() == QMetaType::Bool) {
            m_preventAutoClose = prevent.toBool();
        }
    }
}

void LauncherWindow::updateWindowHeight(long long resultCount)
{
    QScreen *screen = mainScreen();
    if (screen == nullptr) {
        qCCritical(AppLogger::launcherWindow(), "⚠️ No main screen available, skipping height update");
        return;
    }
    m_lastResultCount = resultCount;
    const double target = targetHeight(resultCount, screen->availableGeometry().height());
    const double current = height();
    // Measured against where a running animation is heading, not where it is now: a target equal to the height of
    // the moment must still stop an animation on its way elsewhere.
    const bool animating = m_heightAnimation && m_heightAnimation->state() == QAbstractAnimation::Running;
    const double heading = animating ? m_heightAnimation->endValue().toInt() : current;
    if (!LauncherGeometry::needsHeightUpdate(heading, target)) {
        return;
    }
    if (m_heightAnimation) {
        m_heightAnimation->stop();
    }
    if (!LauncherGeometry::needsHeightUpdate(current, target)) {
        return;
    }
    qCDebug(AppLogger::launcherWindow(), "📐 Updating window height: %f -> %f (results: %lld)", current, target,
            resultCount);
    // The top and left edges stay where show() put them (setPanelHeight); the bottom edge moves.
    auto *animation = new QPropertyAnimation(this, "panelHeight", this);
    animation->setEndValue(qRound(target));
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    m_heightAnimation = animation;
}

void LauncherWindow::paintEvent(QPaintEvent *)
{
    if (m_view != nullptr) {
        return; // the view paints the panel; the margins stay see-through
    }
    QPainter painter(this);
    WindowStyle::paintMaterial(painter, QRectF(rect()), palette());
}

void LauncherWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

void LauncherWindow::updateShape()
{
    if (m_view == nullptr || WindowStyle::compositingAvailable()) {
        WindowStyle::updateCornerMask(this);
        return;
    }
    // An opaque window: only the panel and the card are shown, the margins are cut away.
    setMask(m_view->paintedRegion().translated(m_view->mapTo(this, QPoint(0, 0))));
}

} // namespace mivolk
