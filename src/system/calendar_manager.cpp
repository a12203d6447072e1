/*
 * Holds the user's calendar events from thirty days back to ninety days ahead. They are queried
 * from the event store on a pool thread and published, sorted by start, on the manager's thread.
 * loadEvents skips a fresh cache unless forced, and the store's change notice forces a reload
 * through a queued call. Teardown ends the liveness token, removes the change handler and then
 * waits for running queries, so no query or notice outlives the manager.
 */
#include "system/calendar_manager.h"

#include "base/app_logger.h"
#include "base/scheduler.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QPointer>

#include <algorithm>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("CalendarManager"));
    return category;
}

} // namespace

CalendarManager::CalendarManager(EventStore &store, const Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock)
{
    QPointer<CalendarManager> self(this);
    m_store.setChangeHandler([self] {
        // The notice may come on any thread; the reload starts on the manager's own. The destructor removes this
        // handler before the manager goes.
        QObject *target = self.data();
        if (target == nullptr) {
            return;
        }
        // The QPointer is checked again when the queued call runs, since the manager may be
        // destroyed between queueing and running.
        QMetaObject::invokeMethod(
            target,
            [self] {
                if (self) {
                    self->calendarChanged();
                }
            },
            Qt::QueuedConnection);
    });
}

CalendarManager::~CalendarManager()
{
    // Ending liveness first makes queries still waiting in the pool return at once, so the wait
    // below stays short; removing the handler next stops further notices being queued.
    m_liveness.end();
    m_store.setChangeHandler({});
    m_loads.waitForFinished();
}

CalendarEvent CalendarManager::fromStoreEvent(const StoreEvent &event)
{
    CalendarEvent result;
    // A missing identifier gives an empty id; loadEvents drops such events before converting them.
    result.id = event.identifier.value_or(QString());
    result.title = event.title.value_or(QStringLiteral("Untitled Event"));
    result.startDate = event.startDate;
    result.endDate = event.endDate;
    result.location = event.location;
    result.notes = event.notes;
    result.calendar = event.calendar;
    for (const StoreAttendee &attendee : event.attendees) {
        // An attendee without a name falls back to the text of its address.
        result.attendees.append(attendee.name.value_or(attendee.address));
    }
    result.isAllDay = event.isAllDay;
    return result;
}

void CalendarManager::loadEvents(bool force)
{
    if (!hasPermission()) {
        qCCritical(log(), "Cannot load events: no calendar permission");
        return;
    }
    const QDateTime now = m_clock.now();
    // The age counts from the clock time at which the last published load began: at 299 seconds a
    // non-forced call returns, and at 300 it reloads. With no earlier fetch it always loads.
    if (!force && m_lastFetchDate && m_lastFetchDate->secsTo(now) < kCacheExpiryInterval.count()) {
        return;
    }
    const QDateTime localNow = now.toLocalTime();
    // The window is in local time: 30 days back and 90 days ahead of now.
    const QDateTime start = localNow.addDays(-30);
    const QDateTime end = localNow.addDays(90);
    const EventStore *store = &m_store;
    // The watch is taken on this thread before the task is queued.
    const Liveness::Watch alive = m_liveness.watch();
    QPointer<CalendarManager> self(this);
    // The destructor waits for the query, so this object exists while it runs.
    m_loads.addFuture(QtConcurrent::run([this, store, start, end, now, self, alive] {
        // Skips the query when destruction began before the pool ran this task.
        if (!alive.alive()) {
            return;
        }
        QList<CalendarEvent> events;
        for (const StoreEvent &event : store->events(start, end)) {
            // Events without an identifier are dropped, so every cached event can be found by id.
            if (event.identifier) {
                events.append(fromStoreEvent(event));
            }
        }
        QMetaObject::invokeMethod(
            this,
            [self, events = std::move(events), now]() mutable {
                if (!self) {
                    return;
                }
                // Sorted on the manager's thread; stable_sort keeps the store's order for equal
                // starts.
                std::stable_sort(events.begin(), events.end(), [](const CalendarEvent &a, const CalendarEvent &b) {
                    return a.startDate < b.startDate;
                });
                // The list and lastFetchDate change only here, so a load that never publishes
                // leaves the old cache and its age in place.
                self->m_events = std::move(events);
                self->m_lastFetchDate = now;
                Q_EMIT self->eventsChanged();
                qCInfo(log(), "Loaded %lld calendar events", static_cast<long long>(self->m_events.size()));
                Q_EMIT self->loadFinished();
            },
            Qt::QueuedConnection);
    }));
}

std::optional<CalendarEvent> CalendarManager::getEventById(const QString &id) const
{
    const auto it =
        std::find_if(m_events.cbegin(), m_events.cend(), [&](const CalendarEvent &e) { return e.id == id; });
    return it == m_events.cend() ? std::nullopt : std::optional(*it);
}

QString CalendarManager::formatDateForCalendar(const QDateTime &date)
{
    // The date is converted to local time first, so an instant near midnight UTC can give a
    // different day than its UTC date.
    return date.toLocalTime().date().toString(QStringLiteral("M/d/yyyy"));
}

void CalendarManager::openEvent(const CalendarEvent &event)
{
    const QString dayText = formatDateForCalendar(event.startDate);
    // If the store cannot show the day, the calendar application is opened instead.
    if (const auto shown = m_store.showDay(event.startDate.toLocalTime().date(), dayText); !shown) {
        qCCritical(log(), "AppleScript failed, opening Calendar app: %s", qUtf8Printable(shown.error()));
        openCalendarApp();
        return;
    }
    qCInfo(log(), "Opened calendar event using AppleScript");
}

void CalendarManager::openCalendarApp()
{
    if (!m_store.openCalendarApplication()) {
        qCCritical(log(), "Could not find Calendar app");
        return;
    }
    qCInfo(log(), "Opened Calendar app as fallback");
}

void CalendarManager::calendarChanged()
{
    qCInfo(log(), "Calendar database changed, refreshing events...");
    // Store changes always bypass the 300-second cache.
    loadEvents(true);
}

} // namespace mivolk
