/*
 * Tests EdsEventStore against a real Evolution Data Server on the private test desktop's session
 * bus, and skips when that desktop or its services are missing. EdsEventStoreTest adds local
 * calendars, each backed by an .ics file of its own, to the source registry. It loads them through
 * a CalendarManager whose window follows a ManualScheduler clock. It checks field mapping,
 * recurrences, time zones, the half-open query interval, and live reloads. CalendarApplicationTest
 * installs desktop entries to see what showDay and openCalendarApplication start, and a
 * child-process test checks what happens without a reachable session bus.
 */
#include "platform/linux/eds_event_store.h"
#include "support/child_test.h"
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"
#include "system/calendar_manager.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <gtest/gtest.h>

#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

using namespace mivolk;

namespace {

// Starting EDS takes a few seconds on a busy machine.
constexpr int kStoreTimeoutMs = 60000;

// The EDS services are started by the session bus with its own environment: only the private test desktop's bus
// gives them the throw-away home.
QString skipReason()
{
    // Checked before the services, so that outside the private desktop the skip gives that reason
    // rather than a missing installation.
    if (qEnvironmentVariableIsEmpty("MIVOLK_DESKTOP_INNER")) {
        return QStringLiteral("needs the private test desktop (scripts/with-desktop.sh)");
    }
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // Activatable names are the services the bus can start on demand, so EDS need not be running
    // yet; without a bus interface the list is empty and the test skips as not installed.
    const QStringList names = bus != nullptr ? bus->activatableServiceNames().value() : QStringList();
    // Both are needed: the sources service to add calendars, the calendar service to read them.
    if (!names.contains(QStringLiteral("org.gnome.evolution.dataserver.Sources5")) ||
        !names.contains(QStringLiteral("org.gnome.evolution.dataserver.Calendar8"))) {
        return QStringLiteral("Evolution Data Server is not installed");
    }
    return {};
}

QByteArray calendarText(const QByteArray &events)
{
    // iCalendar lines end in CRLF, and each piece from event() already carries its own endings, so
    // the pieces are simply concatenated.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Mivolk tests//EN\r\n" + events + "END:VCALENDAR\r\n";
}

QByteArray event(const QByteArray &uid, const QByteArray &fields)
{
    // A fixed DTSTAMP is used because every VEVENT needs one and its value plays no part in the
    // tests.
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\n" + fields + "END:VEVENT\r\n";
}

QDateTime local(int year, int month, int day, int hour = 0, int minute = 0)
{
    // Local time is used, so expectations for floating and all-day events follow whatever zone the
    // machine runs in.
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

// Calendars of the registry that each test adds for itself (kept in .ics files of its own) and removes again.
class EdsEventStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here still runs TearDown, which finds m_registry null and m_sources empty.
        if (const QString reason = skipReason(); !reason.isEmpty()) {
            GTEST_SKIP() << qPrintable(reason);
        }
        GError *error = nullptr;
        // Blocks until the registry service answers; a failure reports GLib's message.
        m_registry = e_source_registry_new_sync(nullptr, &error);
        ASSERT_NE(m_registry, nullptr) << (error != nullptr ? error->message : "");
    }

    void TearDown() override
    {
        // Each source is removed from the registry so no test calendar outlives its test, and then
        // the reference from e_source_new_with_uid is dropped.
        for (ESource *source : m_sources) {
            e_source_remove_sync(source, nullptr, nullptr);
            g_object_unref(source);
        }
        if (m_registry != nullptr) {
            g_object_unref(m_registry);
        }
    }

