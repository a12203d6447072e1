/*
 * Reads calendar events from Evolution Data Server on a private thread that runs its own GLib main
 * context. That thread connects to the source registry and keeps one client and live view per
 * enabled calendar source. It folds registry and view signals into one delayed call of the change
 * handler. events() posts a request to that thread for referenced clients, waits for them, and
 * then expands recurrences on the caller's thread into StoreEvents filtered to a half-open
 * interval. showDay and openCalendarApplication start the default text/calendar application
 * through GIO.
 */
#include "platform/linux/eds_event_store.h"

#include "base/app_logger.h"
#include "base/pool_wait.h"

#include <QtCore/QTimeZone>

#include <gio/gio.h>
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace mivolk {

namespace {

const QLoggingCategory &log()
{
    // Looked up once, in a function-local static whose initialisation is thread-safe; both the
    // store's thread and callers of events() log here.
    static const QLoggingCategory &category = AppLogger::logger(QStringLiteral("EventStore"));
    return category;
}

// Changes come in bursts (a sync writes many events); one notice follows the burst.
constexpr guint kNoticeDelayMs = 200;
// How long a query waits for the store's thread (the first answer of the registry may need EDS to start).
constexpr std::chrono::seconds kAnswerTimeout{60};

// Lets unique_ptr own a GObject reference: reset or destruction drops it with g_object_unref and
// skips null.
struct GObjectDeleter {
    void operator()(gpointer object) const
    {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

// Answers the message, or "unknown error" when none was set, and clears error so the same variable
// can be passed to the next call.
QString takeError(GError *&error)
{
    const QString text = error != nullptr ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    return text;
}

std::optional<QString> optionalText(const char *text)
{
    // Null and empty text both become nullopt, so optional fields stay unset rather than holding
    // empty strings.
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    return QString::fromUtf8(text);
}

// The zone that floating times and the query's interval are read in: the system's, where libical knows it.
ICalTimezone *localZone()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    // UTC names take libical's UTC zone; any other id is looked up among libical's built-in zones,
    // and callers check for a null answer.
    if (id.isEmpty() || id == "UTC" || id == "Etc/UTC") {
        return i_cal_timezone_get_utc_timezone();
    }
    return i_cal_timezone_get_builtin_timezone(id.constData());
}

QDateTime toDateTime(ICalTime *time, ICalTimezone *fallbackZone)
{
    // Cases in order: a date-only value becomes local midnight of that day; a UTC value converts
    // from its epoch seconds; a zoned value uses its own zone, and a floating value uses
    // fallbackZone.
    const QDate date(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time));
    if (i_cal_time_is_date(time)) {
        return QDateTime(date, QTime(0, 0), Qt::LocalTime);
    }
    if (i_cal_time_is_utc(time)) {
        return QDateTime::fromSecsSinceEpoch(qint64(i_cal_time_as_timet(time)), Qt::UTC).toLocalTime();
    }
    ICalTimezone *zone = i_cal_time_get_timezone(time);
    if (zone == nullptr) {
        zone = fallbackZone;
    }
    if (zone == nullptr) {
        // Floating, in a zone libical does not know: the wall-clock time as it stands.
        return QDateTime(date,
                         QTime(i_cal_time_get_hour(time), i_cal_time_get_minute(time), i_cal_time_get_second(time)),
                         Qt::LocalTime);
    }
    return QDateTime::fromSecsSinceEpoch(qint64(i_cal_time_as_timet_with_zone(time, zone)), Qt::UTC).toLocalTime();
}

QList<StoreAttendee> attendeesOf(ICalComponent *component)
{
    QList<StoreAttendee> attendees;
    // Each next property replaces the previous one in the smart pointer, which drops its
    // reference; the loop ends when libical answers null.
    for (GObjectPtr<ICalProperty> property(i_cal_component_get_first_property(component, I_CAL_ATTENDEE_PROPERTY));
         property; property.reset(i_cal_component_get_next_property(component, I_CAL_ATTENDEE_PROPERTY))) {
        StoreAttendee attendee;
        attendee.address = QString::fromUtf8(i_cal_property_get_attendee(property.get()));
        // The CN parameter, when present, gives the attendee's display name; the address is the
        // property's value as written.
        GObjectPtr<ICalParameter> name(i_cal_property_get_first_parameter(property.get(), I_CAL_CN_PARAMETER));
        if (name) {
            attendee.name = optionalText(i_cal_parameter_get_cn(name.get()));
        }
        attendees.append(std::move(attendee));
    }
    return attendees;
}

// An open calendar as a query uses it: the client is a reference of the query's own.
struct OpenCalendar {
    StoreCalendar calendar;
    GObjectPtr<ECalClient> client;
};

// Carries what collectInstance needs through the C callback's data pointer. It lives on the stack
// of events() for one generate call, so the pointers stay valid for its whole run.
struct InstanceCollector {
    const StoreCalendar *calendar;
    ICalTimezone *zone;
    QDateTime start;
    QDateTime end;
    QList<StoreEvent> *events;
};

// Called once per occurrence during instance generation; answering TRUE lets the expansion go on
// to the next instance.
gboolean collectInstance(ICalComponent *component, ICalTime *instanceStart, ICalTime *instanceEnd, gpointer data,
                         GCancellable *, GError **)
{
    const auto *collector = static_cast<const InstanceCollector *>(data);
    StoreEvent event;
    // Without a UID the identifier keeps its default.
    if (const auto uid = optionalText(i_cal_component_get_uid(component))) {
        // Event UIDs are unique within a calendar only; recurrences share their event's identifier.
        event.identifier = collector->calendar->identifier + QLatin1Char('/') + *uid;
    }
    event.title = optionalText(i_cal_component_get_summary(component));
    event.startDate = toDateTime(instanceStart, collector->zone);
    // A missing instance end gives a zero-length event at its start.
    event.endDate = instanceEnd != nullptr ? toDateTime(instanceEnd, collector->zone) : event.startDate;
    event.location = optionalText(i_cal_component_get_location(component));
    event.notes = optionalText(i_cal_component_get_description(component));
    event.calendar = *collector->calendar;
    event.attendees = attendeesOf(component);
    // A date-only start marks an all-day occurrence.
    event.isAllDay = i_cal_time_is_date(instanceStart);
    // The store answers instances that touch the interval's ends; the port's interval is half open.
    const bool overlaps =
        event.startDate < collector->end &&
        (event.endDate > collector->start || (event.endDate <= event.startDate && event.startDate >= collector->start));
    // Zero-length events are kept when their start lies in [start, end); others need their end
    // after start. For a query from 10:00 to 11:00, an event from 9:00 to 10:00 and one from 11:00
    // to 12:00 are both dropped, while an instant at 10:00 is kept.
    if (overlaps) {
        collector->events->append(std::move(event));
    }
    return TRUE;
}

} // namespace

// Holds what the store's thread owns, plus the fields shared with callers: status and stopping are
// atomics read from any thread, and handler is guarded by handlerMutex.
struct EdsEventStore::Private {
    // One enabled calendar source; client is null when it could not be opened.
    struct Calendar {
        StoreCalendar calendar;
        // Owned references, released in close().
        ECalClient *client = nullptr;
        ECalClientView *view = nullptr;
    };

    // A context of the store's own, so its sources run only on the store's thread and never on the
    // application's main loop.
    GMainContext *context = g_main_context_new();
    // Cancelled on destruction to break off blocking registry, connect and view calls; events()
    // also passes it to instance generation.
    GCancellable *cancellable = g_cancellable_new();
    std::thread thread;
    // Starts notDetermined, and becomes fullAccess once the registry is reached or denied when it
    // cannot be.
    std::atomic<CalendarAuthorizationStatus> status{CalendarAuthorizationStatus::notDetermined};
    std::atomic<bool> stopping{false};

    // Owned by the store's thread.
    ESourceRegistry *registry = nullptr;
    std::vector<Calendar> calendars;
    // The armed coalescing timer, or null; at most one exists at a time.
    GSource *pendingNotice = nullptr;
    // Whether a view reported a content change since the last notice.
    bool contentChanged = false;

    // Recursive, so a handler running under the lock in notify() can call setChangeHandler on the
    // same thread without deadlock.
    std::recursive_mutex handlerMutex;
    std::function<void()> handler;

    Private()
    {
        // Started in the body, so every member, including those declared after thread, is
        // initialised before run() can use it.
        thread = std::thread([this] { run(); });
    }

    ~Private()
    {
        // Set before the cancel and wake-up, so the loop test in run() sees it on the turn they
        // end.
        stopping = true;
        g_cancellable_cancel(cancellable);
        // The thread checks the flag after every turn of its loop. A quit posted as work could be swallowed by a
        // nested turn inside one of the library's blocking calls and leave the thread waiting for ever; a wake-up
        // stays pending until the next poll.
        g_main_context_wakeup(context);
        // Joined before the context and cancellable are released, because the thread's cleanup
        // still uses both.
        thread.join();
        g_main_context_unref(context);
        g_object_unref(cancellable);
    }

    // Runs work on the store's thread, in order.
    void post(std::function<void()> work)
    {
        // The heap copy of work belongs to the source, and the destroy notify deletes it whether
        // the work ran or the source was dropped with the context.
        GSource *source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()> *>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(work)),
            [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
        g_source_attach(source, context);
        // The context now holds the source; dropping this reference lets it be freed once it has
        // run.
        g_source_unref(source);
    }

    void run()
    {
        // Made thread-default first, so the library's signals and asynchronous replies are
        // dispatched on this context.
        g_main_context_push_thread_default(context);
        // Blocking; queries posted meanwhile wait in the context until the loop below runs them.
        connectRegistry();
        while (!stopping.load()) {
            g_main_context_iteration(context, TRUE);
        }
        // Cleanup happens here because calendars, views, the timer and the registry are owned by
        // this thread.
        if (pendingNotice != nullptr) {
            g_source_destroy(pendingNotice);
            g_source_unref(pendingNotice);
            pendingNotice = nullptr;
        }
        for (Calendar &calendar : calendars) {
            close(calendar);
        }
        calendars.clear();
        if (registry != nullptr) {
            // Drops the five registry signal connections made with this as data before the last
            // reference goes.
            g_signal_handlers_disconnect_by_data(registry, this);
            g_object_unref(registry);
            registry = nullptr;
        }
        g_main_context_pop_thread_default(context);
    }

    void connectRegistry()
    {
        GError *error = nullptr;
        registry = e_source_registry_new_sync(cancellable, &error);
        if (registry == nullptr) {
            qCWarning(log(), "The calendar store cannot be reached: %s", qUtf8Printable(takeError(error)));
            // A store with no registry is marked denied, and events() then answers empty without
            // posting.
            status = CalendarAuthorizationStatus::denied;
            notify();
            return;
        }
        for (const char *signal :
             {"source-added", "source-removed", "source-changed", "source-enabled", "source-disabled"}) {
            // Registry signals do not mark content changed: their notice is sent only if the
            // refresh then reports a changed set or title.
            g_signal_connect_swapped(registry, signal, G_CALLBACK(+[](Private *self) { self->scheduleNotice(false); }),
                                     this);
        }
        refreshCalendars(false);
        // Status turns to fullAccess only after the first refresh has opened the calendars. The
        // initial notice counts as content, so the handler hears of it once.
        status = CalendarAuthorizationStatus::fullAccess;
        scheduleNotice(true);
    }

    // Brings the open calendars in line with the registry's enabled calendar sources; retryFailed opens again
    // those that failed before. Answers whether the set of calendars or their titles changed.
    bool refreshCalendars(bool retryFailed)
    {
        if (registry == nullptr) {
            return false;
        }
        bool changed = false;
        std::vector<Calendar> next;
        GList *sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
        for (GList *item = sources; item != nullptr; item = item->next) {
            auto *source = static_cast<ESource *>(item->data);
            const StoreCalendar calendar{QString::fromUtf8(e_source_get_uid(source)),
                                         QString::fromUtf8(e_source_get_display_name(source))};
            auto known = std::find_if(calendars.begin(), calendars.end(),
                                      [&](const Calendar &c) { return c.calendar.identifier == calendar.identifier; });
            if (known == calendars.end()) {
                next.push_back(open(source, calendar));
                changed = true;
                continue;
            }
            // Matching goes by source UID; a match is moved out of calendars and leaves an empty
            // identifier there, so entries still holding one after the loop are sources that went
            // away.
            Calendar kept = std::exchange(*known, Calendar{});
            changed = changed || kept.calendar.title != calendar.title;
            kept.calendar = calendar;
            // Only an entry whose earlier open failed, with no client, is reopened, and only when
            // retryFailed is set.
            if (kept.client == nullptr && retryFailed) {
                kept = open(source, calendar);
            }
            next.push_back(kept);
        }
        // Frees the list and drops the reference held on each listed source.
        g_list_free_full(sources, g_object_unref);
        for (Calendar &gone : calendars) {
            if (!gone.calendar.identifier.isEmpty()) {
                close(gone);
                changed = true;
            }
        }
        calendars = std::move(next);
        return changed;
    }

    Calendar open(ESource *source, const StoreCalendar &calendar)
    {
        // A calendar comes back with a null client when the connection fails, and with a null view
        // when no view can be had; it still answers queries, but its changes go unnoticed.
        Calendar result{calendar, nullptr, nullptr};
        GError *error = nullptr;
        // No wait for a remote calendar to come online: its cached events answer meanwhile, and its view reports
        // what the sync brings.
        EClient *client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 0, cancellable, &error);
        if (client == nullptr) {
            qCWarning(log(), "Calendar \"%s\" (%s) cannot be opened, its events are left out: %s",
                      qUtf8Printable(calendar.title), qUtf8Printable(calendar.identifier),
                      qUtf8Printable(takeError(error)));
            return result;
        }
        result.client = E_CAL_CLIENT(client);
        // Floating times in this calendar's answers are then read in the system zone, when libical
        // knows it.
        if (ICalTimezone *zone = localZone()) {
            e_cal_client_set_default_timezone(result.client, zone);
        }
        ECalClientView *view = nullptr;
        // The expression "#t" matches every object, so the view reports any added, changed or
        // removed event.
        if (!e_cal_client_get_view_sync(result.client, "#t", &view, cancellable, &error)) {
            qCWarning(log(), "Changes of calendar \"%s\" will not be noticed: %s", qUtf8Printable(calendar.title),
                      qUtf8Printable(takeError(error)));
            return result;
        }
        e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
        for (const char *signal : {"objects-added", "objects-modified", "objects-removed"}) {
            // Content signals mark content changed, so each one ends in a notice even when no
            // calendar came or went.
            g_signal_connect_swapped(view, signal, G_CALLBACK(+[](Private *self) { self->scheduleNotice(true); }),
                                     this);
        }
        e_cal_client_view_start(view, &error);
        if (error != nullptr) {
            qCWarning(log(), "Changes of calendar \"%s\" will not be noticed: %s", qUtf8Printable(calendar.title),
                      qUtf8Printable(takeError(error)));
        }
        // A view whose start failed is still kept, so close() stops and releases it.
        result.view = view;
        return result;
    }

    void close(Calendar &calendar)
    {
        // Disconnects before stopping so no signal reaches this during teardown; the reset then
        // clears the entry, identifier included.
        if (calendar.view != nullptr) {
            g_signal_handlers_disconnect_by_data(calendar.view, this);
            e_cal_client_view_stop(calendar.view, nullptr);
            g_object_unref(calendar.view);
        }
        if (calendar.client != nullptr) {
            g_object_unref(calendar.client);
        }
        calendar = Calendar{};
    }

    // A change of content always gives a notice; a change of the registry only when it changes the calendars.
    void scheduleNotice(bool content)
    {
        // The flag only accumulates while a timer is pending, and the timer is not restarted.
        // Signals at 0, 50 and 150 ms therefore give one notice at 200 ms.
        contentChanged = contentChanged || content;
        if (pendingNotice != nullptr) {
            return;
        }
        pendingNotice = g_timeout_source_new(kNoticeDelayMs);
        g_source_set_callback(
            pendingNotice,
            [](gpointer data) -> gboolean {
                auto *self = static_cast<Private *>(data);
                // Cleared first, so a signal arriving from here on, including during the refresh,
                // arms a fresh timer.
                g_source_unref(self->pendingNotice);
                self->pendingNotice = nullptr;
                const bool calendarsChanged = self->refreshCalendars(false);
                if (calendarsChanged || std::exchange(self->contentChanged, false)) {
                    self->notify();
                }
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(pendingNotice, context);
    }

    void notify()
    {
        // Runs on the store's thread. The lock keeps setChangeHandler from swapping the handler
        // mid-call, and the copy keeps the function alive if the handler replaces itself.
        std::lock_guard lock(handlerMutex);
        if (handler) {
            const std::function<void()> current = handler;
            current();
        }
    }

    // The open calendars, after opening again those that failed; runs on the store's thread.
    std::vector<OpenCalendar> openCalendars()
    {
        refreshCalendars(true);
        std::vector<OpenCalendar> result;
        for (const Calendar &calendar : calendars) {
            if (calendar.client != nullptr) {
                // Each client gets an extra reference owned by the result, so the querying thread
                // can keep using it after the store's thread closes or replaces that calendar.
                result.push_back(
                    {calendar.calendar, GObjectPtr<ECalClient>(E_CAL_CLIENT(g_object_ref(calendar.client)))});
            }
        }
        return result;
    }
};

EdsEventStore::EdsEventStore() : d(std::make_unique<Private>()) {}

// Defined here, where Private is complete; destroying Private stops and joins the store's thread.
EdsEventStore::~EdsEventStore() = default;

CalendarAuthorizationStatus EdsEventStore::authorizationStatus() const
{
    return d->status.load();
}

QList<StoreEvent> EdsEventStore::events(const QDateTime &start, const QDateTime &end) const
{
    // A closing or denied store answers empty at once, without blocking.
    if (d->stopping || d->status == CalendarAuthorizationStatus::denied) {
        return {};
    }
    // The promise is shared with the posted work, so it outlives this call when the wait times out
    // and the work runs later.
    auto answer = std::make_shared<std::promise<std::vector<OpenCalendar>>>();
    std::future<std::vector<OpenCalendar>> calendars = answer->get_future();
    Private *p = d.get();
    p->post([p, answer] { answer->set_value(p->openCalendars()); });
    if (const PoolWait waiting; calendars.wait_for(kAnswerTimeout) != std::future_status::ready) {
        qCWarning(log(), "The calendar store did not answer in time; no events");
        return {};
    }
    std::vector<OpenCalendar> open;
    try {
        open = calendars.get();
    } catch (const std::future_error &) {
        return {}; // the store is closing
    }
    QList<StoreEvent> events;
    // Looked up once per query and shared by every collector.
    ICalTimezone *zone = localZone();
    for (const OpenCalendar &calendar : open) {
        InstanceCollector collector{&calendar.calendar, zone, start, end, &events};
        // The bounds go as whole epoch seconds; collectInstance then re-checks each instance
        // against the exact QDateTimes.
        e_cal_client_generate_instances_sync(calendar.client.get(), time_t(start.toSecsSinceEpoch()),
                                             time_t(end.toSecsSinceEpoch()), d->cancellable, collectInstance,
                                             &collector);
    }
    return events;
}

namespace {

GObjectPtr<GAppInfo> calendarApplication()
{
    // The default handler for text/calendar, or null when there is none; FALSE accepts handlers
    // that do not take URIs.
    return GObjectPtr<GAppInfo>(g_app_info_get_default_for_type("text/calendar", FALSE));
}

std::expected<void, QString> launch(GAppInfo *application, const QByteArray &uri)
{
    GList *uris = nullptr;
    if (!uri.isEmpty()) {
        // The list borrows uri's bytes, so only its cells are freed; an empty uri starts the
        // application with no arguments.
        uris = g_list_append(uris, const_cast<char *>(uri.constData()));
    }
    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    GError *error = nullptr;
    const bool launched = g_app_info_launch_uris(application, uris, context.get(), &error);
    g_list_free(uris);
    if (!launched) {
        return std::unexpected(takeError(error));
    }
    return {};
}

} // namespace

std::expected<void, QString> EdsEventStore::showDay(const QDate &day, const QString &)
{
    const GObjectPtr<GAppInfo> application = calendarApplication();
    if (!application) {
        return std::unexpected(QStringLiteral("No application opens calendars"));
    }
    // A null id counts as empty, which never matches.
    const QByteArray id = g_app_info_get_id(application.get()) != nullptr ? g_app_info_get_id(application.get()) : "";
    // Only Evolution is known to take a day address; any other application is refused, with its
    // name in the message. The second parameter is unused.
    if (id != "org.gnome.Evolution.desktop") {
        return std::unexpected(QStringLiteral("%1 cannot be opened at a day")
                                   .arg(QString::fromUtf8(g_app_info_get_name(application.get()))));
    }
    // Evolution's own address of its calendar view at a date.
    return launch(application.get(), "calendar:///?startdate=" + day.toString(QStringLiteral("yyyyMMdd")).toUtf8());
}

bool EdsEventStore::openCalendarApplication()
{
    const GObjectPtr<GAppInfo> application = calendarApplication();
    if (!application) {
        return false;
    }
    // Starts the application without an address; a failure is logged and answers false.
    if (const auto launched = launch(application.get(), {}); !launched) {
        qCWarning(log(), "The calendar application cannot be started: %s", qUtf8Printable(launched.error()));
        return false;
    }
    return true;
}

void EdsEventStore::setChangeHandler(std::function<void()> onChange)
{
    // Takes the lock that notify() holds, so the handler is never swapped during a call from the
    // store's thread; an empty function silences notices.
    std::lock_guard lock(d->handlerMutex);
    d->handler = std::move(onChange);
}

} // namespace mivolk
