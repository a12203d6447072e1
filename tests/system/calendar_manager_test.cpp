/*
 * Exercises CalendarManager against an in-memory event store and a manually advanced clock. It
 * covers loading, sorting and converting store events, the five-minute cache and forced reloads,
 * the full-access permission check, and opening an event's day with a fallback to the calendar
 * application. Loads finish on the event loop, so the fixture's load helper waits for loadFinished
 * before a test reads results. The fake store records each query window and each day shown, so
 * tests can check exactly what the manager asked for.
 */
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "system/calendar_manager.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace mivolk;
using namespace std::chrono_literals;

namespace {

class FakeEventStore final : public EventStore {
public:
    CalendarAuthorizationStatus authorizationStatus() const override { return status; }
    // events() is const, so the counter and window fields it updates are declared mutable.
    QList<StoreEvent> events(const QDateTime &start, const QDateTime &end) const override
    {
        ++queries;
        lastStart = start;
        lastEnd = end;
        return storeEvents;
    }
    // The day is recorded before the result is chosen, so a failed show still appears in
    // shownDays.
    std::expected<void, QString> showDay(const QDate &day, const QString &dayText) override
    {
        shownDays.append(dayText);
        shownDate = day;
        if (!showError.isEmpty()) {
            return std::unexpected(showError);
        }
        return {};
    }
    bool openCalendarApplication() override
    {
        ++appOpens;
        return hasApp;
    }
    // Keeps the manager's callback so a test can fire a store change notice by calling changed
    // directly.
    void setChangeHandler(std::function<void()> onChange) override { changed = std::move(onChange); }

    CalendarAuthorizationStatus status = CalendarAuthorizationStatus::fullAccess;
    QList<StoreEvent> storeEvents;
    mutable std::atomic<int> queries{0};
    mutable QDateTime lastStart, lastEnd;
    QStringList shownDays;
    QDate shownDate;
    QString showError;
    bool hasApp = true;
    int appOpens = 0;
    std::function<void()> changed;
};

// A null id leaves identifier unset, which the manager drops. Every event lasts one hour (3600 s)
// in the work calendar.
StoreEvent storeEvent(const char *id, const QDateTime &start, std::optional<QString> title = QStringLiteral("Meeting"))
{
    StoreEvent event;
    if (id != nullptr) {
        event.identifier = QString::fromLatin1(id);
    }
    event.title = std::move(title);
    event.startDate = start;
    event.endDate = start.addSecs(3600);
    event.calendar = {QStringLiteral("work"), QStringLiteral("Work")};
    return event;
}

class CalendarManagerTest : public ::testing::Test {
protected:
    // Connects before calling loadEvents so an immediate finish is not missed. It then pumps the
    // event loop until loadFinished or the 2000 limit is reached. Disconnecting keeps later loads
    // from writing to the finished local.
    void load(CalendarManager &manager, bool force)
    {
        bool finished = false;
        const auto connection = QObject::connect(&manager, &CalendarManager::loadFinished, [&] { finished = true; });
        manager.loadEvents(force);
        test::runEventsUntil([&] { return finished; }, 2000);
        QObject::disconnect(connection);
    }

    FakeEventStore m_store;
    test::ManualScheduler m_clock;
    const QDateTime m_base = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
};

} // namespace

TEST_F(CalendarManagerTest, LoadsSortsAndConvertsTheStoresEvents)
{
    // Four store events: c and a both start at m_base, b starts two hours later, and one without
    // an id starts 60 s earlier and must be dropped.
    StoreEvent untitled = storeEvent("b", m_base.addSecs(7200), std::nullopt);
    StoreEvent emptyTitle = storeEvent("c", m_base, QString(""));
    StoreEvent first = storeEvent("a", m_base);
    first.attendees = {{QStringLiteral("Ann"), QStringLiteral("mailto:ann@example.com")},
                       {std::nullopt, QStringLiteral("mailto:bob@example.com")}};
    first.location = QStringLiteral("Room 1");
    first.isAllDay = true;
    m_store.storeEvents = {untitled, storeEvent(nullptr, m_base.addSecs(-60)), emptyTitle, first};
    CalendarManager manager(m_store, m_clock);
    test::LogCapture logs;
    load(manager, false);

    ASSERT_EQ(manager.events().size(), 3); // the event without an identifier is left out
    // Sorted by start; equal starts keep the store's order.
    EXPECT_EQ(manager.events()[0].id, QStringLiteral("c"));
    EXPECT_EQ(manager.events()[1].id, QStringLiteral("a"));
    EXPECT_EQ(manager.events()[2].id, QStringLiteral("b"));
    EXPECT_EQ(manager.events()[0].title, QString(""));
    // A missing title becomes the placeholder, while an empty title is kept as it is.
    EXPECT_EQ(manager.events()[2].title, QStringLiteral("Untitled Event"));
    // An attendee with a name shows the name; one without a name falls back to its URL.
    EXPECT_EQ(manager.events()[1].attendees, (QStringList{"Ann", "mailto:bob@example.com"}));
    EXPECT_EQ(manager.events()[1].location, QStringLiteral("Room 1"));
    EXPECT_TRUE(manager.events()[1].isAllDay);
    EXPECT_EQ(manager.events()[1].calendar.title, QStringLiteral("Work"));
    EXPECT_TRUE(logs.contains(QStringLiteral("Loaded 3 calendar events")));
    EXPECT_EQ(manager.getEventById("b")->id, QStringLiteral("b"));
    // Lookup by id is case-sensitive.
    EXPECT_FALSE(manager.getEventById("B"));

    const QDateTime now = m_clock.now().toLocalTime();
    // The query window runs from 30 days before to 90 days after now, in local time.
    EXPECT_EQ(m_store.lastStart, now.addDays(-30));
    EXPECT_EQ(m_store.lastEnd, now.addDays(90));
    EXPECT_EQ(manager.lastFetchDate(), m_clock.now());
}