    // A local calendar reading the given file; answers its identifier.
    QString addCalendar(const QString &title, const QByteArray &contents, bool enabled = true)
    {
        // A fresh UUID keeps repeated or parallel runs from colliding with sources left over in
        // the registry.
        const QString uid = QStringLiteral("mivolk-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString path = m_files.filePath(uid + QStringLiteral(".ics"));
        EXPECT_TRUE(test::writeFile(path, contents));
        GError *error = nullptr;
        ESource *source = e_source_new_with_uid(uid.toUtf8().constData(), nullptr, &error);
        e_source_set_parent(source, "local-stub");
        e_source_set_display_name(source, title.toUtf8().constData());
        e_source_set_enabled(source, enabled);
        // Asking for the calendar extension adds it to the source, which makes the source a
        // calendar; the backend name "local" selects the file-based backend.
        auto *calendar = static_cast<ESourceCalendar *>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
        e_source_backend_set_backend_name(E_SOURCE_BACKEND(calendar), "local");
        auto *localFile = static_cast<ESourceLocal *>(e_source_get_extension(source, E_SOURCE_EXTENSION_LOCAL_BACKEND));
        GFile *file = g_file_new_for_path(path.toUtf8().constData());
        // The custom file points the local backend at this test's .ics file.
        e_source_local_set_custom_file(localFile, file);
        g_object_unref(file);
        // The source is kept in m_sources even when the commit fails, so TearDown still releases
        // it.
        const bool committed = e_source_registry_commit_source_sync(m_registry, source, nullptr, &error);
        EXPECT_TRUE(committed) << (error != nullptr ? error->message : "");
        g_clear_error(&error);
        m_sources.push_back(source);
        return uid;
    }

    // Waits until the store has asked the registry, then loads through the manager.
    static bool load(EdsEventStore &store, CalendarManager &manager)
    {
        // The status leaves notDetermined once the store has reached the registry; loading earlier
        // would find no permission.
        if (!test::runEventsUntil(
                [&] { return store.authorizationStatus() != CalendarAuthorizationStatus::notDetermined; },
                kStoreTimeoutMs)) {
            return false;
        }
        int finished = 0;
        // Connected with the manager as context and disconnected afterwards, so a later emission
        // never reaches the lambda's reference to this stack frame's counter.
        QObject::connect(&manager, &CalendarManager::loadFinished, &manager, [&finished] { ++finished; });
        manager.loadEvents(true);
        const bool loaded = test::runEventsUntil([&] { return finished > 0; }, kStoreTimeoutMs);
        QObject::disconnect(&manager, &CalendarManager::loadFinished, &manager, nullptr);
        return loaded;
    }

    static QStringList titles(const CalendarManager &manager)
    {
        QStringList result;
        for (const CalendarEvent &e : manager.events()) {
            result.append(e.title);
        }
        return result;
    }

    ESourceRegistry *m_registry = nullptr;
    std::vector<ESource *> m_sources;
    QTemporaryDir m_files;
    // The manager reads thirty days back and ninety ahead of this.
    test::ManualScheduler m_clock{local(2026, 3, 4, 12)};
};

} // namespace

