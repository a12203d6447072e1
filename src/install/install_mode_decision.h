#pragma once

#include "install/install_command_parser.h"

#include <variant>

namespace mivolk {

// How the launcher treats its search text: a complete install command, a malformed one, or ordinary search text.
class InstallModeOutcome {
public:
    enum class Kind { install, guidance, normal };

    static InstallModeOutcome install(InstallCommand command) { return InstallModeOutcome(std::move(command)); }
    static InstallModeOutcome guidance(InstallCommandError error) { return InstallModeOutcome(std::move(error)); }
    static InstallModeOutcome normal() { return InstallModeOutcome(std::monostate{}); }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    // Valid only for the matching kind.
    const InstallCommand &command() const { return std::get<InstallCommand>(m_value); }
    const InstallCommandError &error() const { return std::get<InstallCommandError>(m_value); }

private:
    using Value = std::variant<InstallCommand, InstallCommandError, std::monostate>; // in Kind's order
    explicit InstallModeOutcome(Value value) : m_value(std::move(value)) {}

    Value m_value;
};

struct InstallModeDecision {
    // The text goes to the parser unchanged; pure, callable from any thread.
    static InstallModeOutcome evaluate(const QString &searchText);
};

} // namespace mivolk
