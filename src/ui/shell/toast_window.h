#pragma once

#include "base/scheduler.h"
#include "base/toast_manager.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QAbstractButton;
class QPropertyAnimation;

namespace mivolk {

class ElidedLabel;
class ScaleEffect;

// The toast's content: icon, message (at most three lines), an optional action button and a close button on the
// material card. It slides into place when first shown, closes itself 4 s later, and can be swiped up.
class ToastView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal slideOffset READ slideOffset WRITE setSlideOffset)
    Q_PROPERTY(qreal dragOffset READ dragOffset WRITE setDragOffset)
    Q_PROPERTY(qreal contentOpacity READ contentOpacity WRITE setContentOpacity)
    Q_PROPERTY(qreal contentScale READ contentScale WRITE setContentScale)
public:
    static constexpr int kWidth = 400;
    static constexpr std::chrono::milliseconds kSelfCloseDelay{4000};

    ToastView(const ToastContent &content, Scheduler &scheduler, std::function<void()> onDismiss,
              QWidget *parent = nullptr);
    ~ToastView() override;

    bool isShowing() const { return m_isShowing; }
    void dismiss();

    QAbstractButton *closeButton() const { return m_closeButton; }
    QAbstractButton *actionButton() const { return m_actionButton; }
    ElidedLabel *messageLabel() const { return m_message; }

    qreal slideOffset() const { return m_slideOffset; }
    void setSlideOffset(qreal offset);
    qreal dragOffset() const { return m_dragOffset; }
    void setDragOffset(qreal offset);
    qreal contentOpacity() const { return m_contentOpacity; }
    void setContentOpacity(qreal opacity);
    // The content's size about its centre: 0.8 while hidden, 1 in place. Drawn only where windows can be
    // see-through; on an opaque window the shrunk card would sit on a plain rectangle.
    qreal contentScale() const { return m_contentScale; }
    void setContentScale(qreal scale);

Q_SIGNALS:
    // The vertical offset of the content (slide plus drag) and its opacity changed.
    void offsetChanged(qreal offset);
    void opacityChanged(qreal opacity);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void appear();
    QPropertyAnimation *animate(const QByteArray &property, qreal to, int ms, const QEasingCurve &curve);

    ToastContent m_content;
    Scheduler &m_scheduler;
    std::function<void()> m_onDismiss;
    QAbstractButton *m_closeButton = nullptr;
    QAbstractButton *m_actionButton = nullptr;
    ElidedLabel *m_message = nullptr;
    bool m_appeared = false;
    bool m_isShowing = false;
    qreal m_slideOffset = -100;
    qreal m_dragOffset = 0;
    qreal m_contentOpacity = 0;
    qreal m_contentScale = 0.8;
    ScaleEffect *m_scaleEffect = nullptr;
    std::optional<QPointF> m_pressPosition;
    bool m_dragging = false;
};

// A small panel 20 points inside the top-right corner of the screen's usable area, above other windows, on every
// desktop, never taking keyboard focus. One panel shows one toast; hideToast() may be called any number of times.
class ToastWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal alpha READ alpha WRITE setAlpha)
public:
    static constexpr int kMargin = 20;

    ToastWindow(const ToastContent &content, Scheduler &scheduler, QWidget *parent = nullptr);

    void showToast();
    void hideToast();

    ToastView *view() const { return m_view; }
    // Where the panel sits when its content is in place.
    QPoint restingPosition() const { return m_restingPosition; }
    // Top-right placement inside a visible frame.
    static QPoint originFor(const QRect &visibleFrame, const QSize &size);

    qreal alpha() const { return m_alpha; }
    void setAlpha(qreal alpha);

private:
    void positionWindow();
    void applyOffset(qreal offset);
    void applyOpacity();

    ToastView *m_view = nullptr;
    QPoint m_restingPosition;
    qreal m_alpha = 1.0;
    qreal m_viewOpacity = 0.0;
    QPointer<QPropertyAnimation> m_fade;
};

// Shows the toast manager's toasts in ToastWindows.
class ToastWindowPresenter final : public ToastPresenter {
public:
    explicit ToastWindowPresenter(Scheduler &scheduler) : m_scheduler(scheduler) {}
    std::unique_ptr<ToastPanel> createPanel(const ToastContent &content) override;

    // The panel on screen most recently made (for tests and screenshots); null when it is gone.
    ToastWindow *lastWindow() const { return m_lastWindow; }

private:
    Scheduler &m_scheduler;
    QPointer<ToastWindow> m_lastWindow;
};

} // namespace mivolk
