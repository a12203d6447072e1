#pragma once

#include "platform/secret_store.h"

#include <QtCore/QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace mivolk {

// One call to the keychain.
struct SecretCall {
    enum class Kind { read, store, remove };
    Kind kind = Kind::read;
    QString account;
    QString secret; // store: the value to keep
};

// A call and what the keychain answered: for a read the secret or none, for a store or removal none.
struct SecretCallAnswer {
    SecretCall call;
    std::expected<std::optional<QString>, SecretStoreError> result;
};

// Runs keychain calls one at a time, in the order given, on a thread of its own: a keyring may take seconds to start
// or wait for the person to unlock it, and no caller waits with it. A call the keyring did not answer is asked again
// after a pause until it answers; a call the store's stop ended (the application quits) ends the queue, and the
// calls after it are dropped.
class SecretCallQueue {
public:
    static constexpr std::chrono::milliseconds kRetryPause{2000};
    // Called on the queue's thread with each answer, in the order of the calls.
    using AnswerHandler = std::function<void(SecretCallAnswer)>;

    SecretCallQueue(SecretStore &store, AnswerHandler onAnswer, std::chrono::milliseconds retryPause = kRetryPause);
    // Reads not begun are dropped, and writes are made once each, unanswered; a call under way is waited for. The
    // store's stop ends them at once.
    ~SecretCallQueue();
    SecretCallQueue(const SecretCallQueue &) = delete;
    SecretCallQueue &operator=(const SecretCallQueue &) = delete;

    // Any thread.
    void enqueue(SecretCall call);

private:
    void run(const std::stop_token &stop);
    // Performs the call until the keychain answers, and hands the answer on; false when the store's stop ended it.
    bool answer(SecretCall call, const std::stop_token &stop);
    std::expected<std::optional<QString>, SecretStoreError> perform(const SecretCall &call);

    SecretStore &m_store;
    AnswerHandler m_onAnswer;
    std::chrono::milliseconds m_retryPause;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<SecretCall> m_calls; // guarded by m_mutex
    bool m_silent = false;          // the queue's thread only: the keychain has not answered the last call yet
    std::jthread m_thread;          // last: it starts once the members it uses are made
};

} // namespace mivolk