TEST_F(EdsEventStoreTest, ReadsTheEventsOfEveryEnabledCalendarWithRecurrencesExpanded)
{
    // Of Work's five events, long-ago@test lies before the manager's window, which starts thirty
    // days before 2026-03-04 on 2026-02-02. That leaves seven occurrences: three stand-ups, two
    // Berlin calls, Planning, and the untitled all-day event.
    const QString work = addCalendar(
        QStringLiteral("Work"),
        calendarText(event("single@test", "DTSTART:20260305T090000Z\r\nDTEND:20260305T100000Z\r\nSUMMARY:Planning\r\n"
                                          "LOCATION:Room 4\r\nDESCRIPTION:Bring the roadmap\r\n"
                                          "ATTENDEE;CN=Ann Lee:mailto:ann@example.com\r\n"
                                          "ATTENDEE:mailto:bob@example.com\r\n") +
                     // Floating times: the wall clock of wherever the user is.
                     event("weekly@test", "DTSTART:20260302T083000\r\nDTEND:20260302T084500\r\n"
                                          "RRULE:FREQ=WEEKLY;COUNT=3\r\nSUMMARY:Stand-up\r\n") +
                     event("allday@test", "DTSTART;VALUE=DATE:20260306\r\nDTEND;VALUE=DATE:20260307\r\n") +
                     // A zone of its own, over the day its clocks go forward.
                     event("berlin@test", "DTSTART;TZID=Europe/Berlin:20260323T180000\r\n"
                                          "DTEND;TZID=Europe/Berlin:20260323T190000\r\n"
                                          "RRULE:FREQ=WEEKLY;COUNT=2\r\nSUMMARY:Berlin call\r\n") +
                     event("long-ago@test", "DTSTART:20250105T090000Z\r\nDTEND:20250105T100000Z\r\nSUMMARY:Old\r\n")));
    // Broken events in a readable file: EDS reads what it can of them.
    const QString odd = addCalendar(
        QStringLiteral("Odd"),
        calendarText(
            event("bad-start@test", "DTSTART:not-a-time\r\nDTEND:20260305T100000Z\r\nSUMMARY:Bad start\r\n") +
            event("bad-rule@test", "DTSTART:20260305T090000Z\r\nRRULE:FREQ=SOMETIMES\r\nSUMMARY:Bad rule\r\n")));
    // Disabled: its "Hidden" event must appear in neither list.
    addCalendar(QStringLiteral("Switched off"),
                calendarText(event("off@test", "DTSTART:20260305T120000Z\r\nDTEND:20260305T130000Z\r\n"
                                               "SUMMARY:Hidden\r\n")),
                false);
    // Not iCalendar at all; its failure must only be logged.
    const QString broken = addCalendar(QStringLiteral("Broken"), "this is not a calendar\r\n\x01\x02");

    // The capture starts before the store exists, so messages from opening the calendars are
    // caught.
    test::LogCapture logs;
    EdsEventStore store;
    CalendarManager manager(store, m_clock);
    ASSERT_TRUE(load(store, manager));
    EXPECT_EQ(store.authorizationStatus(), CalendarAuthorizationStatus::fullAccess);

    QList<CalendarEvent> events;
    QList<CalendarEvent> oddEvents;
    // With "Switched off" skipped and "Broken" unreadable, every event not from Odd is from Work.
    for (const CalendarEvent &e : manager.events()) {
        (e.calendar.identifier == odd ? oddEvents : events).append(e);
    }
    QStringList oddTitles;
    for (const CalendarEvent &e : oddEvents) {
        oddTitles.append(e.title);
        // Whatever EDS makes of the bad start or rule, each event must come out with a valid start
        // and an end not before it.
        EXPECT_TRUE(e.startDate.isValid() && e.endDate >= e.startDate) << qPrintable(e.title);
    }
    // Sorted, so the check does not depend on the order in which the broken events arrive.
    oddTitles.sort();
    EXPECT_EQ(oddTitles, (QStringList{"Bad rule", "Bad start"}));

    QStringList workTitles;
    for (const CalendarEvent &e : events) {
        workTitles.append(e.title);
    }
    // The order is by start: Mar 2 stand-up, Planning on Mar 5, the all-day Mar 6 event (no
    // SUMMARY, hence "Untitled Event"), stand-ups on Mar 9 and 16, then Berlin calls on Mar 23 and
    // 30.
    EXPECT_EQ(workTitles, (QStringList{"Stand-up", "Planning", "Untitled Event", "Stand-up", "Stand-up", "Berlin call",
                                       "Berlin call"}))
        << qPrintable(workTitles.join(", "));
    ASSERT_EQ(events.size(), 7);
    const StoreCalendar workCalendar{work, QStringLiteral("Work")};

    const CalendarEvent planning = events.at(1);
    // The id is the calendar's uid, a '/', and the event's UID; occurrences of one recurring event
    // share it, as the stand-up loop shows.
    EXPECT_EQ(planning.id, work + QStringLiteral("/single@test"));
    EXPECT_EQ(planning.startDate, QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(planning.endDate, QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(planning.location, QStringLiteral("Room 4"));
    EXPECT_EQ(planning.notes, QStringLiteral("Bring the roadmap"));
    EXPECT_EQ(planning.calendar, workCalendar);
    // A CN parameter gives the attendee's name; without one, the mailto address is kept as it
    // stands.
    EXPECT_EQ(planning.attendees, (QStringList{"Ann Lee", "mailto:bob@example.com"}));
    EXPECT_FALSE(planning.isAllDay);

    const CalendarEvent allDay = events.at(2);
    EXPECT_TRUE(allDay.isAllDay);
    // All-day dates map to local midnights, with the exclusive DTEND as the next day.
    EXPECT_EQ(allDay.startDate, local(2026, 3, 6));
    EXPECT_EQ(allDay.endDate, local(2026, 3, 7));
    // Missing LOCATION and DESCRIPTION give nullopt, not empty strings.
    EXPECT_EQ(allDay.location, std::nullopt);
    EXPECT_EQ(allDay.notes, std::nullopt);
    EXPECT_TRUE(allDay.attendees.isEmpty());

    const struct {
        int index;
        QDateTime start;
    } standUps[] = {{0, local(2026, 3, 2, 8, 30)}, {3, local(2026, 3, 9, 8, 30)}, {4, local(2026, 3, 16, 8, 30)}};
    for (const auto &expected : standUps) {
        const CalendarEvent &standUp = events.at(expected.index);
        EXPECT_EQ(standUp.id, work + QStringLiteral("/weekly@test")) << expected.index;
        EXPECT_EQ(standUp.startDate, expected.start) << expected.index;
        EXPECT_EQ(standUp.endDate, expected.start.addSecs(15 * 60)) << expected.index;
    }
    // 18:00 Berlin on Mar 23 is UTC+1, so 17:00 UTC. After the clocks go forward on Mar 29, 18:00
    // on Mar 30 is UTC+2, so 16:00 UTC: the wall-clock hour holds while UTC moves.
    EXPECT_EQ(events.at(5).startDate, QDateTime(QDate(2026, 3, 23), QTime(17, 0), Qt::UTC));
    EXPECT_EQ(events.at(6).startDate, QDateTime(QDate(2026, 3, 30), QTime(16, 0), Qt::UTC));
    EXPECT_EQ(events.at(6).endDate, QDateTime(QDate(2026, 3, 30), QTime(17, 0), Qt::UTC));
    // Three occurrences share this id, and the lookup answers the first, of Mar 2.
    EXPECT_EQ(manager.getEventById(work + QStringLiteral("/weekly@test"))->startDate, local(2026, 3, 2, 8, 30));

    // The broken calendar is named in the log; the others still answer.
    EXPECT_TRUE(logs.contains(QStringLiteral("\"Broken\" (%1) cannot be opened").arg(broken)))
        << qPrintable(logs.joined());
}

TEST_F(EdsEventStoreTest, AnsweredIntervalIsHalfOpen)
{
    addCalendar(
        QStringLiteral("Edges"),
        calendarText(event("before@test",
                           "DTSTART:20260301T080000Z\r\nDTEND:20260301T090000Z\r\nSUMMARY:Ends at the start\r\n") +
                     event("inside@test", "DTSTART:20260301T093000Z\r\nDTEND:20260301T100000Z\r\nSUMMARY:Inside\r\n") +
                     event("after@test",
                           "DTSTART:20260301T100000Z\r\nDTEND:20260301T110000Z\r\nSUMMARY:Starts at the end\r\n")));
    EdsEventStore store;
    // No manager here: the store is queried directly once it has reached the registry.
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return store.authorizationStatus() != CalendarAuthorizationStatus::notDetermined; }, kStoreTimeoutMs));
    QStringList answered;
    // For the interval from 09:00 to 10:00 UTC, an event ending at exactly 09:00 and one starting
    // at exactly 10:00 both fall outside; only the 09:30 one is answered.
    for (const StoreEvent &e : store.events(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC),
                                            QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC))) {
        // A StoreEvent's title is optional; a missing one is compared as an empty string.
        answered.append(e.title.value_or(QString()));
    }
    EXPECT_EQ(answered, QStringList{"Inside"});
}

