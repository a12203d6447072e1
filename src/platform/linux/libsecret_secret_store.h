#pragma once

#include "platform/secret_store.h"

#include <atomic>
#include <cstdint>
#include <stop_token>

namespace mivolk {

// Secrets in the desktop's Secret Service (gnome-keyring, KWallet, KeePassXC ...), one item per account in the
// default collection, found by the attributes application = the bundle id and account = the account name.
class LibsecretSecretStore final : public SecretStore {
public:
    // A Secret Service that the bus can start but that never answers (a stuck keyring) is given up as unavailable
    // after this long; the bus itself would hold each call for 25 s.
    static constexpr int kAnswerTimeoutMs = 3000;
    // After such a silence, calls answer unavailable at once for as long as the bus goes on starting the service:
    // asking again meanwhile would hold the caller as long again.
    static constexpr int kQuietAfterSilenceMs = 25000;

    // When stop is requested, the calls that wait end as unavailable, and later ones answer so at once: the
    // process is quitting.
    explicit LibsecretSecretStore(std::stop_token stop = {});

    std::expected<void, SecretStoreError> storeSecret(const QString &account, const QString &secret) override;
    std::expected<std::optional<QString>, SecretStoreError> readSecret(const QString &account) override;
    std::expected<void, SecretStoreError> deleteSecret(const QString &account) override;

private:
    std::stop_token m_stop;
    std::atomic<std::int64_t> m_quietUntilMs{0}; // steady clock
};

} // namespace mivolk
