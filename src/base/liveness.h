#pragma once

#include <atomic>
#include <memory>

namespace mivolk {

// Lets the callbacks an owner hands out (queued, scheduled, run on the pool) ask whether it still lives, for owners
// that are no QObject or callbacks that ask from another thread (a QObject's own thread uses QPointer). The owner
// keeps one as a member and may end it first thing in its destructor; its destruction ends it anyway.
class Liveness {
public:
    // Held by a callback; safe to ask from any thread.
    class Watch {
    public:
        bool alive() const { return m_alive->load(std::memory_order_acquire); }

    private:
        friend class Liveness;
        explicit Watch(std::shared_ptr<const std::atomic<bool>> alive) : m_alive(std::move(alive)) {}
        std::shared_ptr<const std::atomic<bool>> m_alive;
    };

    Liveness() = default;
    ~Liveness() { end(); }
    Liveness(const Liveness &) = delete;
    Liveness &operator=(const Liveness &) = delete;

    Watch watch() const { return Watch(m_alive); }
    void end() { m_alive->store(false, std::memory_order_release); }

private:
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace mivolk
