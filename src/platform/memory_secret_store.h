#pragma once

#include "platform/secret_store.h"

#include <QtCore/QHash>

#include <mutex>
#include <optional>

namespace mivolk {

// Secrets kept in memory only. Tests use it in place of the desktop's secret service, and can make it answer
// with a failure to exercise the error paths.
class MemorySecretStore final : public SecretStore {
public:
    std::expected<void, SecretStoreError> storeSecret(const QString &account, const QString &secret) override;
    std::expected<std::optional<QString>, SecretStoreError> readSecret(const QString &account) override;
    std::expected<void, SecretStoreError> deleteSecret(const QString &account) override;
    // While it refuses (refused or noKeyring), each of these counts a prompt, which takes the calls from then on
    // (and announces the change) when setPromptAnswer(true) was given, and is cancelled otherwise. While it asks to
    // confirm each change (asksEachChange), an answered prompt takes this call alone.
    std::expected<void, SecretStoreError> storeSecretAsking(const QString &account, const QString &secret) override;
    std::expected<void, SecretStoreError> deleteSecretAsking(const QString &account) override;
    void setChangeHandler(std::function<void()> handler) override;

    // Calls the change handler, as a service that appeared or was unlocked would.
    void announceChange();
    // Every call fails with this error until it is cleared (none).
    void setFailure(std::optional<SecretStoreError> failure);
    // Reads of the account's secret fail with this error until it is cleared (none); its other calls do not.
    void setReadFailure(const QString &account, std::optional<SecretStoreError> failure);
    // Whether a prompt is answered (the keyring unlocked or made) or cancelled.
    void setPromptAnswer(bool takes);
    QHash<QString, QString> secrets() const;
    int callCount() const;
    int promptsAsked() const;

private:
    // A prompt, where the store refuses: counted, and answered as setPromptAnswer says.
    enum class Prompted { notAsked, cancelled, thisChange, fromNowOn };
    Prompted prompt();

    mutable std::mutex m_mutex;
    QHash<QString, QString> m_secrets;
    std::optional<SecretStoreError> m_failure;
    QHash<QString, SecretStoreError> m_readFailures;
    int m_calls = 0;
    int m_prompts = 0;
    bool m_promptTakes = false;
    std::mutex m_handlerMutex; // guards the handler alone: it is called under this lock, never under m_mutex
    std::function<void()> m_changeHandler;
};

} // namespace mivolk
