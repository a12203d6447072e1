/*
 * Shows one transient notification in a frameless, always-on-top panel. ToastView holds the
 * content and runs its motion through four animated properties (slide, drag, opacity and scale);
 * it reports the sum of slide and drag, and its opacity, as signals that ToastWindow turns into a
 * window move and a window opacity, so the whole window is what moves on screen. ToastWindow
 * multiplies its own fade value (alpha) into that opacity. When the view is done it calls its
 * dismiss callback, which makes the window fade out and hide. ToastWindowPresenter makes one
 * window per toast and wraps it in a ToastPanel that deletes the window when the panel is
 * destroyed.
 */
#include "ui/shell/toast_window.h"

#include "ui/components/elided_label.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace mivolk {

namespace {

// Pixels above the resting position that the content starts from and slides back to; the view's
// initial slide offset holds the same value.
constexpr qreal kHiddenOffset = -100;
// The scale of the hidden content; the view's initial scale holds the same value.
constexpr qreal kHiddenScale = 0.8;
constexpr int kSpringMs = 350;
constexpr int kDismissMs = 200;
constexpr int kSpringBackMs = 500;
constexpr int kFadeInMs = 250;
constexpr int kFadeOutMs = 200;
// Manhattan distance in pixels a pressed pointer must travel before the press counts as a drag.
constexpr int kDragStartDistance = 10;
// A release must land more than 20 pixels above its press to dismiss the toast.
constexpr qreal kSwipeDismissDistance = -20;

// A 20-point circle with an "xmark", filled with the primary colour at 6 %.
class CloseButton final : public QAbstractButton {
public:
    explicit CloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Close"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A pressed button gets a stronger fill than the resting 6 %.
        painter.setBrush(WindowStyle::primaryColor(palette(), isDown() ? 0.14 : 0.06));
        painter.drawEllipse(QRectF(rect()));
        const QColor secondary = WindowStyle::primaryColor(palette(), 0.55);
        const QPixmap mark = SymbolIcons::pixmap(QStringLiteral("xmark"), 10, secondary, devicePixelRatioF());
        // A 10-pixel mark at (5, 5) is centred in the 20-pixel circle: (20 - 10) / 2 = 5.
        painter.drawPixmap(5, 5, mark);
    }
};

} // namespace

// Draws the view and its children scaled about the view's centre.
class ScaleEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    // Repaints only when the value actually changes.
    void setScale(qreal scale)
    {
        if (!qFuzzyCompare(m_scale, scale)) {
            m_scale = scale;
            update();
        }
    }

protected:
    void draw(QPainter *painter) override
    {
        // At full scale the source is drawn directly, without rendering it to a pixmap first.
        if (qFuzzyCompare(m_scale, 1.0)) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        // The offset receives where the source pixmap must be drawn in logical coordinates.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const QPointF centre = QRectF(offset, pixmap.deviceIndependentSize()).center();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the origin to the centre, scaling and moving back scales about the centre: on a
        // 400-wide card at 0.8 the left edge x = 0 lands at 200 + 0.8 × (0 - 200) = 40.
        painter->translate(centre);
        painter->scale(m_scale, m_scale);
        painter->translate(-centre);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal m_scale = 1.0;
};

ToastView::ToastView(const ToastContent &content, Scheduler &scheduler, std::function<void()> onDismiss,
                     QWidget *parent)
    : QWidget(parent), m_content(content), m_scheduler(scheduler), m_onDismiss(std::move(onDismiss))
{
    // A fixed width lets the window take its height from the view's height for this width.
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_Hover);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);

    auto *icon = new QLabel(this);
    const QColor iconColor = SystemColors::named(iconColorName(content.type));
    icon->setPixmap(SymbolIcons::pixmap(iconName(content.type), 22, iconColor, devicePixelRatioF()));
    icon->setFixedSize(22, 22);
    icon->setAccessibleName(toString(content.type));
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    m_message = new ElidedLabel(content.message, 3, this);
    QFont messageFont = font();
    messageFont.setPixelSize(15);
    messageFont.setWeight(QFont::Medium);
    m_message->setFont(messageFont);
    layout->addWidget(m_message, 1, Qt::AlignVCenter);

    if (content.hasActionButton()) {
        auto *button = new QPushButton(*content.actionTitle, this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        QFont buttonFont = font();
        buttonFont.setPixelSize(12);
        buttonFont.setWeight(QFont::DemiBold);
        button->setFont(buttonFont);
        const QColor accent = palette().color(QPalette::Highlight);
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                           "5px; padding: 3px 10px; } QPushButton:pressed { background: %3; }")
                .arg(accent.name(), palette().color(QPalette::HighlightedText).name(), accent.darker(120).name()));
        // The content's own action runs first, then the toast slides away as on any other
        // dismissal.
        connect(button, &QPushButton::clicked, this, [this] {
            if (m_content.action) {
                m_content.action();
            }
            dismiss();
        });
        m_actionButton = button;
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }

    m_closeButton = new CloseButton(this);
    // The close button hides the panel at once, without the slide-out.
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        // An empty callback leaves the click without effect.
        if (m_onDismiss) {
            m_onDismiss();
        }
    });
    layout->addWidget(m_closeButton, 0, Qt::AlignVCenter);

    // Without compositing no effect is installed and setContentScale only records the value.
    if (WindowStyle::compositingAvailable()) {
        m_scaleEffect = new ScaleEffect(this);
        setGraphicsEffect(m_scaleEffect);
    }
    // Starts shrunk, ready for the first appearance to grow it to full size.
    setContentScale(kHiddenScale);
}

