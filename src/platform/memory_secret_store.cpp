#include "platform/memory_secret_store.h"

namespace mivolk {

std::expected<void, SecretStoreError> MemorySecretStore::storeSecret(const QString &account, const QString &secret)
{
    std::lock_guard lock(m_mutex);
    ++m_calls;
    if (m_failure) {
        return std::unexpected(*m_failure);
    }
    m_secrets.insert(account, secret);
    return {};
}

std::expected<std::optional<QString>, SecretStoreError> MemorySecretStore::readSecret(const QString &account)
{
    std::lock_guard lock(m_mutex);
    ++m_calls;
    if (m_failure) {
        return std::unexpected(*m_failure);
    }
    if (const auto failure = m_readFailures.constFind(account); failure != m_readFailures.cend()) {
        return std::unexpected(failure.value());
    }
    const auto it = m_secrets.constFind(account);
    return it == m_secrets.cend() ? std::nullopt : std::optional(it.value());
}

std::expected<void, SecretStoreError> MemorySecretStore::deleteSecret(const QString &account)
{
    std::lock_guard lock(m_mutex);
    ++m_calls;
    if (m_failure) {
        return std::unexpected(*m_failure);
    }
    m_secrets.remove(account);
    return {};
}

MemorySecretStore::Prompted MemorySecretStore::prompt()
{
    std::lock_guard lock(m_mutex);
    if (m_failure != SecretStoreError::refused && m_failure != SecretStoreError::noKeyring &&
        m_failure != SecretStoreError::asksEachChange) {
        return Prompted::notAsked;
    }
    ++m_prompts;
    if (!m_promptTakes) {
        return Prompted::cancelled;
    }
    if (m_failure == SecretStoreError::asksEachChange) {
        return Prompted::thisChange; // the next change asks again
    }
    m_failure.reset();
    return Prompted::fromNowOn;
}

std::expected<void, SecretStoreError> MemorySecretStore::storeSecretAsking(const QString &account,
                                                                           const QString &secret)
{
    const Prompted prompted = prompt();
    if (prompted == Prompted::thisChange) {
        std::lock_guard lock(m_mutex);
        ++m_calls;
        m_secrets.insert(account, secret);
        return {};
    }
    auto stored = storeSecret(account, secret);
    if (prompted == Prompted::fromNowOn) {
        announceChange(); // as a keyring unlocked, or made, takes what else waited
    }
    return stored;
}

std::expected<void, SecretStoreError> MemorySecretStore::deleteSecretAsking(const QString &account)
{
    const Prompted prompted = prompt();
    if (prompted == Prompted::thisChange) {
        std::lock_guard lock(m_mutex);
        ++m_calls;
        m_secrets.remove(account);
        return {};
    }
    auto deleted = deleteSecret(account);
    if (prompted == Prompted::fromNowOn) {
        announceChange();
    }
    return deleted;
}

void MemorySecretStore::setChangeHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_changeHandler = std::move(handler);
}

void MemorySecretStore::announceChange()
{
    std::lock_guard lock(m_handlerMutex);
    if (m_changeHandler) {
        m_changeHandler();
    }
}

void MemorySecretStore::setReadFailure(const QString &account, std::optional<SecretStoreError> failure)
{
    std::lock_guard lock(m_mutex);
    if (failure) {
        m_readFailures.insert(account, *failure);
    } else {
        m_readFailures.remove(account);
    }
}

void MemorySecretStore::setFailure(std::optional<SecretStoreError> failure)
{
    std::lock_guard lock(m_mutex);
    m_failure = failure;
}

QHash<QString, QString> MemorySecretStore::secrets() const
{
    std::lock_guard lock(m_mutex);
    return m_secrets;
}

void MemorySecretStore::setPromptAnswer(bool takes)
{
    std::lock_guard lock(m_mutex);
    m_promptTakes = takes;
}

int MemorySecretStore::promptsAsked() const
{
    std::lock_guard lock(m_mutex);
    return m_prompts;
}

int MemorySecretStore::callCount() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

} // namespace mivolk
