#pragma once

#include "base/scheduler.h"

#include <map>
#include <utility>

namespace mivolk::test {

// A clock and a scheduler that move only when the test says so. advance() runs every due task in time order,
// including tasks that due tasks schedule within the advanced span.
class ManualScheduler final : public Scheduler, public Clock {
public:
    explicit ManualScheduler(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC))
        : m_now(std::move(start))
    {
    }

    TaskId schedule(std::chrono::milliseconds delay, std::function<void()> fn) override
    {
        const TaskId id = m_nextId++;
        m_tasks.emplace(std::make_pair(m_elapsed + delay.count(), id), std::move(fn));
        return id;
    }

    void cancel(TaskId id) override
    {
        for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
            if (it->first.second == id) {
                m_tasks.erase(it);
                return;
            }
        }
    }

    QDateTime now() const override { return m_now.addMSecs(m_elapsed); }

    void advance(std::chrono::milliseconds by)
    {
        const qint64 target = m_elapsed + by.count();
        while (!m_tasks.empty() && m_tasks.begin()->first.first <= target) {
            auto node = m_tasks.extract(m_tasks.begin());
            m_elapsed = node.key().first;
            node.mapped()();
        }
        m_elapsed = target;
    }

    std::size_t pendingCount() const { return m_tasks.size(); }

private:
    QDateTime m_now;
    qint64 m_elapsed = 0;
    TaskId m_nextId = 1;
    std::map<std::pair<qint64, TaskId>, std::function<void()>> m_tasks;
};

} // namespace mivolk::test
