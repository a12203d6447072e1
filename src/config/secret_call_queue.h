#pragma once

#include "platform/secret_store.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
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

// One call to the keychain for one account: a read, or a write of the value last asked for.
struct SecretCall {
    enum class Kind { read, write };
    Kind kind = Kind::read;
    QString account;
    bool atStart = false; // a read the start makes: it may ask to unlock the keyring (SecretStore::readSecretAtStart)
};

// A call and what the keychain answered: for a read the secret or none, for a write none.
struct SecretCallAnswer {
    SecretCall call;
    // A write: the last value it wrote ("" removed the item), or none when nothing was left to write.
    std::optional<QString> written;
    std::expected<std::optional<QString>, SecretStoreError> result;
};

// Runs keychain calls one at a time, in the order asked, on a thread of its own: a keyring may take seconds to start
// or wait for the person to unlock it, and no caller waits with it. A call the keyring did not answer is asked again
// after a pause until it answers; a call the store's stop ended (the application quits) ends the queue, and the
// calls after it are dropped.
//
// A write takes its value when it is made, not when it was asked for: an account has one write at a time, which
// writes the value asked for last (again, if that changed while it was being written), and none when the last ask
// was to leave the item alone. So keystrokes on the way never reach the keyring, only the field's value as it is.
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

    // Any thread. atStart: a read the application's start makes, never one a keystroke leads to.
    void read(const QString &account, bool atStart = false);
    // The account's item is to hold value ("" = no item), or, with none, to be left as it is. Answers whether a
    // call was queued for it, to be answered once; false when the account's write waits or runs already (it takes
    // this value) or there is nothing to write. mayAsk: the person has finished entering the value, and the keyring
    // may ask to be unlocked, or made, to take it (SecretStore::storeSecretAsking); a value asked for later without
    // it is written without asking.
    bool write(const QString &account, std::optional<QString> value, bool mayAsk = false);

private:
    void run(const std::stop_token &stop);
    // Performs the call until the keychain answers, and hands the answer on; false when the store's stop ended it.
    bool answer(const SecretCall &call, const std::stop_token &stop);
    // A value to write, and whether the keyring may ask for it.
    struct Wanted {
        QString value;
        bool mayAsk = false;
    };
    std::expected<std::optional<QString>, SecretStoreError> perform(const SecretCall &call, const Wanted &wanted);
    // The value the account's write is to write now; none when the last one asked for is written (or the item is
    // to be left alone), which closes the account's write.
    std::optional<Wanted> valueToWrite(const QString &account, const std::optional<QString> &written);
    void pause(const std::stop_token &stop);

    SecretStore &m_store;
    AnswerHandler m_onAnswer;
    std::chrono::milliseconds m_retryPause;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<SecretCall> m_calls;  // guarded by m_mutex
    QHash<QString, Wanted> m_wanted; // guarded by m_mutex: per account, the value asked for last
    QSet<QString> m_writesOpen;      // guarded by m_mutex: accounts whose write waits or runs
    bool m_silent = false;           // the queue's thread only: the keychain has not answered the last call yet
    std::jthread m_thread;           // last: it starts once the members it uses are made
};

} // namespace mivolk
