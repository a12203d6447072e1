#pragma once

#include "search/search_result.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace mivolk {

// Progress of an action on the result carrying commandId: started, finished with new texts, or failed.
struct ResultUpdateEvent {
    struct Loading {
        QString commandId;
        bool operator==(const Loading &) const = default;
    };
    struct Completed {
        QString commandId;
        QString newTitle;
        QString newSubtitle;
        std::optional<SearchResultAccessory> accessory;
        bool operator==(const Completed &) const = default;
    };
    struct Failed {
        QString commandId;
        QString error;
        bool operator==(const Failed &) const = default;
    };
    std::variant<Loading, Completed, Failed> value;

    static ResultUpdateEvent loading(const QString &commandId) { return {Loading{commandId}}; }
    static ResultUpdateEvent completed(const QString &commandId, const QString &newTitle, const QString &newSubtitle,
                                       std::optional<SearchResultAccessory> accessory = std::nullopt)
    {
        return {Completed{commandId, newTitle, newSubtitle, std::move(accessory)}};
    }
    static ResultUpdateEvent failed(const QString &commandId, const QString &error)
    {
        return {Failed{commandId, error}};
    }

    QString commandId() const;

    bool operator==(const ResultUpdateEvent &) const = default;
};

// Broadcasts result events to whoever listens at that moment; no history. publishUpdate may be called from any thread;
// subscribers are called synchronously on the sending thread, so one that touches widgets hops to the GUI thread.
class ResultEventPublisher {
public:
    using Handler = std::function<void(const ResultUpdateEvent &)>;

    // Ends its subscription when cancelled or destroyed. Movable, not copyable.
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription() { cancel(); }
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;

        void cancel();
        bool isActive() const;

    private:
        friend class ResultEventPublisher;
        struct State;
        Subscription(std::weak_ptr<State> state, std::uint64_t id) : m_state(std::move(state)), m_id(id) {}
        std::weak_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };

    ResultEventPublisher();

    [[nodiscard]] Subscription subscribe(Handler handler);
    void publishUpdate(const ResultUpdateEvent &event);

private:
    std::shared_ptr<Subscription::State> m_state;
};

} // namespace mivolk
