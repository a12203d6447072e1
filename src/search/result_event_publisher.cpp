/*
 * Delivers result update events to the subscribers alive at the moment of publishing. The
 * publisher and its subscriptions share one State: the publisher owns it, and each Subscription
 * holds a weak reference plus its id. A subscription that outlives the publisher therefore cancels
 * as a no-op and reports itself inactive.
 */
#include "search/result_event_publisher.h"

#include <algorithm>

namespace mivolk {

struct ResultEventPublisher::Subscription::State {
    std::mutex mutex;
    // Ids start at 1 because 0 marks a subscription that is empty, moved from or cancelled.
    std::uint64_t nextId = 1;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> handlers;
};

QString ResultUpdateEvent::commandId() const
{
    // Every alternative carries commandId, so the one generic lambda serves all three.
    return std::visit([](const auto &event) { return event.commandId; }, value);
}

// Zeroing the source's id makes its later cancel match no handler.
ResultEventPublisher::Subscription::Subscription(Subscription &&other) noexcept
    : m_state(std::move(other.m_state)), m_id(std::exchange(other.m_id, 0))
{
}

ResultEventPublisher::Subscription &ResultEventPublisher::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        // The subscription being replaced is ended first, so its handler stops receiving events.
        cancel();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ResultEventPublisher::Subscription::cancel()
{
    if (const auto state = m_state.lock()) {
        std::lock_guard lock(state->mutex);
        std::erase_if(state->handlers, [this](const auto &entry) { return entry.first == m_id; });
    }
    m_state.reset();
    m_id = 0;
}

bool ResultEventPublisher::Subscription::isActive() const
{
    return m_id != 0 && !m_state.expired();
}

ResultEventPublisher::ResultEventPublisher() : m_state(std::make_shared<Subscription::State>()) {}

ResultEventPublisher::Subscription ResultEventPublisher::subscribe(Handler handler)
{
    std::lock_guard lock(m_state->mutex);
    const std::uint64_t id = m_state->nextId++;
    // Held by shared_ptr so the copy taken by publishUpdate keeps a handler alive even if it is
    // cancelled meanwhile; such a handler still receives the event already being sent.
    m_state->handlers.emplace_back(id, std::make_shared<Handler>(std::move(handler)));
    return Subscription(m_state, id);
}

void ResultEventPublisher::publishUpdate(const ResultUpdateEvent &event)
{
    // Call outside the lock so a subscriber may cancel or subscribe from inside its handler.
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard lock(m_state->mutex);
        handlers.reserve(m_state->handlers.size());
        for (const auto &entry : m_state->handlers) {
            handlers.push_back(entry.second);
        }
    }
    // Handlers run in the order they subscribed.
    for (const auto &handler : handlers) {
        (*handler)(event);
    }
}

} // namespace mivolk