TEST_F(EdsEventStoreTest, ChangesOfEventsAndCalendarsReloadTheManager)
{
    const QString work = addCalendar(
        QStringLiteral("Work"),
        calendarText(event("first@test", "DTSTART:20260305T090000Z\r\nDTEND:20260305T100000Z\r\nSUMMARY:First\r\n")));
    EdsEventStore store;
    CalendarManager manager(store, m_clock);
    ASSERT_TRUE(load(store, manager));
    ASSERT_EQ(titles(manager), QStringList{"First"});

    // An event written by another program into an open calendar.
    GError *error = nullptr;
    // ref_source returns a new reference, released once the client holds the source.
    ESource *source = e_source_registry_ref_source(m_registry, work.toUtf8().constData());
    ASSERT_NE(source, nullptr);
    // A separate client writes through EDS, as another program would, so the store learns of it
    // only through the service; 30 is the seconds allowed for the backend to connect.
    EClient *client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 30, nullptr, &error);
    g_object_unref(source);
    ASSERT_NE(client, nullptr) << (error != nullptr ? error->message : "");
    ICalComponent *added = i_cal_component_new_from_string(
        event("second@test", "DTSTART:20260306T090000Z\r\nDTEND:20260306T100000Z\r\nSUMMARY:Second\r\n").constData());
    const bool created = e_cal_client_create_object_sync(E_CAL_CLIENT(client), added, E_CAL_OPERATION_FLAG_NONE,
                                                         nullptr, nullptr, &error);
    // Both objects are released before the assertion, which could return from the test early.
    g_object_unref(added);
    g_object_unref(client);
    ASSERT_TRUE(created) << (error != nullptr ? error->message : "");
    // Nothing here calls loadEvents again, so the manager must reload on the store's change
    // notice.
    EXPECT_TRUE(test::runEventsUntil(
        [&] {
            return titles(manager) == QStringList{"First", "Second"};
        },
        kStoreTimeoutMs))
        << qPrintable(titles(manager).join(", "));

    // A calendar added to the registry.
    addCalendar(QStringLiteral("Home"),
                calendarText(event("third@test", "DTSTART:20260307T090000Z\r\nDTEND:20260307T100000Z\r\n"
                                                 "SUMMARY:Third\r\n")));
    // A source that appears in the registry after the store started must be picked up without a
    // new store.
    EXPECT_TRUE(test::runEventsUntil(
        [&] {
            return titles(manager) == QStringList{"First", "Second", "Third"};
        },
        kStoreTimeoutMs))
        << qPrintable(titles(manager).join(", "));
}

