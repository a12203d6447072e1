#pragma once

#include "platform/secret_store.h"

namespace mivolk {

// Secrets in the desktop's Secret Service (gnome-keyring, KWallet, KeePassXC ...), one item per account in the
// default collection, found by the attributes application = the bundle id and account = the account name.
class LibsecretSecretStore final : public SecretStore {
public:
    std::expected<void, SecretStoreError> storeSecret(const QString &account, const QString &secret) override;
    std::expected<std::optional<QString>, SecretStoreError> readSecret(const QString &account) override;
    std::expected<void, SecretStoreError> deleteSecret(const QString &account) override;
};

} // namespace mivolk
