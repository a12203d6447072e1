#include "config/secret_call_queue.h"

#include "base/app_logger.h"

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::settingsManager();
}

} // namespace

SecretCallQueue::SecretCallQueue(SecretStore &store, AnswerHandler onAnswer, std::chrono::milliseconds retryPause)
    : m_store(store), m_onAnswer(std::move(onAnswer)), m_retryPause(retryPause),
      m_thread([this](const std::stop_token &stop) { run(stop); })
{
}

SecretCallQueue::~SecretCallQueue()
{
    m_thread.request_stop();
    m_thread.join();
}

void SecretCallQueue::enqueue(SecretCall call)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    m_wake.notify_one();
}

std::expected<std::optional<QString>, SecretStoreError> SecretCallQueue::perform(const SecretCall &call)
{
    switch (call.kind) {
    case SecretCall::Kind::read:
        return m_store.readSecret(call.account);
    case SecretCall::Kind::store:
        if (const auto stored = m_store.storeSecret(call.account, call.secret); !stored) {
            return std::unexpected(stored.error());
        }
        return std::nullopt;
    case SecretCall::Kind::remove:
        if (const auto removed = m_store.deleteSecret(call.account); !removed) {
            return std::unexpected(removed.error());
        }
        return std::nullopt;
    }
    return std::unexpected(SecretStoreError::failed);
}

void SecretCallQueue::run(const std::stop_token &stop)
{
    while (true) {
        SecretCall call;
        {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait(lock, stop, [this] { return !m_calls.empty(); })) {
                break;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        if (!answer(std::move(call), stop)) {
            return;
        }
    }
    // The owner goes: the writes it asked for still reach the keychain, once each; nobody waits for a read.
    while (true) {
        SecretCall call;
        {
            std::lock_guard lock(m_mutex);
            if (m_calls.empty()) {
                return;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        if (call.kind == SecretCall::Kind::read) {
            continue;
        }
        if (const auto result = perform(call); !result && result.error() == SecretStoreError::ended) {
            return;
        }
    }
}

bool SecretCallQueue::answer(SecretCall call, const std::stop_token &stop)
{
    while (true) {
        auto result = perform(call);
        if (!result && result.error() == SecretStoreError::ended) {
            std::lock_guard lock(m_mutex);
            m_calls.clear();
            return false; // quitting: every later call would end the same way
        }
        if (!result && result.error() == SecretStoreError::notAnswered) {
            if (!m_silent) {
                qCWarning(log(), "⏳ The keychain has not answered yet: secrets are used once it does");
                m_silent = true;
            }
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, stop, m_retryPause, [] { return false; }); // a pause that the stop ends
            if (stop.stop_requested()) {
                return true;
            }
            continue;
        }
        if (m_silent) {
            qCInfo(log(), "The keychain answers now");
            m_silent = false;
        }
        m_onAnswer({std::move(call), std::move(result)});
        return true;
    }
}

} // namespace mivolk
