/*
 * Maps the parser's two-level answer to an outcome: no parse means ordinary search, a parse error
 * means guidance, and a command means install.
 */
#include "install/install_mode_decision.h"

namespace mivolk {

InstallModeOutcome InstallModeDecision::evaluate(const QString &searchText)
{
    const std::optional<InstallCommandParseResult> parsed = InstallCommandParser::parse(searchText);
    if (!parsed) {
        return InstallModeOutcome::normal();
    }
    if (!parsed->has_value()) {
        return InstallModeOutcome::guidance(parsed->error());
    }
    return InstallModeOutcome::install(**parsed);
}

} // namespace mivolk
