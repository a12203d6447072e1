#pragma once

#include <QtCore/QDateTime>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace mivolk {

// Time as the application reads it; tests hand in a clock they move by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

// Runs a function later on the thread that owns the scheduler. Tests use a manual scheduler so that no test
// has to sleep for a timer.
class Scheduler {
public:
    using TaskId = std::uint64_t;
    virtual ~Scheduler() = default;
    // Runs fn once after delay; the id can cancel it until then. Ids are never 0.
    virtual TaskId schedule(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
    virtual void cancel(TaskId id) = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

// QTimer underneath; lives on the thread it was made on.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    TaskId schedule(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void cancel(TaskId id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mivolk
