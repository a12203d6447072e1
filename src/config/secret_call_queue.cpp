/*
 * Runs keychain reads and writes on a worker jthread. read and write push calls onto m_calls under
 * m_mutex and wake the thread; run takes them one at a time, and answer performs each one, pausing
 * and retrying while the keychain has not answered, then hands the result to m_onAnswer. For
 * writes, m_wanted holds the latest value per account and m_writesOpen marks accounts whose write
 * is queued or running, so one call keeps writing until what it wrote matches the latest value
 * asked for.
 */
#include "config/secret_call_queue.h"

#include "base/app_logger.h"

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    return AppLogger::settingsManager();
}

} // namespace

// m_thread is built last, so run starts only after the members it uses exist.
SecretCallQueue::SecretCallQueue(SecretStore &store, AnswerHandler onAnswer, std::chrono::milliseconds retryPause)
    : m_store(store), m_onAnswer(std::move(onAnswer)), m_retryPause(retryPause),
      m_thread([this](const std::stop_token &stop) { run(stop); })
{
}

SecretCallQueue::~SecretCallQueue()
{
    // The stop wakes both the wait in run and any pause; join then waits for the call under way.
    m_thread.request_stop();
    m_thread.join();
}

void SecretCallQueue::read(const QString &account, bool atStart)
{
    {
        std::lock_guard lock(m_mutex);
        // Reads are not merged: two reads of one account make two calls and two answers.
        m_calls.push_back({SecretCall::Kind::read, account, atStart});
    }
    m_wake.notify_one();
}

bool SecretCallQueue::write(const QString &account, std::optional<QString> value, bool mayAsk)
{
    {
        std::lock_guard lock(m_mutex);
        if (!value) {
            // Left alone: an open write ends with what it has written.
            m_wanted.remove(account);
            return false;
        }
        // The value is replaced even when a write is open; that write picks it up through
        // valueToWrite.
        m_wanted.insert(account, {std::move(*value), mayAsk});
        // Example: "a" is queued, then "ab" arrives before the call runs; this returns false and
        // the single call writes "ab".
        if (m_writesOpen.contains(account)) {
            return false;
        }
        m_writesOpen.insert(account);
        m_calls.push_back({SecretCall::Kind::write, account, false});
    }
    m_wake.notify_one();
    return true;
}

std::optional<SecretCallQueue::Wanted> SecretCallQueue::valueToWrite(const QString &account,
                                                                     const std::optional<QString> &written)
{
    std::lock_guard lock(m_mutex);
    const auto wanted = m_wanted.constFind(account);
    // On a write's first round, written is empty, so any wanted value differs and is written.
    if (wanted == m_wanted.cend() || wanted->value == written) {
        m_wanted.remove(account);
        // Clearing both closes the account's write, so the next write() queues a new call.
        m_writesOpen.remove(account);
        return std::nullopt;
    }
    return *wanted;
}

std::expected<std::optional<QString>, SecretStoreError> SecretCallQueue::perform(const SecretCall &call,
                                                                                 const Wanted &wanted)
{
    if (call.kind == SecretCall::Kind::read) {
        return call.atStart ? m_store.readSecretAtStart(call.account) : m_store.readSecret(call.account);
    }
    const QString &value = wanted.value;
    std::expected<void, SecretStoreError> written;
    if (wanted.mayAsk) {
        // An empty value deletes the item instead of storing it.
        written =
            value.isEmpty() ? m_store.deleteSecretAsking(call.account) : m_store.storeSecretAsking(call.account, value);
    } else {
        written = value.isEmpty() ? m_store.deleteSecret(call.account) : m_store.storeSecret(call.account, value);
    }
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
            // The wait returns false only when a stop is asked and no call is queued; calls still
            // queued are answered here first.
            if (!m_wake.wait(lock, stop, [this] { return !m_calls.empty(); })) {
                break;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        // false means the queue was already cleared, so the thread ends with nothing left.
        if (!answer(call, stop)) {
            return;
        }
    }
    // The owner goes: the writes it asked for still reach the keychain, once each; nobody waits for a read.
    while (true) {
        SecretCall call;
        std::optional<Wanted> wanted;
        {
            std::lock_guard lock(m_mutex);
            if (m_calls.empty()) {
                return;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
            if (call.kind == SecretCall::Kind::write && m_wanted.contains(call.account)) {
                // take removes the value, so each account is written at most once here; a write
                // whose value was withdrawn is skipped.
                wanted = m_wanted.take(call.account);
                wanted->mayAsk = false; // nobody is there to answer a prompt
                m_writesOpen.remove(call.account);
            }
        }
        if (!wanted) {
            continue;
        }
        // Any result other than ended is dropped: m_onAnswer is not called on this path.
        if (const auto result = perform(call, *wanted); !result && result.error() == SecretStoreError::ended) {
            return;
        }
    }
}

void SecretCallQueue::pause(const std::stop_token &stop)
{
    std::unique_lock lock(m_mutex);
    // The predicate is always false, so only the timeout or the stop ends the wait.
    m_wake.wait_for(lock, stop, m_retryPause, [] { return false; }); // a pause that the stop ends
}

bool SecretCallQueue::answer(const SecretCall &call, const std::stop_token &stop)
{
    SecretCallAnswer answer{call, std::nullopt, std::optional<QString>()};
    while (true) {
        std::optional<Wanted> wanted;
        if (call.kind == SecretCall::Kind::write) {
            // Asked each time: a value asked for while the keychain kept us waiting, or while it wrote the last one,
            // is the one to write.
            wanted = valueToWrite(call.account, answer.written);
            if (!wanted) {
                break;
            }
        }
        auto result = perform(call, wanted.value_or(Wanted{}));
        if (!result && result.error() == SecretStoreError::ended) {
            std::lock_guard lock(m_mutex);
            m_calls.clear();
            // m_onAnswer is not called for this call.
            return false; // quitting: every later call would end the same way
        }
        if (!result && result.error() == SecretStoreError::notAnswered) {
            // m_silent warns once per stretch of silence and logs once when answers resume.
            if (!m_silent) {
                qCWarning(log(), "⏳ The keychain has not answered yet: secrets are used once it does");
                m_silent = true;
            }
            pause(stop);
            if (stop.stop_requested()) {
                // Returns with no answer handed on; the account's entries in m_wanted and
                // m_writesOpen stay.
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
        // The loop asks again: if "abc" was asked for while "ab" was written, the next round
        // writes "abc"; once they match, valueToWrite closes the write.
        answer.written = wanted->value;
        if (!answer.result) {
            // Asked again by the owner, with the value it holds then.
            std::lock_guard lock(m_mutex);
            m_wanted.remove(call.account);
            // Closing the write on failure lets the owner's next write queue a fresh call.
            m_writesOpen.remove(call.account);
            break;
        }
    }
    // One answer per call, however many rounds it took, carrying the last result.
    m_onAnswer(std::move(answer));
    return true;
}

} // namespace mivolk
