#pragma once

#include "platform/secret_store.h"

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace mivolk {

class SecretServiceWatch;

// Secrets in the desktop's Secret Service (gnome-keyring, KWallet, KeePassXC ...), one item per account in the
// default collection, found by the attributes application = the bundle id and account = the account name. A call
// waits as long as the service takes: the bus starting it (up to the bus's 25 s, then notAnswered), an unlock
// prompt the person answers. A locked collection (the unlock dismissed, or no prompt to ask with) or none to keep
// secrets in is a refusal, never taken for an item kept, read or deleted. Callers keep it off the GUI thread.
class LibsecretSecretStore final : public SecretStore {
public:
    // When stop is requested, the calls that wait end as ended, and later ones answer so at once: the process is
    // quitting.
    explicit LibsecretSecretStore(std::stop_token stop = {});
    ~LibsecretSecretStore() override;

    std::expected<void, SecretStoreError> storeSecret(const QString &account, const QString &secret) override;
    std::expected<std::optional<QString>, SecretStoreError> readSecret(const QString &account) override;
    std::expected<void, SecretStoreError> deleteSecret(const QString &account) override;
    // Watches the session bus while a handler is set.
    void setChangeHandler(std::function<void()> handler) override;

private:
    void announceChange();

    std::stop_token m_stop;
    std::mutex m_handlerMutex; // guards the two below; the handler is called under it
    std::function<void()> m_changeHandler;
    std::unique_ptr<SecretServiceWatch> m_watch;
};

} // namespace mivolk
