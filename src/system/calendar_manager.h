#pragma once

#include "base/liveness.h"
#include "platform/event_store.h"

#include <QtCore/QDateTime>
#include <QtCore/QFutureSynchronizer>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace mivolk {

class Clock;

struct CalendarEvent {
    QString id;
    QString title; // "Untitled Event" when the event has none
    QDateTime startDate;
    QDateTime endDate;
    std::optional<QString> location;
    std::optional<QString> notes;
    StoreCalendar calendar;
    QStringList attendees; // each attendee's name, or the text of its address
    bool isAllDay = false;
    bool operator==(const CalendarEvent &) const = default;
};

// A cached, sorted list of the user's events from thirty days back to ninety days ahead, read through the
// event store off the main thread and published on it; looks events up and shows an event's day. Main thread.
class CalendarManager : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kCacheExpiryInterval{300};

    // store and clock must outlive the manager. The store's change notice reloads the events.
    CalendarManager(EventStore &store, const Clock &clock, QObject *parent = nullptr);
    ~CalendarManager() override;

    CalendarAuthorizationStatus authorizationStatus() const { return m_store.authorizationStatus(); }
    bool hasPermission() const { return authorizationStatus() == CalendarAuthorizationStatus::fullAccess; }
    const QList<CalendarEvent> &events() const { return m_events; }
    std::optional<QDateTime> lastFetchDate() const { return m_lastFetchDate; }

    // Refreshes the events in the background unless access is missing or (force false) the last load began
    // less than 300 seconds ago. loadFinished follows each load that published.
    void loadEvents(bool force);
    void openEvent(const CalendarEvent &event);
    std::optional<CalendarEvent> getEventById(const QString &id) const;

    // "M/d/yyyy" in local time: 3/5/2025.
    static QString formatDateForCalendar(const QDateTime &date);
    static CalendarEvent fromStoreEvent(const StoreEvent &event);

Q_SIGNALS:
    void eventsChanged();
    void loadFinished();

private:
    void calendarChanged();
    void openCalendarApp();

    EventStore &m_store;
    const Clock &m_clock;
    QList<CalendarEvent> m_events;
    std::optional<QDateTime> m_lastFetchDate;
    Liveness m_liveness; // ended first thing on destruction: a query still waiting for the pool is skipped
    QFutureSynchronizer<void> m_loads; // the store goes after the manager: running queries finish first
};

} // namespace mivolk
