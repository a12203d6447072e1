#pragma once

#include "platform/front_application_tracker.h"

#include <QtCore/QtGlobal>

#include <mutex>
#include <optional>

namespace mivolk {

// Remembers the application that was in front before the launcher opened, so that hiding the launcher can hand
// focus back to it. Readable from any thread.
class ActiveApplicationMemory {
public:
    // ownProcessId: this application's process; its own windows are never remembered.
    ActiveApplicationMemory(FrontApplicationTracker &tracker, qint64 ownProcessId);

    // Remembers the front application, unless there is none or it is this application.
    void updateLastActiveApplication();
    std::optional<RunningApplication> lastActiveApplication() const;
    void clearLastActiveApplication();

    FrontApplicationTracker &tracker() const { return m_tracker; }

private:
    FrontApplicationTracker &m_tracker;
    qint64 m_ownProcessId;
    mutable std::mutex m_mutex;
    std::optional<RunningApplication> m_lastActiveApplication;
};

} // namespace mivolk
