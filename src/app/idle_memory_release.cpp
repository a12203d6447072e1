/*
 * Schedules one delayed call of the release function once the launcher is hidden and no scan runs,
 * and cancels it as soon as the launcher shows again or a scan starts. The launcher's show and
 * hide events and the scan state's changes both end in armIfIdle or disarm. m_pending holds the
 * one outstanding task id, with zero meaning that none is waiting.
 */
#include "app/idle_memory_release.h"

#include "search/tools_manager.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

namespace mivolk {

IdleMemoryRelease::IdleMemoryRelease(QWidget &launcher, ToolsScanState &scanState, Scheduler &scheduler,
                                     std::function<void()> release, QObject *parent)
    : QObject(parent), m_launcher(launcher), m_scanState(scanState), m_scheduler(scheduler),
      m_release(std::move(release))
{
    connect(&m_scanState, &ToolsScanState::isScanningChanged, this, [this](bool scanning) {
        if (scanning) {
            disarm();
        } else {
            armIfIdle();
        }
    });
    m_launcher.installEventFilter(this);
}

IdleMemoryRelease::~IdleMemoryRelease()
{
    // Cancelling here keeps the scheduled task, which captures this, from running after the object
    // is gone.
    disarm();
    m_launcher.removeEventFilter(this);
}

bool IdleMemoryRelease::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_launcher) {
        if (event->type() == QEvent::Show) {
            disarm();
        } else if (event->type() == QEvent::Hide) {
            armIfIdle();
        }
    }
    return QObject::eventFilter(watched, event);
}

bool IdleMemoryRelease::isIdle() const
{
    return !m_launcher.isVisible() && !m_scanState.isScanning();
}

void IdleMemoryRelease::armIfIdle()
{
    if (!isIdle()) {
        return;
    }
    // Any earlier task is cancelled first, so only one timer is ever pending and it restarts at
    // the full delay.
    disarm();
    m_pending = m_scheduler.schedule(kDelayAfterClose, [this] {
        // Cleared before the release runs, so a later disarm does not cancel an id that has
        // already fired.
        m_pending = 0;
        // Idleness is checked again when the task runs, so the release happens only if the
        // launcher is still hidden and no scan is running.
        if (isIdle()) {
            m_release();
        }
    });
}

void IdleMemoryRelease::disarm()
{
    if (m_pending != 0) {
        m_scheduler.cancel(m_pending);
        m_pending = 0;
    }
}

} // namespace mivolk
