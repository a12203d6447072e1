#include "base/pool_wait.h"

#include <QtCore/QThread>
#include <QtCore/QThreadPool>

#include <mutex>

namespace mivolk {

namespace {

// The pool's width is read and written back as one step.
std::mutex &widthMutex()
{
    static std::mutex mutex;
    return mutex;
}

void widen(int by)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const std::lock_guard lock(widthMutex());
    pool->setMaxThreadCount(pool->maxThreadCount() + by);
}

} // namespace

PoolWait::PoolWait() : m_widened(QThreadPool::globalInstance()->contains(QThread::currentThread()))
{
    if (m_widened) {
        widen(1);
    }
}

PoolWait::~PoolWait()
{
    if (m_widened) {
        widen(-1);
    }
}

} // namespace mivolk
