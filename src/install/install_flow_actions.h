#pragma once

#include "install/install_action_factory.h"
#include "install/install_flow_coordinator.h"
#include "search/command_action.h"

#include <QtCore/QString>

#include <chrono>
#include <optional>
#include <stop_token>

namespace mivolk {

class InstallFlowCoordinatorHolder;
class Scheduler;

// A success that carries install data: the launcher opens the install picker with it.
ActionResult successNeedsPicker(const InstallReadyData &data, const QString &message);

// The action of the install preview row: starts the flow for its command on the application's coordinator, waits
// (bounded) until the flow stops and turns the state it stopped in into a result. The install itself is continued
// later by the launcher from the picker's answer. A stop request (the application's quit) ends the wait at once,
// cancelled: the GUI thread that would have answered it serves no more events.
class InstallFlowAction final : public DisplayableCommandAction {
public:
    static constexpr std::chrono::milliseconds kFailedWaitBound{9'850};

    // scheduler: the GUI thread's; it times the wait.
    InstallFlowAction(QString id, QString displayName, std::optional<QString> description, InstallCommand command,
                      const InstallFlowCoordinatorHolder &holder, Scheduler &scheduler, std::stop_token stop = {});

    QString id() const override { return m_id; }
    bool showsLoadingState() const override { return true; }
    // Blocks until the flow stops or the wait's bound passes: run it on the pool, never on the GUI thread.
    ActionResult execute() override;
    QString displayName() const override { return m_displayName; }
    std::optional<QString> iconName() const override { return QStringLiteral("arrow.down.circle"); }
    std::optional<QString> keyboardShortcut() const override { return std::nullopt; }
    std::optional<QString> description() const override { return m_description; }

    const InstallCommand &command() const { return m_command; }

    static bool isTerminalState(InstallFlowState::Case state);
    // "READY:<install name>|<number of targets>|<category display or nothing>"
    static QString readyMessage(const InstallPickerSummary &summary, qsizetype targetCount);
    static QString formatInstallSummary(const LibraryInstallSummary &summary);
    static ActionResult resultFor(const InstallFlowState &state, const InstallCommand &command);

private:
    QString m_id;
    QString m_displayName;
    std::optional<QString> m_description;
    InstallCommand m_command;
    const InstallFlowCoordinatorHolder &m_holder;
    Scheduler &m_scheduler;
    std::stop_token m_stop;
};

// The factory the search providers build the install row's action with; each action's wait ends at `stop`.
InstallActionFactory installFlowActionFactory(const InstallFlowCoordinatorHolder &holder, Scheduler &scheduler,
                                              std::stop_token stop = {});

} // namespace mivolk
