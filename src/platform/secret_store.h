#pragma once

#include <QtCore/QString>

#include <expected>
#include <functional>
#include <optional>

namespace mivolk {

enum class SecretStoreError {
    unavailable, // no secret service runs, and none can be started (or there is no session bus)
    notAnswered, // the service did not answer in time (starting slowly, stuck): asking again may work
    ended,       // the store's stop ended the call: the application is quitting
    refused,     // the service answered but would not keep or give the secret: its collection is locked (the unlock
                 // dismissed, or not asked)
    noKeyring,   // the service answered but has no keyring to keep the secret in (none made yet, or the one its
                 // default alias names is missing), and making one was dismissed or not asked
    failed,      // the service answered with another error
    // the service asks the person to confirm each change (KeePassXC asks so of every store and removal), and the
    // call may not ask: the change waits for one that may
    asksEachChange,
    // a read found the account's item, but what it keeps is not text (another program stored it): there is nothing
    // to use, and the item is left as it is
    notText,
};

QString secretStoreErrorText(SecretStoreError error);

// The user's keychain: one secret per account name, kept by the desktop's secret service. Calls are synchronous
// and may block as long as the service takes to start or to be unlocked; they are safe from any thread, and belong
// on a thread that may wait. Implementations never log a secret.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Creates the account's item or replaces its secret. Never asks the person anything: a locked keyring refuses,
    // and so does a service with no keyring to keep it in (noKeyring), or one that asks to confirm the change
    // (asksEachChange).
    virtual std::expected<void, SecretStoreError> storeSecret(const QString &account, const QString &secret) = 0;
    // The account's secret, or none when it has no item. A read never asks the person anything: an item in a locked
    // keyring is refused.
    virtual std::expected<std::optional<QString>, SecretStoreError> readSecret(const QString &account) = 0;
    // As readSecret, for the reads the application's start makes: the first of these that finds its item in a
    // locked keyring asks the person to unlock it, once in the store's life; the others are refused as readSecret
    // is. Never for a read that a keystroke leads to: the prompt would take the keyboard from the field.
    virtual std::expected<std::optional<QString>, SecretStoreError> readSecretAtStart(const QString &account)
    {
        return readSecret(account);
    }
    // Removes the account's item; an account without one is no failure. Never asks the person anything either.
    virtual std::expected<void, SecretStoreError> deleteSecret(const QString &account) = 0;

    // As storeSecret and deleteSecret, for a value the person has finished entering (left its field, closed the
    // window), never for a keystroke: a locked keyring is asked to be unlocked and, for a store, where there is no
    // keyring to keep it in, one is asked to be made; a service that asks to confirm the change asks it. The prompt is
    // waited for as long as the person takes and is never dismissed: the store's stop ends only the wait. Cancelled,
    // the call is refused as the one that does not ask would be.
    virtual std::expected<void, SecretStoreError> storeSecretAsking(const QString &account, const QString &secret)
    {
        return storeSecret(account, secret);
    }
    virtual std::expected<void, SecretStoreError> deleteSecretAsking(const QString &account)
    {
        return deleteSecret(account);
    }

    // Called, on a thread of the store's, whenever the service may now take calls it could not before: its name
    // appeared on the bus (a keyring the session starts on its own), or one of its collections was created or
    // unlocked (also by another program, which the keyring may not announce: after a refusal the store looks again
    // every few seconds). One handler at a time; an empty one stops the calls, and once that returns none runs any
    // more.
    virtual void setChangeHandler(std::function<void()> handler) { (void)handler; }
};

inline QString secretStoreErrorText(SecretStoreError error)
{
    switch (error) {
    case SecretStoreError::unavailable:
        return QStringLiteral("The secret service is not available");
    case SecretStoreError::notAnswered:
        return QStringLiteral("The secret service did not answer in time");
    case SecretStoreError::ended:
        return QStringLiteral("The secret service call was ended: Mivolk is quitting");
    case SecretStoreError::refused:
        return QStringLiteral("The secret service would not do it: its keyring is locked");
    case SecretStoreError::noKeyring:
        return QStringLiteral("The secret service has no keyring to keep secrets in");
    case SecretStoreError::failed:
        return QStringLiteral("The secret service could not complete the request");
    case SecretStoreError::asksEachChange:
        return QStringLiteral("The secret service asks to confirm each change, and this call may not ask");
    case SecretStoreError::notText:
        return QStringLiteral("The secret service keeps a value that is not text");
    }
    return {};
}

} // namespace mivolk
