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
// waiting to be unlocked): what is typed meanwhile waits in the record, never in a file, so a quit before then loses
// it.
inline QString secretsWaitingText()
{
    return QStringLiteral("The Secret Service has not answered yet; Mivolk holds this while it runs and stores it "
                          "once it answers, but a quit before then loses it.");
}

// The line under a secret's field while the Secret Service refuses to keep or give a secret (its keyring locked, the
// unlock dismissed): the record holds it until the keyring takes it, and never a file, so a quit before then loses
// it.
inline QString secretsRefusedText()
{
    return QStringLiteral("The Secret Service refused to keep this (its keyring may be locked); Mivolk holds it while "
                          "it runs and stores it once the keyring takes it, but a quit before then loses it.");
}

// The same while the Secret Service has no keyring to keep it in (none made yet, or making one dismissed).
inline QString secretsNoKeyringText()
{
    return QStringLiteral("The Secret Service has no keyring to keep this in; Mivolk holds it while it runs and "
                          "stores it once a keyring is made, but a quit before then loses it.");
}

// The same for a value erased while the keyring is locked: what is held is the removal, and the stored value stays in
// the keyring if Mivolk quits before then.
inline QString secretsRemovalRefusedText()
{
    return QStringLiteral("The Secret Service refused to remove this (its keyring may be locked); Mivolk holds the "
                          "removal while it runs and makes it once the keyring takes it, but a quit before then "
                          "leaves the stored value in the keyring.");
}

// The same while the Secret Service asks to confirm each change (KeePassXC), which is never asked while typing: the
// value is handed over once the person leaves the field or closes the window.
inline QString secretsAsksEachChangeText()
{
    return QStringLiteral("The Secret Service asks to confirm each change; Mivolk holds this while it runs and hands "
                          "it over once you leave the field, but a quit before then loses it.");
}

// The same while the Secret Service failed to keep a secret for another reason than a locked keyring.
inline QString secretsFailedText()
{
    return QStringLiteral("The Secret Service could not keep this; Mivolk holds it while it runs and stores it once "
                          "the Secret Service takes it, but a quit before then loses it.");
}

// The same while the Secret Service could not give a secret it keeps (it came without its secret): the field shows
// none, and the stored value is left as it is unless another is entered.
inline QString secretsUnreadText()
{
    return QStringLiteral("The Secret Service could not give Mivolk the stored value; it stays stored as it is unless "
                          "you enter a new one.");
}

// The same while the Secret Service keeps a value that is not text (another program stored it): the field shows none,
// and the stored value is left as it is until another is entered.
inline QString secretsUnusableText()
{
    return QStringLiteral("The Secret Service keeps a stored value that is not text, which Mivolk cannot use; it is "
                          "replaced when you enter a new one.");
}

// The line a secret's field shows for the keychain's state; empty while it keeps the secrets.
inline QString secretsNote(SecretKeeping keeping)
{
    switch (keeping) {
    case SecretKeeping::waiting:
        return secretsWaitingText();
    case SecretKeeping::refused:
        return secretsRefusedText();
    case SecretKeeping::noKeyring:
        return secretsNoKeyringText();
    case SecretKeeping::removalRefused:
        return secretsRemovalRefusedText();
    case SecretKeeping::asksEachChange:
        return secretsAsksEachChangeText();
    case SecretKeeping::failed:
        return secretsFailedText();
    case SecretKeeping::unread:
        return secretsUnreadText();
    case SecretKeeping::unusable:
        return secretsUnusableText();
    case SecretKeeping::notKept:
        return secretsNotKeptText();
    case SecretKeeping::kept:
        break;
    }
    return {};
}

} // namespace mivolk
