#pragma once

#include "platform/front_application_tracker.h"

#include <QtCore/QHash>
#include <QtCore/QList>

#include <map>

namespace mivolk::test {

// A desktop whose front application the test sets; activation brings an application to the front unless told
// that it will not come. setFront() reports the change to the observers, as the window manager's would be.
class FakeFrontApplicationTracker final : public FrontApplicationTracker {
public:
    std::optional<RunningApplication> frontApplication() const override { return front; }
    bool activate(const RunningApplication &application) override
    {
        activated.append(application);
        if (activates) {
            setFront(application);
        }
        return true;
    }
    // As off X11: nothing asked, the window asks through the toolkit.
    bool activateOwnWindow(std::uint32_t) override { return false; }
    ObserverId addActivationObserver(ActivationHandler handler) override
    {
        if (!observable) {
            return 0;
        }
        const ObserverId id = m_nextId++;
        m_observers.emplace(id, std::move(handler));
        return id;
    }
    void removeActivationObserver(ObserverId id) override { m_observers.erase(id); }
    std::vector<RunningApplication> runningApplications() const override { return running; }
    std::vector<std::uint32_t> windowsOf(const RunningApplication &application) const override
    {
        return windows.value(application.processId);
    }

    void setFront(std::optional<RunningApplication> application)
    {
        front = std::move(application);
        const auto current = m_observers;
        for (const auto &[id, handler] : current) {
            if (m_observers.contains(id)) {
                handler(front);
            }
        }
    }
    std::size_t observerCount() const { return m_observers.size(); }

    std::optional<RunningApplication> front;
    QList<RunningApplication> activated;
    bool activates = true;
    bool observable = true;
    std::vector<RunningApplication> running;
    QHash<qint64, std::vector<std::uint32_t>> windows; // by process id

private:
    std::map<ObserverId, ActivationHandler> m_observers;
    ObserverId m_nextId = 1;
};

} // namespace mivolk::test
