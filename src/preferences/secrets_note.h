#pragma once

#include "config/settings_manager.h"

#include <QtCore/QString>

namespace mivolk {

// The line under a secret's field (the access token, an API key) while no Secret Service keeps secrets: they live in
// memory for this session only.
inline QString secretsNotKeptText()
{
    return QStringLiteral("Not kept after Mivolk quits: no Secret Service is running.");
}

// The line under a secret's field while the Secret Service has not answered yet (a keyring still starting, or
// waiting to be unlocked).
inline QString secretsWaitingText()
{
    return QStringLiteral("The Secret Service has not answered yet; this is kept once it does.");
}

// The line under a secret's field while the Secret Service refuses to keep or give a secret (its keyring locked, the
// unlock dismissed, or no keyring to keep it in): the record holds it until the keyring takes it.
inline QString secretsRefusedText()
{
    return QStringLiteral("The Secret Service refused to keep this (its keyring may be locked); this is kept once the "
                          "keyring takes it.");
}

// The line a secret's field shows for the keychain's state; empty while it keeps the secrets.
inline QString secretsNote(SecretKeeping keeping)
{
    switch (keeping) {
    case SecretKeeping::waiting:
        return secretsWaitingText();
    case SecretKeeping::refused:
        return secretsRefusedText();
    case SecretKeeping::notKept:
        return secretsNotKeptText();
    case SecretKeeping::kept:
        break;
    }
    return {};
}

} // namespace mivolk