ToastView::~ToastView() = default;

void ToastView::setSlideOffset(qreal offset)
{
    m_slideOffset = offset;
    // Slide and drag are always reported as their sum: a slide of -30 with a drag of -12 places
    // the window 42 pixels above its rest.
    Q_EMIT offsetChanged(m_slideOffset + m_dragOffset);
}

void ToastView::setDragOffset(qreal offset)
{
    m_dragOffset = offset;
    Q_EMIT offsetChanged(m_slideOffset + m_dragOffset);
}

void ToastView::setContentOpacity(qreal opacity)
{
    m_contentOpacity = opacity;
    Q_EMIT opacityChanged(opacity);
}

void ToastView::setContentScale(qreal scale)
{
    m_contentScale = scale;
    if (m_scaleEffect != nullptr) {
        m_scaleEffect->setScale(scale);
    }
}

QPropertyAnimation *ToastView::animate(const QByteArray &property, qreal to, int ms, const QEasingCurve &curve)
{
    // No start value is set, so each animation starts from the property's current value; it
    // belongs to the view and deletes itself when it stops.
    auto *animation = new QPropertyAnimation(this, property, this);
    animation->setEndValue(to);
    animation->setDuration(ms);
    animation->setEasingCurve(curve);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

void ToastView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show plays the arrival; later shows leave the content where it is.
    if (!m_appeared) {
        m_appeared = true;
        appear();
    }
}

void ToastView::appear()
{
    m_isShowing = true;
    // A lightly damped spring: the content drops into place with a small overshoot and fades in.
    QEasingCurve spring(QEasingCurve::OutBack);
    spring.setOvershoot(0.8);
    animate("slideOffset", 0, kSpringMs, spring);
    animate("contentOpacity", 1, kSpringMs, QEasingCurve::OutCubic);
    animate("contentScale", 1, kSpringMs, spring);

    // The pointer guard skips a view deleted within the 4 s, and the flag skips one already
    // dismissed, so the timer cannot start a second dismissal.
    m_scheduler.schedule(kSelfCloseDelay, [self = QPointer(this)] {
        if (self && self->m_isShowing) {
            self->dismiss();
        }
    });
}

void ToastView::dismiss()
{
    // Clearing the flag turns the pending self-close timer into a no-op.
    m_isShowing = false;
    animate("slideOffset", kHiddenOffset, kDismissMs, QEasingCurve::OutCubic);
    // Both offsets head for kHiddenOffset, so their sum, which places the window, ends at 200
    // pixels above its rest.
    animate("dragOffset", kHiddenOffset, kDismissMs, QEasingCurve::OutCubic);
    animate("contentOpacity", 0, kDismissMs, QEasingCurve::OutCubic);
    animate("contentScale", kHiddenScale, kDismissMs, QEasingCurve::OutCubic);
    // The callback fires once the 200 ms animations have run, and not at all if the view is gone
    // by then.
    m_scheduler.schedule(std::chrono::milliseconds(kDismissMs), [self = QPointer(this)] {
        if (self && self->m_onDismiss) {
            self->m_onDismiss();
        }
    });
}

void ToastView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    WindowStyle::paintMaterial(painter, QRectF(rect()), palette());
}

void ToastView::mousePressEvent(QMouseEvent *event)
{
    // Only a left press starts tracking; other buttons leave the tracked state as it was.
    if (event->button() == Qt::LeftButton) {
        m_pressPosition = event->globalPosition();
        m_dragging = false;
    }
    QWidget::mousePressEvent(event);
}

void ToastView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without a tracked left press are ignored.
    if (!m_pressPosition) {
        return;
    }
    const QPointF delta = event->globalPosition() - *m_pressPosition;
    // Moving 6 pixels right and 4 up gives a Manhattan length of 10, which starts the drag.
    if (!m_dragging && delta.manhattanLength() >= kDragStartDistance) {
        m_dragging = true;
    }
    // Only upward drags move the toast.
    if (m_dragging && delta.y() < 0) {
        // Once the pointer goes back below the press, the offset keeps its last upward value.
        setDragOffset(delta.y());
    }
}

void ToastView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressPosition && m_dragging) {
        const qreal dy = event->globalPosition().y() - m_pressPosition->y();
        // A release 25 pixels above the press (dy = -25) dismisses; one 15 above (dy = -15)
        // springs back over 500 ms.
        if (dy < kSwipeDismissDistance) {
            dismiss();
        } else {
            animate("dragOffset", 0, kSpringBackMs, QEasingCurve::OutCubic);
        }
    }
    // Cleared on every release so the next press starts fresh.
    m_pressPosition.reset();
    m_dragging = false;
}

