#pragma once

#include "base/scheduler.h"

#include <QtCore/QObject>

#include <chrono>
#include <functional>

class QWidget;

namespace mivolk {

class ToolsScanState;

// Hands freed memory back to the system once the launcher has been closed for a moment and no scan runs: every
// opening rescans the components, and what the rescan frees stays with the allocator, which the closed launcher
// does not need. Watches the launcher window's show and hide and the scan state; GUI thread only.
class IdleMemoryRelease final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDelayAfterClose{1000};

    IdleMemoryRelease(QWidget &launcher, ToolsScanState &scanState, Scheduler &scheduler, std::function<void()> release,
                      QObject *parent = nullptr);
    ~IdleMemoryRelease() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isIdle() const;
    void armIfIdle();
    void disarm();

    QWidget &m_launcher;
    ToolsScanState &m_scanState;
    Scheduler &m_scheduler;
    std::function<void()> m_release;
    Scheduler::TaskId m_pending = 0;
};

} // namespace mivolk
