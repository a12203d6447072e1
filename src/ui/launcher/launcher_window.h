#pragma once

#include "base/scheduler.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;

namespace mivolk {

class AppFocusObserver;
class LauncherView;
class NotificationCenter;
class FocusObservationToken;
class PanelWindowHints;
class PasteDelivery;
class PermissionManager;
class ToastManager;

// The launcher panel: a frameless floating window above the others, placed on the screen under the pointer,
// that takes keyboard focus when shown and hands it back to the application that was in front when it hides. It
// follows the number of shown results with its height. The launcher's view goes into contentArea().
class LauncherWindow : public QWidget {
    Q_OBJECT
    // What the height animation drives: the panel's height at the place show() chose.
    Q_PROPERTY(int panelHeight READ height WRITE setPanelHeight)
public:
    struct Services {
        NotificationCenter &notifications;
        PermissionManager &permissions; // the application to hand focus back to
        AppFocusObserver &focusObserver;
        Scheduler &scheduler;
        ToastManager *toasts = nullptr; // the paste fallback's message; none: only logged
        PanelWindowHints *panelHints = nullptr;
        PasteDelivery *paste = nullptr; // a paste still waiting is settled before the panel opens again
    };

    static constexpr std::chrono::milliseconds kPasteFocusTimeout{300};
    // How often one showing asks the window manager again for the panel's place (see keepPlacement()).
    static constexpr int kPlacementRequests = 3;
    // How long a show() waits at most for the window manager to let go of the last showing (see show()).
    static constexpr std::chrono::milliseconds kWithdrawalWait{2000};

    explicit LauncherWindow(Services services, QWidget *parent = nullptr);
    ~LauncherWindow() override;

    // A paste still on its way from the last closing goes out first, or not at all (see PasteDelivery::settle()):
    // the panel shows once it is over.
    void show();
    // Orders the panel out; with restoreFocus the remembered application is activated and pasteAfterHide runs once
    // it is in front (or a toast says to paste by hand).
    void hide(bool restoreFocus, std::function<void()> pasteAfterHide = {});

    // Also while a show() waits for the window manager or for a paste to be over.
    bool isLauncherVisible() const { return isVisible() || m_withdrawalWait.has_value() || m_showAfterPaste; }
    bool preventAutoClose() const { return m_preventAutoClose; }
    void updateWindowHeight(long long resultCount);

    QWidget *contentArea() const { return m_content; }
    // Puts the launcher's root view into the window; the window then paints nothing itself, grows to show the
    // view's panel whole, and (without a compositor) shows only what the view paints.
    void setView(LauncherView *view);
    LauncherView *view() const { return m_view; }
    // The height the panel would take for the last reported number of results.
    double targetHeight(long long resultCount, double screenHeight) const;

    // Where show() puts the panel on a screen with the given visible area.
    QPoint originOn(const QRect &visibleFrame) const;

protected:
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showNow();
    void becomeKey();
    void resignKey();
    void syncKeyStatus();
    void centerOnScreen();
    void keepPlacement();
    void setPanelHeight(int height);
    void ensureFocus();
    void handleNotification(const QString &name, const QVariantMap &userInfo);
    void showPasteFallbackToast();
    // False when the showing waits for a paste to be over (it follows then).
    bool settlePendingPaste();
    void updateShape();

    Services m_services;
    QWidget *m_content = nullptr;
    LauncherView *m_view = nullptr;
    long long m_lastResultCount = 0;
    std::optional<QPoint> m_placedOrigin; // where the last show() put the panel
    int m_placementRequestsLeft = 0;
    bool m_preventAutoClose = false;
    bool m_isKey = false;
    std::optional<Scheduler::TaskId> m_withdrawalWait; // a show() waiting for the window manager
    bool m_shownBefore = false;                        // with the marks: a showing the window manager may still hold
    QPointer<QPropertyAnimation> m_heightAnimation;
    std::shared_ptr<FocusObservationToken> m_pasteFocusWait; // a paste waiting for its application to come back
    bool m_showAfterPaste = false; // a show() waiting for a paste to be over; a hide() meanwhile calls it off
};

} // namespace mivolk
