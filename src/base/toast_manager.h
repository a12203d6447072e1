#pragma once

#include "base/scheduler.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace mivolk {

// The kind of a toast: its icon and the icon's colour.
enum class ToastType { success, error, warning, info };

QString toString(ToastType type); // "success", "error", "warning", "info"
std::optional<ToastType> toastTypeFromString(const QString &raw);
QString iconName(ToastType type);      // the symbol name, e.g. "checkmark.circle.fill"
QString iconColorName(ToastType type); // "green", "red", "orange", "blue"

// What one toast shows. The action button appears only when both the title and the action are present.
struct ToastContent {
    QString message;
    ToastType type = ToastType::info;
    std::optional<QString> actionTitle;
    std::function<void()> action;

    bool hasActionButton() const { return actionTitle.has_value() && static_cast<bool>(action); }
};

// One toast on screen. A panel is made for one toast and never reused; hide() may be called more than once.
class ToastPanel {
public:
    virtual ~ToastPanel() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
};

// Makes the panels the manager shows (a window on the desktop, a fake in tests).
class ToastPresenter {
public:
    virtual ~ToastPresenter() = default;
    virtual std::unique_ptr<ToastPanel> createPanel(const ToastContent &content) = 0;
};

// The one user-notification queue: toasts are shown one at a time, first in first out. A toast stays current for
// its duration, then its panel is told to hide and the next one starts 0.3 s later. The show operations may be
// called from any thread; the queue itself lives on the thread the manager was made on.
class ToastManager : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};
    static constexpr std::chrono::milliseconds kActionToastDuration{6000};
    static constexpr std::chrono::milliseconds kGapAfterHide{300};

    ToastManager(Scheduler &scheduler, ToastPresenter &presenter, QObject *parent = nullptr);
    ~ToastManager() override;

    void showToast(const QString &message, ToastType type, double durationSeconds);
    void showActionToast(const QString &message, ToastType type, std::optional<QString> actionTitle,
                         std::function<void()> action);

    void showSuccess(const QString &message) { showToast(message, ToastType::success, 4.0); }
    void showSuccess(const QString &message, double durationSeconds)
    {
        showToast(message, ToastType::success, durationSeconds);
    }
    void showError(const QString &message) { showToast(message, ToastType::error, 4.0); }
    void showWarning(const QString &message) { showToast(message, ToastType::warning, 4.0); }
    void showInfo(const QString &message) { showToast(message, ToastType::info, 4.0); }

    // For tests and diagnostics: entries waiting, and whether a toast holds the queue.
    std::size_t queuedCount() const { return m_toastQueue.size(); }
    bool isShowingToast() const { return m_isShowingToast; }

private:
    struct ToastEntry {
        ToastContent content;
        std::chrono::milliseconds duration;
    };

    void enqueue(ToastEntry entry);
    void processQueue();
    void showNextToast(ToastEntry entry);
    void hideCurrentToast();
    void schedule(std::chrono::milliseconds delay, std::function<void()> fn);

    Scheduler &m_scheduler;
    ToastPresenter &m_presenter;
    std::deque<ToastEntry> m_toastQueue;
    std::unique_ptr<ToastPanel> m_currentToast;
    bool m_isShowingToast = false;
    std::set<Scheduler::TaskId> m_pendingTasks; // cancelled if the manager goes first (tests)
};

} // namespace mivolk
