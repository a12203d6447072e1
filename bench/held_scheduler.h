// A scheduler that holds every task until the benchmark fires it, so that a debounce's wait is not part of the time.
#pragma once

#include "base/scheduler.h"

#include <functional>
#include <map>
#include <utility>

namespace mivolk::bench {

class HeldScheduler final : public Scheduler {
public:
    TaskId schedule(std::chrono::milliseconds, std::function<void()> fn) override
    {
        m_tasks[++m_next] = std::move(fn);
        return m_next;
    }
    void cancel(TaskId id) override { m_tasks.erase(id); }
    void fireAll()
    {
        auto tasks = std::exchange(m_tasks, {});
        for (auto &[id, fn] : tasks) {
            fn();
        }
    }

private:
    std::map<TaskId, std::function<void()>> m_tasks;
    TaskId m_next = 0;
};

} // namespace mivolk::bench