namespace {

// Calendar applications as desktop entries of the test desktop's home; each start writes its arguments to a file.
class CalendarApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GIO reads the folders it found at its first use; they must be a throw-away home's.
        m_configDir = QString::fromUtf8(g_get_user_config_dir());
        m_applicationsDir = QString::fromUtf8(g_get_user_data_dir()) + QStringLiteral("/applications");
        // The folders must lie under the temporary directory; otherwise the entries and
        // mimeapps.list written below would land in a real home.
        if (qEnvironmentVariableIsEmpty("MIVOLK_DESKTOP_INNER") || !m_configDir.startsWith(QDir::tempPath())) {
            GTEST_SKIP() << "needs the private test desktop (scripts/with-desktop.sh)";
        }
        ASSERT_TRUE(m_out.isValid());
        m_recorder = m_out.filePath(QStringLiteral("record.sh"));
        m_arguments = m_out.filePath(QStringLiteral("arguments"));
        // The recorder writes its arguments, each in brackets, to a .part file and then renames
        // it, so startedWith never reads a half-written run.
        ASSERT_TRUE(test::writeFile(m_recorder, "#!/bin/sh\nprintf '[%s]' \"$@\" > \"" + m_arguments.toUtf8() +
                                                    ".part\"\nmv \"" + m_arguments.toUtf8() + ".part\" \"" +
                                                    m_arguments.toUtf8() + "\"\n"));
        // Adds execute for the owner, keeping the permissions the file was written with.
        QFile::setPermissions(m_recorder, QFile::permissions(m_recorder) | QFile::ExeOwner);
    }

    void TearDown() override
    {
        // Removes the desktop entries and mimeapps.list written here, so one test's default
        // application does not carry over to the next.
        for (const QString &path : m_written) {
            QFile::remove(path);
        }
    }

    // Installs the application and makes it the desktop's application for calendar files.
    void installDefault(const QString &id, const QByteArray &name)
    {
        // With %U, each URI becomes one argument, and with none there are no arguments, which
        // printf then records as "[]".
        write(m_applicationsDir + QLatin1Char('/') + id, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" +
                                                             m_recorder.toUtf8() + " %U\nMimeType=text/calendar;\n");
        write(m_configDir + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\ntext/calendar=" + id.toUtf8() + "\n");
        // GIO notices changed files asynchronously, so this polls until the default for
        // text/calendar is this id; the unique_ptr releases each GAppInfo looked up, and a null
        // one just means not yet.
        ASSERT_TRUE(test::runEventsUntil([&] {
            std::unique_ptr<GAppInfo, decltype(&g_object_unref)> app(
                g_app_info_get_default_for_type("text/calendar", FALSE), &g_object_unref);
            return app && QString::fromUtf8(g_app_info_get_id(app.get())) == id;
        }));
    }

    void write(const QString &path, const QByteArray &contents)
    {
        ASSERT_TRUE(test::writeFile(path, contents));
        m_written.append(path);
    }

    // What the last started application was given, once it has started.
    QByteArray startedWith()
    {
        if (!test::runEventsUntil([&] { return QFile::exists(m_arguments); })) {
            // The placeholder text makes a failed comparison show that nothing started.
            return "(not started)";
        }
        const QByteArray arguments = test::readFile(m_arguments);
        // Removed, so the next call waits for a fresh start.
        QFile::remove(m_arguments);
        return arguments;
    }

    QString m_configDir;
    QString m_applicationsDir;
    QTemporaryDir m_out;
    QString m_recorder;
    QString m_arguments;
    QStringList m_written;
};

} // namespace

