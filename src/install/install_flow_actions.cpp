#include "install/install_flow_actions.h"

#include "base/pool_wait.h"
#include "base/scheduler.h"
#include "install/install_flow_coordinator_holder.h"
#include "install/install_flow_error_presenter.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <condition_variable>
#include <mutex>

namespace mivolk {

namespace {

using Case = InstallFlowState::Case;

// The sleeps between reads of the state: 50 ms, then 50, 60, ..., 440 ms (41 in all, 9,850 ms together).
constexpr int kSleepCount = 41;

std::chrono::milliseconds sleepBefore(int read)
{
    return std::chrono::milliseconds(read == 0 ? 50 : 50 + 10 * (read - 1));
}

// The state a flow stopped in, handed from the GUI thread to the thread that waits for it.
struct FlowAnswer {
    std::mutex mutex;
    std::condition_variable_any given;
    std::optional<InstallFlowState> state;
};

// One wait for a flow to stop. Lives on the GUI thread; the waiting thread only holds the answer. Whatever way it
// ends (a stopping state, the bound, the coordinator gone, the wait released) the answer is given.
class FlowWait {
public:
    FlowWait(QPointer<InstallFlowCoordinator> coordinator, Scheduler &scheduler)
        : m_coordinator(std::move(coordinator)), m_scheduler(scheduler)
    {
    }
    ~FlowWait() { finish(); }

    std::shared_ptr<FlowAnswer> answer() const { return m_answer; }

    static void start(const std::shared_ptr<FlowWait> &wait)
    {
        if (wait->read()) {
            return;
        }
        std::weak_ptr<FlowWait> weak = wait;
        const auto readAgain = [weak] {
            if (const auto alive = weak.lock()) {
                alive->read();
            }
        };
        InstallFlowCoordinator *coordinator = wait->m_coordinator.data();
        wait->m_connections = {
            QObject::connect(coordinator, &InstallFlowCoordinator::stateChanged, coordinator, readAgain),
            // A coordinator replaced or released meanwhile ends the wait with the last state read.
            QObject::connect(coordinator, &QObject::destroyed, readAgain)};
        scheduleRead(wait, 0);
    }

private:
    static void scheduleRead(const std::shared_ptr<FlowWait> &wait, int read)
    {
        wait->m_task = wait->m_scheduler.schedule(sleepBefore(read), [wait, read] {
            wait->m_task = 0;
            if (wait->read()) {
                return;
            }
            if (read + 1 == kSleepCount) {
                wait->finish(); // the bound: answer with the state as it stands
                return;
            }
            scheduleRead(wait, read + 1);
        });
    }

    // True when the wait is over.
    bool read()
    {
        if (m_done) {
            return true;
        }
        if (!m_coordinator) {
            finish();
            return true;
        }
        m_last = m_coordinator->state();
        if (InstallFlowAction::isTerminalState(m_last.state)) {
            finish();
        }
        return m_done;
    }

    void finish()
    {
        if (m_done) {
            return;
        }
        m_done = true;
        for (const QMetaObject::Connection &connection : m_connections) {
            QObject::disconnect(connection);
        }
        if (m_task != 0) {
            m_scheduler.cancel(std::exchange(m_task, 0));
        }
        {
            const std::lock_guard lock(m_answer->mutex);
            m_answer->state = m_last;
        }
        m_answer->given.notify_all();
    }

