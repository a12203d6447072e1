#pragma once

#include "config/settings_manager.h"
#include "support/event_loop.h"

namespace mivolk::test {

// Runs the event loop until every call the settings made to the secret store has been answered and its answer
// taken in; answers whether that happened in time.
inline bool waitForSecretAnswers(const SettingsManager &settings, int timeoutMs = 10000)
{
    return runEventsUntil([&] { return !settings.secretCallsWaiting(); }, timeoutMs);
}

} // namespace mivolk::test
