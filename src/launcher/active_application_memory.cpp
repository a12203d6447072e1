/*
 * Keeps the last application the tracker reported in front, other than this process, behind a
 * mutex, so one thread can record it while others read or clear it. Reads return the optional by
 * value.
 */
#include "launcher/active_application_memory.h"

#include "base/app_logger.h"

namespace mivolk {

ActiveApplicationMemory::ActiveApplicationMemory(FrontApplicationTracker &tracker, qint64 ownProcessId)
    : m_tracker(tracker), m_ownProcessId(ownProcessId)
{
}

void ActiveApplicationMemory::updateLastActiveApplication()
{
    const std::optional<RunningApplication> front = m_tracker.frontApplication();
    // When there is no front application, or this process is in front, the stored value stays as
    // it is, so the launcher's own window never replaces the application that had focus.
    if (!front || front->processId == m_ownProcessId) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_lastActiveApplication = front;
    }
    // The log uses the local copy after the lock is released, so logging never runs under the
    // mutex.
    qCDebug(AppLogger::permissionManager(), "Stored last active application: %s", qUtf8Printable(front->displayName()));
}

std::optional<RunningApplication> ActiveApplicationMemory::lastActiveApplication() const
{
    std::lock_guard lock(m_mutex);
    return m_lastActiveApplication;
}

void ActiveApplicationMemory::clearLastActiveApplication()
{
    std::lock_guard lock(m_mutex);
    m_lastActiveApplication.reset();
}

} // namespace mivolk
