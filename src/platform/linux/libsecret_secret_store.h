#pragma once

#include "platform/secret_store.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

using SecretService = struct _SecretService;
using SecretCollection = struct _SecretCollection;
using GVariant = struct _GVariant;
using GError = struct _GError;

namespace mivolk {

class SecretServiceWatch;

// Secrets in the desktop's Secret Service (gnome-keyring, KWallet, KeePassXC ...), one item per account in the
// default collection, found by the attributes application = the bundle id and account = the account name. A call
// waits as long as the service takes: the bus starting it (up to the bus's 25 s, then notAnswered), and the prompts
// that are asked: the one unlock a start may ask (readSecretAtStart), and those of the calls that ask for a value the
// person finished entering (storeSecretAsking, deleteSecretAsking). No other call shows a prompt: a locked
// collection, or none to keep secrets in, is a refusal, never taken for an item kept, read or deleted. A prompt that
// shows is never dismissed (gnome-keyring aborts when one is): the stop ends only the wait, and the keyring keeps it
// until the person answers or the process's connection closes. Callers keep it off the GUI thread.
//
// The store speaks to the service through a connection of its own, made for the process that owns the service's
// name: one that started again (a keyring restarted, another keyring) has none of the sessions of the one before, so
// a new owner gets a new connection. A connection opens one encrypted session for its life, and a service may get
// its keys wrong (kwalletd5 derives another key than the client now and then, and refuses some public keys): a call
// that fails for its session (an item that comes without a secret that reads, a store the service cannot read or
// that does not read back, a session refused) is made again on a new connection, with new keys, up to
// kSessionsTried sessions; then it fails. Bytes that are not text are the item's own once two sessions give the
// same (or one, once they were known so): the read answers notText then, and opens no more. A store is taken as kept
// only once its item reads back what it was given.
class LibsecretSecretStore final : public SecretStore {
public:
    static constexpr int kSessionsTried = 4;

    // When stop is requested, the calls that wait end as ended, and later ones answer so at once: the process is
    // quitting.
    explicit LibsecretSecretStore(std::stop_token stop = {});
    ~LibsecretSecretStore() override;

    std::expected<void, SecretStoreError> storeSecret(const QString &account, const QString &secret) override;
    std::expected<std::optional<QString>, SecretStoreError> readSecret(const QString &account) override;
    std::expected<std::optional<QString>, SecretStoreError> readSecretAtStart(const QString &account) override;
    std::expected<void, SecretStoreError> deleteSecret(const QString &account) override;
    std::expected<void, SecretStoreError> storeSecretAsking(const QString &account, const QString &secret) override;
    std::expected<void, SecretStoreError> deleteSecretAsking(const QString &account) override;
    // Watches the session bus while a handler is set.
    void setChangeHandler(std::function<void()> handler) override;

private:
    struct Call;
    using ServiceRef = std::shared_ptr<SecretService>;
    enum class PromptAnswer { answered, dismissed, failed }; // failed: the call's error says why
    enum class Refusal { keyringLocked, itemLocked, noKeyring, asksEachChange };

    std::expected<void, SecretStoreError> store(const QString &account, const QString &secret, bool mayAsk);
    std::expected<std::optional<QString>, SecretStoreError> read(const QString &account, bool mayAskToUnlock);
    std::expected<void, SecretStoreError> remove(const QString &account, bool mayAsk);
    // Stores the secret in the collection once, over the call's connection, and reads it back; a secret that does not
    // read back fails the call's session. Kept, the account's other items go, so that the one kept is the only one
    // read.
    void storeOnce(Call &call, SecretCollection *collection, const QString &secret);
    // Removes the account's items but those at the paths kept and those held locked (removing one would ask to
    // unlock it); what: what is removed, for the log.
    void removeItemsBut(Call &call, const std::vector<std::string> &kept, const char *what);
    // The prompts the store asks: to unlock the objects at paths (collections, items), and to make the keyring new
    // secrets go to. Each is shown and waited for until the person answers it, the stop ends the wait, or the
    // service goes; an unlock also until what it unlocks reads unlocked (unlocked elsewhere meanwhile), which
    // counts as answered and leaves the prompt showing for the person.
    PromptAnswer askToUnlock(Call &call, const std::vector<std::string> &paths);
    PromptAnswer askToMakeKeyring(Call &call);
    // Calls the service's method, which answers with a prompt to show (parameters: taken), and shows it; unlocking:
    // the paths whose unlock ends the wait.
    PromptAnswer ask(Call &call, const char *method, GVariant *parameters, const std::vector<std::string> &unlocking);
    // result: where the completed prompt's result goes (taken), when the caller wants it.
    PromptAnswer showPrompt(Call &call, const std::string &prompt, const std::vector<std::string> &unlocking,
                            GVariant **result = nullptr);
    // Lets the prompts a change of the call's meets (a service that asks to confirm each change) show, waited for
    // as the store's own are.
    void allowChangePrompts(Call &call);
    // The items of Mivolk's found locked are asked to be unlocked, all in one prompt; answers whether any was.
    bool askToUnlockAllItems(Call &call, GError **error);
    // A refusal of the call's change, made when a prompt the call may not show was dismissed or the person cancelled
    // it: the keyring locked meanwhile, or one that asks to confirm each change.
    std::optional<SecretStoreError> changeRefusal(Call &call, GError **error);
    // Logs the refusal and sorts it; a locked keyring has the watch look for its unlock.
    SecretStoreError refusal(const char *operation, const QString &account, Refusal why);
    // Runs perform (the call's steps) on the connection for the service's owner now. A call that fails because the
    // owner changed while it ran (the session it used went with it) is made once more, on a new connection.
    template <typename Value, typename Perform>
    std::expected<Value, SecretStoreError> speak(const char *operation, const QString &account, Perform perform);
    // The connection for owner, the name's owner the bus named just before ("" for none), made when the one kept is
    // for another; null, with the call's error set, when the service could not be reached.
    ServiceRef serviceFor(const std::string &owner, Call &call);
    // The connection kept is not used again, when it is this one: the next call makes a new one.
    void forgetService(const ServiceRef &service);
    // The account's item is about to change: what it was found to keep no longer holds.
    void forgetNotText(const QString &account);
    void announceChange();

    std::stop_token m_stop;
    std::mutex m_serviceMutex; // guards the two below
    ServiceRef m_service;
    std::string m_serviceOwner;             // the unique bus name m_service was made for ("" when it had none)
    std::atomic_bool m_unlockAsked = false; // the one unlock prompt of the store's life has been asked
    // Mivolk's items held locked in an open keyring (locked for this process alone) have been asked to be unlocked.
    std::atomic_bool m_itemsUnlockAsked = false;
    std::mutex m_notTextMutex; // guards the one below
    // Per account, a digest of the bytes that are not text its item was found to keep: a later read that meets them
    // again knows them over its first session. Forgotten at the account's next store or removal.
    std::map<QString, QByteArray> m_notText;
    std::mutex m_handlerMutex; // guards the two below; the handler is called under it
    std::function<void()> m_changeHandler;
    std::unique_ptr<SecretServiceWatch> m_watch;
};

} // namespace mivolk
