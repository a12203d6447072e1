/*
 * Single-shot precise timers, parented to one context object and kept by id so that cancel can
 * find them.
 */
#include "base/scheduler.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QTimer>

namespace mivolk {

struct QtScheduler::Impl {
    QObject context;
    QHash<TaskId, QTimer *> timers;
    TaskId nextId = 1;
};

QtScheduler::QtScheduler() : m_impl(std::make_unique<Impl>()) {}

QtScheduler::~QtScheduler() = default; // the context object owns and stops every pending timer

Scheduler::TaskId QtScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> fn)
{
    const TaskId id = m_impl->nextId++;
    auto *timer = new QTimer(&m_impl->context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &m_impl->context, [this, id, timer, fn = std::move(fn)]() {
        // The entry goes before fn runs, so fn may schedule anew; the timer uses deleteLater
        // because it is still emitting.
        m_impl->timers.remove(id);
        timer->deleteLater();
        fn();
    });
    m_impl->timers.insert(id, timer);
    timer->start(delay);
    return id;
}

void QtScheduler::cancel(TaskId id)
{
    // take gives null for an unknown or already fired id, which is then ignored.
    if (QTimer *timer = m_impl->timers.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

} // namespace mivolk
