#pragma once

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <expected>
#include <functional>
#include <optional>

namespace mivolk {

// Whether the user's calendars may be read; only fullAccess allows it.
enum class CalendarAuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, fullAccess = 3, writeOnly = 4 };

// One calendar of the store.
struct StoreCalendar {
    QString identifier;
    QString title;
    bool operator==(const StoreCalendar &) const = default;
};

struct StoreAttendee {
    std::optional<QString> name;
    QString address; // the attendee's address as a URL text, e.g. "mailto:ann@example.com"
    bool operator==(const StoreAttendee &) const = default;
};

// One event as the store gives it; fields the store does not have are absent.
struct StoreEvent {
    std::optional<QString> identifier;
    std::optional<QString> title;
    QDateTime startDate;
    QDateTime endDate;
    std::optional<QString> location;
    std::optional<QString> notes;
    StoreCalendar calendar;
    QList<StoreAttendee> attendees;
    bool isAllDay = false;
    bool operator==(const StoreEvent &) const = default;
};

// The user's calendar store.
class EventStore {
public:
    virtual ~EventStore() = default;
    virtual CalendarAuthorizationStatus authorizationStatus() const = 0;
    // The events overlapping [start, end) in every calendar, in the store's order. Blocking; any thread.
    virtual QList<StoreEvent> events(const QDateTime &start, const QDateTime &end) const = 0;
    // Shows the day (given also as its "M/d/yyyy" text) in the calendar application; why not, when it cannot.
    virtual std::expected<void, QString> showDay(const QDate &day, const QString &dayText) = 0;
    // Opens the calendar application; false when there is none.
    virtual bool openCalendarApplication() = 0;
    // Calls onChange (any thread) whenever the store's content changes; an empty function stops it, and no call
    // of the previous function is running or made once this returns.
    virtual void setChangeHandler(std::function<void()> onChange) = 0;
};

// The store where no calendar service is installed: access is denied and there is nothing to open.
class UnavailableEventStore final : public EventStore {
public:
    CalendarAuthorizationStatus authorizationStatus() const override { return CalendarAuthorizationStatus::denied; }
    QList<StoreEvent> events(const QDateTime &, const QDateTime &) const override { return {}; }
    std::expected<void, QString> showDay(const QDate &, const QString &) override
    {
        return std::unexpected(QStringLiteral("No calendar service is available"));
    }
    bool openCalendarApplication() override { return false; }
    void setChangeHandler(std::function<void()>) override {}
};

} // namespace mivolk