ToastWindow::ToastWindow(const ToastContent &content, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::X11BypassWindowManagerHint)
{
    // The toast appears without taking activation from whatever window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    setFocusPolicy(Qt::NoFocus);
    WindowStyle::prepareTranslucentWindow(this);
    setWindowTitle(QStringLiteral("Mivolk"));

    // The guard makes a dismissal that arrives after the window is deleted do nothing.
    QPointer<ToastWindow> self(this);
    m_view = new ToastView(
        content, scheduler,
        [self] {
            if (self) {
                self->hideToast();
            }
        },
        this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The taller of the view's height for its width and the layout's hint, so the window fits the
    // whole card.
    setFixedSize(ToastView::kWidth, qMax(m_view->heightForWidth(ToastView::kWidth), layout->sizeHint().height()));
    WindowStyle::updateCornerMask(this);

    // The window follows every change of the view's slide and drag.
    connect(m_view, &ToastView::offsetChanged, this, &ToastWindow::applyOffset);
    connect(m_view, &ToastView::opacityChanged, this, [this](qreal opacity) {
        // The view's opacity is kept so it can be multiplied with the window's own fade.
        m_viewOpacity = opacity;
        applyOpacity();
    });
}

QPoint ToastWindow::originFor(const QRect &visibleFrame, const QSize &size)
{
    // right() is inclusive, hence the + 1: for a frame from x = 0 with right() 1919, a 400-wide
    // panel sits at x = 1920 - 400 - 20 = 1500, and 20 below the frame's top.
    return {visibleFrame.right() + 1 - size.width() - kMargin, visibleFrame.top() + kMargin};
}

void ToastWindow::positionWindow()
{
    QScreen *screen = nullptr;
    // The screen of the focused window is preferred, then the primary screen.
    if (QWindow *key = QGuiApplication::focusWindow()) {
        screen = key->screen();
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return; // no screen: leave the panel where it is
    }
    m_restingPosition = originFor(screen->availableGeometry(), size());
    // Applies the current offset at once, so the window first appears at the hidden position
    // rather than at rest.
    applyOffset(m_view->slideOffset() + m_view->dragOffset());
}

void ToastWindow::applyOffset(qreal offset)
{
    move(m_restingPosition + QPoint(0, qRound(offset)));
}

void ToastWindow::setAlpha(qreal alpha)
{
    m_alpha = alpha;
    applyOpacity();
}

void ToastWindow::applyOpacity()
{
    // The two fades multiply, clamped to 0..1: alpha 0.5 with view opacity 0.8 gives 0.4.
    setWindowOpacity(qBound(0.0, m_alpha * m_viewOpacity, 1.0));
}

void ToastWindow::showToast()
{
    // Positioning comes before show() so that the window never flashes at an old place.
    positionWindow();
    if (m_fade) {
        // Stopping a fade that deletes itself when stopped also clears this guarded pointer.
        m_fade->stop();
    }
    setAlpha(0);
    // The view's first show event starts its arrival, running alongside this fade.
    show();
    raise();
    auto *fade = new QPropertyAnimation(this, "alpha", this);
    fade->setEndValue(1.0);
    fade->setDuration(kFadeInMs);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    m_fade = fade;
}

void ToastWindow::hideToast()
{
    if (m_fade) {
        m_fade->stop();
    }
    // The fade-out starts from the current alpha, so calling it again or during the fade-in
    // continues from wherever the window is.
    auto *fade = new QPropertyAnimation(this, "alpha", this);
    fade->setEndValue(0.0);
    fade->setDuration(kFadeOutMs);
    QPointer<ToastWindow> self(this);
    // The window is hidden only at the end of the fade and only if it still exists.
    connect(fade, &QPropertyAnimation::finished, this, [self] {
        if (self) {
            self->hide();
        }
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    m_fade = fade;
}

namespace {

// Holds the window through a guarded pointer, so show and hide do nothing once the window has been
// deleted elsewhere.
class ToastWindowPanel final : public ToastPanel {
public:
    explicit ToastWindowPanel(ToastWindow *window) : m_window(window) {}
    ~ToastWindowPanel() override
    {
        if (m_window) {
            // Deleted through the event loop rather than immediately.
            m_window->deleteLater();
        }
    }
    void show() override
    {
        if (m_window) {
            m_window->showToast();
        }
    }
    void hide() override
    {
        if (m_window) {
            m_window->hideToast();
        }
    }

private:
    QPointer<ToastWindow> m_window;
};

} // namespace

std::unique_ptr<ToastPanel> ToastWindowPresenter::createPanel(const ToastContent &content)
{
    // The window has no parent; the returned panel decides when it is deleted.
    auto *window = new ToastWindow(content, m_scheduler);
    // The guarded pointer falls back to null once this window is deleted.
    m_lastWindow = window;
    return std::make_unique<ToastWindowPanel>(window);
}

} // namespace mivolk