TEST_F(CalendarApplicationTest, EvolutionOpensAtTheDayAndAnotherApplicationOpensPlain)
{
    EdsEventStore store;
    installDefault(QStringLiteral("org.gnome.Evolution.desktop"), "Evolution");
    // For Evolution, the day goes into a calendar URI as YYYYMMDD, so 2026-03-05 becomes
    // startdate=20260305; the display text "3/5/2026" is not passed on.
    ASSERT_TRUE(store.showDay(QDate(2026, 3, 5), QStringLiteral("3/5/2026")).has_value());
    EXPECT_EQ(startedWith(), "[calendar:///?startdate=20260305]");

    installDefault(QStringLiteral("org.example.Planner.desktop"), "Planner");
    const auto shown = store.showDay(QDate(2026, 3, 5), QStringLiteral("3/5/2026"));
    // Any other default application gets an error naming it by the Name in its desktop entry.
    ASSERT_FALSE(shown.has_value());
    EXPECT_EQ(shown.error(), QStringLiteral("Planner cannot be opened at a day"));
    // The manager then opens the application as it is.
    ASSERT_TRUE(store.openCalendarApplication());
    // Started with no arguments, the recorder's printf prints one empty bracket pair.
    EXPECT_EQ(startedWith(), "[]");
}

// Run by NoSessionBusMeansNoCalendarAccess in a process of its own whose session bus cannot be reached.
TEST(EdsEventStoreWithoutBus, DISABLED_AnswersNoAccess)
{
    test::LogCapture logs;
    test::ManualScheduler clock;
    EdsEventStore store;
    CalendarManager manager(store, clock);
    // Without a bus the status must still settle instead of staying notDetermined.
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return store.authorizationStatus() != CalendarAuthorizationStatus::notDetermined; }, kStoreTimeoutMs));
    EXPECT_EQ(store.authorizationStatus(), CalendarAuthorizationStatus::denied);
    EXPECT_FALSE(manager.hasPermission());
    // With no access, a query over any range is empty.
    EXPECT_TRUE(store.events(clock.now().addDays(-1), clock.now().addDays(1)).isEmpty());
    // Loading without permission logs it, and leaves the events empty and no fetch date set.
    manager.loadEvents(true);
    EXPECT_TRUE(logs.contains(QStringLiteral("The calendar store cannot be reached")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Cannot load events: no calendar permission")));
    EXPECT_TRUE(manager.events().isEmpty());
    EXPECT_FALSE(manager.lastFetchDate());
}

TEST(EdsEventStoreWithoutBus, NoSessionBusMeansNoCalendarAccess)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A socket path that does not exist makes every session bus connection in the child fail;
    // offscreen lets Qt start there without a display.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Runs the disabled test by name in a child process with this environment, allowing it the
    // same time as the store.
    EXPECT_TRUE(test::runChildTest(QStringLiteral("EdsEventStoreWithoutBus.DISABLED_AnswersNoAccess"), environment,
                                   kStoreTimeoutMs));
}
