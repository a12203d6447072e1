/*
 * Shows toasts one at a time. Each show call posts its entry to the manager's thread, where it
 * joins a first-in-first-out queue. processQueue takes the front entry only while m_isShowingToast
 * is false. showNextToast shows the entry's panel and schedules the hide, and the hide schedules
 * the step that clears the flag and takes the next entry. Every scheduled task id stays in
 * m_pendingTasks until its task runs, so the destructor can cancel the rest. ToastType's name,
 * icon and colour come from one table read by the enum's value.
 */
#include "base/toast_manager.h"

#include <QtCore/QMetaObject>

#include <cmath>

namespace mivolk {

namespace {

struct TypeInfo {
    ToastType type;
    const char *raw;
    const char *icon;
    const char *color;
};

// info() indexes this table by the enum's integer value, so the rows must stay in the enum's
// declaration order.
constexpr TypeInfo kTypes[] = {
    {ToastType::success, "success", "checkmark.circle.fill", "green"},
    {ToastType::error, "error", "xmark.circle.fill", "red"},
    {ToastType::warning, "warning", "exclamationmark.triangle.fill", "orange"},
    {ToastType::info, "info", "info.circle.fill", "blue"},
};

const TypeInfo &info(ToastType type)
{
    // For example, ToastType::error is 1 and reads the second row.
    return kTypes[static_cast<int>(type)];
}

std::chrono::milliseconds toDuration(double seconds)
{
    // A negative or non-finite duration hides the toast on the next turn instead of holding the queue forever.
    if (!std::isfinite(seconds) || seconds <= 0.0) {
        return std::chrono::milliseconds{0};
    }
    // For example, 2.5 s gives 2500 ms, and 0.0004 s rounds to 0 ms.
    return std::chrono::milliseconds{std::llround(seconds * 1000.0)};
}

} // namespace

QString toString(ToastType type)
{
    return QString::fromLatin1(info(type).raw);
}

// The match is exact and case-sensitive, so "Success" gives nullopt.
std::optional<ToastType> toastTypeFromString(const QString &raw)
{
    for (const TypeInfo &entry : kTypes) {
        if (raw == QLatin1String(entry.raw)) {
            return entry.type;
        }
    }
    return std::nullopt;
}

QString iconName(ToastType type)
{
    return QString::fromLatin1(info(type).icon);
}

QString iconColorName(ToastType type)
{
    return QString::fromLatin1(info(type).color);
}

ToastManager::ToastManager(Scheduler &scheduler, ToastPresenter &presenter, QObject *parent)
    : QObject(parent), m_scheduler(scheduler), m_presenter(presenter)
{
}

ToastManager::~ToastManager()
{
    // Without this, a task that is still pending could later run its lambda on a destroyed
    // manager.
    for (Scheduler::TaskId id : m_pendingTasks) {
        m_scheduler.cancel(id);
    }
}

void ToastManager::showToast(const QString &message, ToastType type, double durationSeconds)
{
    enqueue(ToastEntry{ToastContent{message, type, std::nullopt, {}}, toDuration(durationSeconds)});
}

void ToastManager::showActionToast(const QString &message, ToastType type, std::optional<QString> actionTitle,
                                   std::function<void()> action)
{
    // The caller's duration plays no part here: an action toast always stays current for six
    // seconds.
    enqueue(ToastEntry{ToastContent{message, type, std::move(actionTitle), std::move(action)}, kActionToastDuration});
}

void ToastManager::enqueue(ToastEntry entry)
{
    // Always a later turn of the manager's thread, also when called on it: callers never wait for a toast.
    QMetaObject::invokeMethod(
        this,
        [this, entry = std::move(entry)]() mutable {
            m_toastQueue.push_back(std::move(entry));
            // If a toast is current, this does nothing, and the entry waits until the gap task
            // after that toast's hide calls processQueue again.
            processQueue();
        },
        Qt::QueuedConnection);
}

void ToastManager::processQueue()
{
    if (m_isShowingToast || m_toastQueue.empty()) {
        return;
    }
    m_isShowingToast = true;
    ToastEntry entry = std::move(m_toastQueue.front());
    m_toastQueue.pop_front();
    showNextToast(std::move(entry));
}

void ToastManager::showNextToast(ToastEntry entry)
{
    m_currentToast = m_presenter.createPanel(entry.content);
    // A null panel still schedules the hide, so the queue moves on after the duration.
    if (m_currentToast) {
        m_currentToast->show();
    }
    schedule(entry.duration, [this] { hideCurrentToast(); });
}

void ToastManager::hideCurrentToast()
{
    if (m_currentToast) {
        m_currentToast->hide();
    }
    // The panel is released, and the queue freed, only after the gap. With a 4 s toast, the next
    // toast starts 4.3 s after this one was shown.
    schedule(kGapAfterHide, [this] {
        m_currentToast.reset();
        m_isShowingToast = false;
        processQueue();
    });
}

void ToastManager::schedule(std::chrono::milliseconds delay, std::function<void()> fn)
{
    // The task needs its own id, which exists only after schedule returns, so the id is shared and
    // filled in afterwards.
    auto id = std::make_shared<Scheduler::TaskId>(0);
    *id = m_scheduler.schedule(delay, [this, id, fn = std::move(fn)] {
        // The id is erased before fn runs because fn may schedule further tasks, as the hide does
        // with the gap.
        m_pendingTasks.erase(*id);
        fn();
    });
    m_pendingTasks.insert(*id);
}

} // namespace mivolk