    QPointer<InstallFlowCoordinator> m_coordinator;
    Scheduler &m_scheduler;
    std::shared_ptr<FlowAnswer> m_answer = std::make_shared<FlowAnswer>();
    InstallFlowState m_last;
    QList<QMetaObject::Connection> m_connections;
    Scheduler::TaskId m_task = 0;
    bool m_done = false;
};

} // namespace

ActionResult successNeedsPicker(const InstallReadyData &data, const QString &message)
{
    return ActionResult::success(message, ActionData::installReady(std::make_shared<const InstallReadyData>(data)));
}

InstallFlowAction::InstallFlowAction(QString id, QString displayName, std::optional<QString> description,
                                     InstallCommand command, const InstallFlowCoordinatorHolder &holder,
                                     Scheduler &scheduler, std::stop_token stop)
    : m_id(std::move(id)), m_displayName(std::move(displayName)), m_description(std::move(description)),
      m_command(std::move(command)), m_holder(holder), m_scheduler(scheduler), m_stop(std::move(stop))
{
}

bool InstallFlowAction::isTerminalState(Case state)
{
    return state == Case::readyToPick || state == Case::completed || state == Case::failed || state == Case::cancelled;
}

QString InstallFlowAction::readyMessage(const InstallPickerSummary &summary, qsizetype targetCount)
{
    return QStringLiteral("READY:") + summary.installName + QLatin1Char('|') + QString::number(targetCount) +
           QLatin1Char('|') + summary.categoryDisplay.value_or(QString());
}

QString InstallFlowAction::formatInstallSummary(const LibraryInstallSummary &summary)
{
    QStringList parts;
    const std::pair<int, const char *> counts[] = {{summary.successful(), " installed"},
                                                   {summary.replaced(), " replaced"},
                                                   {summary.skipped(), " skipped"},
                                                   {summary.failed(), " failed"}};
    for (const auto &[count, word] : counts) {
        if (count > 0) {
            parts.append(QString::number(count) + QLatin1String(word));
        }
    }
    return parts.isEmpty() ? QStringLiteral("Install completed") : parts.join(QStringLiteral(", "));
}

ActionResult InstallFlowAction::resultFor(const InstallFlowState &state, const InstallCommand &command)
{
    switch (state.state) {
    case Case::readyToPick:
        return successNeedsPicker(InstallReadyData(state.summary, state.targets, command),
                                  readyMessage(state.summary, state.targets.size()));
    case Case::completed:
        return ActionResult::success(formatInstallSummary(state.installResult));
    case Case::failed:
        return ActionResult::failure(state.error ? errorDescription(InstallFlowErrorPresenter().present(*state.error))
                                                 : QString());
    case Case::cancelled:
        return ActionResult::failure(QStringLiteral("Install cancelled"));
    case Case::idle:
    case Case::loading:
    case Case::installing:
        break;
    }
    return ActionResult::failure(QStringLiteral("Install flow did not complete"));
}

ActionResult InstallFlowAction::execute()
{
    InstallFlowCoordinator *coordinator = m_holder.coordinator();
    if (!coordinator) {
        return ActionResult::failure(
            QStringLiteral("Install flow not initialized. Please configure Mivolk settings first."));
    }
    auto wait = std::make_shared<FlowWait>(QPointer<InstallFlowCoordinator>(coordinator), m_scheduler);
    const std::shared_ptr<FlowAnswer> answer = wait->answer();
    // The coordinator and the scheduler belong to the GUI thread: the flow is started and watched there. Should the
    // call never run (coordinator gone), dropping it releases the wait, which then answers with an idle state.
    QMetaObject::invokeMethod(
        coordinator,
        [wait = std::move(wait), coordinator, command = m_command, address = m_description.value_or(QString())] {
            coordinator->startFlow(command, address);
            FlowWait::start(wait);
        },
        Qt::QueuedConnection);
    const PoolWait waiting;
    std::unique_lock lock(answer->mutex);
    if (!answer->given.wait(lock, m_stop, [&answer] { return answer->state.has_value(); })) {
        // The quit: the GUI thread serves no more events, so the flow's state would never be read.
        return resultFor(InstallFlowState::of(Case::cancelled), m_command);
    }
    return resultFor(*answer->state, m_command);
}

InstallActionFactory installFlowActionFactory(const InstallFlowCoordinatorHolder &holder, Scheduler &scheduler,
                                              std::stop_token stop)
{
    return [&holder, &scheduler, stop](const QString &id, const QString &displayName, const QString &description,
                                       const InstallCommand &command) -> std::shared_ptr<CommandAction> {
        return std::make_shared<InstallFlowAction>(id, displayName, description, command, holder, scheduler, stop);
    };
}

} // namespace mivolk