TEST_F(CalendarManagerTest, LoadsAreCachedForFiveMinutesUnlessForced)
{
    CalendarManager manager(m_store, m_clock);
    load(manager, false);
    ASSERT_EQ(m_store.queries, 1);
    // 299 s is still inside the cache window, so the non-forced load returns without querying the
    // store.
    m_clock.advance(299s);
    manager.loadEvents(false);
    test::processPendingEvents();
    EXPECT_EQ(m_store.queries, 1);
    load(manager, true);
    EXPECT_EQ(m_store.queries, 2);
    // 300 s after the forced reload the cache has run out, so a plain load queries again.
    m_clock.advance(300s);
    load(manager, false);
    EXPECT_EQ(m_store.queries, 3);

    // The store's change notice forces a reload.
    test::LogCapture logs;
    // The manager has installed its change handler on the store by now. Firing it reloads
    // asynchronously, so the test waits for the fourth query.
    ASSERT_TRUE(m_store.changed);
    m_store.changed();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_store.queries == 4; }));
    EXPECT_TRUE(logs.contains(QStringLiteral("Calendar database changed, refreshing events...")));
}

TEST_F(CalendarManagerTest, WithoutFullAccessNothingIsLoaded)
{
    // Every status other than full access blocks even a forced load: no query and no fetch date.
    // queries stays 0 across all three managers because they share m_store.
    for (const auto status : {CalendarAuthorizationStatus::denied, CalendarAuthorizationStatus::writeOnly,
                              CalendarAuthorizationStatus::notDetermined}) {
        m_store.status = status;
        m_store.storeEvents = {storeEvent("a", m_base)};
        CalendarManager manager(m_store, m_clock);
        test::LogCapture logs;
        manager.loadEvents(true);
        test::processPendingEvents();
        EXPECT_TRUE(manager.events().isEmpty());
        EXPECT_FALSE(manager.lastFetchDate());
        EXPECT_EQ(m_store.queries, 0);
        EXPECT_TRUE(logs.contains(QStringLiteral("Cannot load events: no calendar permission")));
    }

    // A store with no calendar access reports no permission, and opening an event ends in the
    // could-not-find message.
    UnavailableEventStore unavailable;
    CalendarManager manager(unavailable, m_clock);
    EXPECT_FALSE(manager.hasPermission());
    test::LogCapture logs;
    manager.openEvent(CalendarManager::fromStoreEvent(storeEvent("a", m_base)));
    EXPECT_TRUE(logs.contains(QStringLiteral("Could not find Calendar app")));
}

TEST_F(CalendarManagerTest, OpeningAnEventShowsItsDayOrFallsBackToTheApplication)
{
    CalendarManager manager(m_store, m_clock);
    const CalendarEvent event = CalendarManager::fromStoreEvent(storeEvent("a", m_base));
    test::LogCapture logs;
    manager.openEvent(event);
    // The day text is month/day/year without zero padding, and the date passed is the event's
    // start date.
    EXPECT_EQ(m_store.shownDays, QStringList{"3/5/2025"});
    EXPECT_EQ(m_store.shownDate, QDate(2025, 3, 5));
    EXPECT_TRUE(logs.contains(QStringLiteral("Opened calendar event using AppleScript")));

    // When showing the day fails, the error is logged and the calendar application is opened
    // instead. With no application either, only the failure is logged.
    m_store.showError = QStringLiteral("no viewer");
    manager.openEvent(event);
    EXPECT_TRUE(logs.contains(QStringLiteral("AppleScript failed, opening Calendar app: no viewer")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Opened Calendar app as fallback")));
    m_store.hasApp = false;
    manager.openEvent(event);
    EXPECT_TRUE(logs.contains(QStringLiteral("Could not find Calendar app")));
    // Only the date part is formatted; the 23:00 time does not shift the day.
    EXPECT_EQ(CalendarManager::formatDateForCalendar(QDateTime(QDate(2025, 12, 31), QTime(23, 0))),
              QStringLiteral("12/31/2025"));
}
