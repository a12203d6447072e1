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

int MemorySecretStore::callCount() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

} // namespace mivolk
