#pragma once

#include "install/install_command_parser.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace mivolk {

class CommandAction;

// Builds the action that starts the install flow for a command: (id, display name, description, command).
using InstallActionFactory = std::function<std::shared_ptr<CommandAction>(const QString &, const QString &,
                                                                          const QString &, const InstallCommand &)>;

} // namespace mivolk
