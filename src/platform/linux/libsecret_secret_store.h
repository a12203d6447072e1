#pragma once

#include "platform/secret_store.h"

#include <stop_token>

namespace mivolk {

// Secrets in the desktop's Secret Service (gnome-keyring, KWallet, KeePassXC ...), one item per account in the
// default collection, found by the attributes application = the bundle id and account = the account name. A call
// waits as long as the service takes: the bus starting it (up to the bus's 25 s, then notAnswered), an unlock
// prompt the person answers. Callers keep it off the GUI thread.
class LibsecretSecretStore final : public SecretStore {
public:
    // When stop is requested, the calls that wait end as ended, and later ones answer so at once: the process is
    // quitting.
    explicit LibsecretSecretStore(std::stop_token stop = {});

    std::expected<void, SecretStoreError> storeSecret(const QString &account, const QString &secret) override;
    std::expected<std::optional<QString>, SecretStoreError> readSecret(const QString &account) override;
    std::expected<void, SecretStoreError> deleteSecret(const QString &account) override;

private:
    std::stop_token m_stop;
};

} // namespace mivolk
