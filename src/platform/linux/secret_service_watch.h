#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using GVariant = struct _GVariant;

namespace mivolk {

// Watches the session bus, on a thread of its own, for a Secret Service that may now take calls it could not take
// before: its name getting an owner (a keyring the session starts on its own, without bus activation, or one started
// again), and a collection created or changed (unlocked). Calls onChange on that thread for each, and once at the
// start when the name has an owner already, so that nothing between a failed call and the watch's start is missed.
class SecretServiceWatch {
public:
    // How often the default keyring's state is read while an unlock is looked for.
    static constexpr std::chrono::seconds kUnlockPollInterval{3};
    // A read of an object's Locked state that takes longer is given up, as not unlocked.
    static constexpr int kLockedReadTimeoutMs = 5000;
    // Whether the service's answer to a read of an object's Locked property (a Properties.Get reply) says it is
    // unlocked. Takes the reply.
    static bool readsUnlocked(GVariant *reply);

    explicit SecretServiceWatch(std::function<void()> onChange);
    // Returns once the thread is gone: onChange runs no more.
    ~SecretServiceWatch();
    SecretServiceWatch(const SecretServiceWatch &) = delete;
    SecretServiceWatch &operator=(const SecretServiceWatch &) = delete;

    // Any thread: the default keyring refused a call for being locked. gnome-keyring announces no unlock made through
    // the prompt of a program that has gone since (a command-line tool), so its Locked state is read every
    // kUnlockPollInterval, without a prompt, until it is found unlocked; onChange is called then.
    void watchForUnlock();

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace mivolk
