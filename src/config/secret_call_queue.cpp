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

void SecretCallQueue::read(const QString &account, bool atStart)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({SecretCall::Kind::read, account, atStart});
    }
    m_wake.notify_one();
}

bool SecretCallQueue::write(const QString &account, std::optional<QString> value)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_writesOpen.contains(account)) {
            m_wanted.insert(account, std::move(value));
            return false;
        }
        if (!value) {
            m_wanted.remove(account);
            return false;
        }
        m_wanted.insert(account, std::move(value));
        m_writesOpen.insert(account);
        m_calls.push_back({SecretCall::Kind::write, account, false});
    }
    m_wake.notify_one();
    return true;
}

std::optional<QString> SecretCallQueue::valueToWrite(const QString &account, const std::optional<QString> &written)
{
    std::lock_guard lock(m_mutex);
    std::optional<QString> value = m_wanted.value(account);
    if (!value || value == written) {
        m_wanted.remove(account);
        m_writesOpen.remove(account);
        return std::nullopt;
    }
    return value;
}

std::expected<std::optional<QString>, SecretStoreError> SecretCallQueue::perform(const SecretCall &call,
                                                                                 const QString &value)
{
    if (call.kind == SecretCall::Kind::read) {
        return call.atStart ? m_store.readSecretAtStart(call.account) : m_store.readSecret(call.account);
    }
    const auto written =
        value.isEmpty() ? m_store.deleteSecret(call.account) : m_store.storeSecret(call.account, value);
    if (!written) {
        return std::unexpected(written.error());
    }
    return std::nullopt;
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
        if (!answer(call, stop)) {
            return;
        }
    }
    // The owner goes: the writes it asked for still reach the keychain, once each; nobody waits for a read.
    while (true) {
        SecretCall call;
        std::optional<QString> value;
        {
            std::lock_guard lock(m_mutex);
            if (m_calls.empty()) {
                return;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
            if (call.kind == SecretCall::Kind::write) {
                value = m_wanted.take(call.account);
                m_writesOpen.remove(call.account);
            }
        }
        if (!value) {
            continue;
        }
        if (const auto result = perform(call, *value); !result && result.error() == SecretStoreError::ended) {
            return;
        }
    }
}

void SecretCallQueue::pause(const std::stop_token &stop)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, stop, m_retryPause, [] { return false; }); // a pause that the stop ends
}

bool SecretCallQueue::answer(const SecretCall &call, const std::stop_token &stop)
{
    SecretCallAnswer answer{call, std::nullopt, std::optional<QString>()};
    while (true) {
        std::optional<QString> value;
        if (call.kind == SecretCall::Kind::write) {
            // Asked each time: a value asked for while the keychain kept us waiting, or while it wrote the last one,
            // is the one to write.
            value = valueToWrite(call.account, answer.written);
            if (!value) {
                break;
            }
        }
        auto result = perform(call, value.value_or(QString()));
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
            pause(stop);
            if (stop.stop_requested()) {
                return true;
            }
            continue;
        }
        if (m_silent) {
            qCInfo(log(), "The keychain answers now");
            m_silent = false;
        }
        answer.result = std::move(result);
        if (call.kind == SecretCall::Kind::read) {
            break;
        }
        answer.written = value;
        if (!answer.result) {
            // Asked again by the owner, with the value it holds then.
            std::lock_guard lock(m_mutex);
            m_wanted.remove(call.account);
            m_writesOpen.remove(call.account);
            break;
        }
    }
    m_onAnswer(std::move(answer));
    return true;
}

} // namespace mivolk
