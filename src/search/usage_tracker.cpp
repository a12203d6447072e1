/*
 * Counts how often and when each identifier is used, keeps those counts in a JSON file in the data
 * directory, and turns them into ranking scores. The constructor loads the file before the tracker
 * is shared. recordUsage updates the table under an exclusive lock and debounces a save through
 * the scheduler, while readers take a shared lock. flush and the destructor write any pending save
 * at once. Record members the code does not know are kept and written back with the known ones.
 */
#include "search/usage_tracker.h"

#include "base/app_logger.h"
#include "config/json_file.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace mivolk {

namespace {

// These are the member names inside each record object. At the top level, the file maps each table
// key to one such object.
const QString kIdentifier = QStringLiteral("identifier");
const QString kType = QStringLiteral("type");
const QString kCount = QStringLiteral("count");
const QString kLastUsed = QStringLiteral("lastUsed");
const QString kFirstUsed = QStringLiteral("firstUsed");

// The file's dates are seconds since 1 January 2001 UTC, fractional.
const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

double toReferenceSeconds(const QDateTime &date)
{
    // Keeps millisecond precision: a date 1.5 seconds after the reference date gives 1.5.
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounds to the nearest millisecond, so 1.0004 seconds reads back as 1000 ms after the
    // reference date.
    return referenceDate().addMSecs(std::llround(seconds * 1000.0));
}

// The reasons a loaded file is rejected; decodeErrorText gives each one its log text.
enum class DecodeError { notObject, badRecord };

QString decodeErrorText(DecodeError error)
{
    return error == DecodeError::notObject ? QStringLiteral("The file does not hold a JSON object")
                                           : QStringLiteral("A usage record is missing a member or has a wrong value");
}

} // namespace

QString toString(UsageType type)
{
    switch (type) {
    case UsageType::application:
        return QStringLiteral("application");
    case UsageType::command:
        return QStringLiteral("command");
    case UsageType::webSearch:
        return QStringLiteral("webSearch");
    }
    return {};
}

std::optional<UsageType> usageTypeFromString(const QString &raw)
{
    // Compares against each type's text in turn, so any string toString never produces, including
    // one that differs only in case, gives nullopt.
    for (const UsageType type : {UsageType::application, UsageType::command, UsageType::webSearch}) {
        if (toString(type) == raw) {
            return type;
        }
    }
    return std::nullopt;
}

UsageTracker::UsageTracker(QString dataDirectory, const Clock &clock, Scheduler &scheduler)
    : m_dataDirectory(std::move(dataDirectory)), m_clock(clock), m_scheduler(scheduler)
{
    loadUsageData();
}

UsageTracker::~UsageTracker()
{
    // Uses recorded in the last second before the end would otherwise be lost.
    flush();
}

QString UsageTracker::dataFileURL() const
{
    // Creates the data directory on demand. On failure it logs and returns an empty path, which
    // both loading and saving treat as nothing to do.
    if (!QFileInfo::exists(m_dataDirectory) && !QDir().mkpath(m_dataDirectory)) {
        qCCritical(AppLogger::usageTracker()).noquote()
            << QStringLiteral("Failed to create app data directory: %1")
                   .arg(QStringLiteral("could not create ") + m_dataDirectory);
        return {};
    }
    return dataFilePath();
}

void UsageTracker::loadUsageData()
{
    const QString path = dataFileURL();
    // A missing file is treated as a first run, not an error: the table stays empty and nothing is
    // kept aside.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        qCInfo(AppLogger::usageTracker()).noquote() << "No existing usage data found";
        return;
    }
    // Every load failure logs its reason, hands the file and the current time to keepFileAside,
    // and logs the name that call returns, if any. The table stays empty because m_usageData is
    // only assigned at the end.
    const auto fail = [&](const QString &reason) {
        qCCritical(AppLogger::usageTracker()).noquote() << QStringLiteral("Failed to load usage data: %1").arg(reason);
        const QString aside = keepFileAside(path, m_clock.now());
        if (!aside.isEmpty()) {
            qCWarning(AppLogger::usageTracker()).noquote()
                << QStringLiteral("⚠️ Kept the unreadable usage data as %1").arg(aside);
        }
    };
    const auto document = readJsonFile(path);
    if (!document) {
        fail(jsonFileErrorText(document.error()));
        return;
    }
    if (!document->isObject()) {
        fail(decodeErrorText(DecodeError::notObject));
        return;
    }
    // Records are decoded into a local table first, so one bad record leaves m_usageData empty
    // rather than half loaded.
    QHash<QString, Entry> table;
    const QJsonObject root = document->object();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        const QJsonObject object = it.value().toObject();
        const QJsonValue identifier = object.value(kIdentifier);
        const QJsonValue type = object.value(kType);
        const QJsonValue count = object.value(kCount);
        const QJsonValue lastUsed = object.value(kLastUsed);
        const QJsonValue firstUsed = object.value(kFirstUsed);
        // The count must be a whole number no larger than int's maximum in magnitude: 3.0 passes,
        // while 3.5 and 3e10 fail.
        const bool countIsInteger = count.isDouble() && std::trunc(count.toDouble()) == count.toDouble() &&
                                    std::abs(count.toDouble()) <= std::numeric_limits<int>::max();
        const auto parsedType = usageTypeFromString(type.toString());
        // A single bad record rejects the whole file, not just that record.
        if (!it.value().isObject() || !identifier.isString() || !type.isString() || !parsedType || !countIsInteger ||
            !lastUsed.isDouble() || !firstUsed.isDouble()) {
            fail(decodeErrorText(DecodeError::badRecord));
            return;
        }
        Entry entry;
        entry.record =
            UsageRecord{identifier.toString(), *parsedType, count.toInt(), fromReferenceSeconds(lastUsed.toDouble()),
                        fromReferenceSeconds(firstUsed.toDouble())};
        // Whatever remains after the five known names are removed is kept, so the next save writes
        // it back.
        entry.unknownMembers = object;
        for (const QString &known : {kIdentifier, kType, kCount, kLastUsed, kFirstUsed}) {
            entry.unknownMembers.remove(known);
        }
        table.insert(it.key(), std::move(entry));
    }
    m_usageData = std::move(table); // no other thread sees the tracker yet
    qCInfo(AppLogger::usageTracker()).noquote()
        << QStringLiteral("Loaded usage data with %1 entries").arg(m_usageData.size());
}

void UsageTracker::saveUsageData()
{
    const QString path = dataFileURL();
    if (path.isEmpty()) {
        return;
    }
    QJsonObject root;
    {
        // The shared lock covers only building the JSON. The file write comes after the lock is
        // released, so recordUsage never waits on the disk.
        std::shared_lock lock(m_mutex);
        for (auto it = m_usageData.constBegin(); it != m_usageData.constEnd(); ++it) {
            // The known members are inserted over the copy of the unknown ones, so the tracked
            // values replace any same-named leftovers.
            QJsonObject object = it->unknownMembers;
            const UsageRecord &record = it->record;
            object.insert(kIdentifier, record.identifier);
            object.insert(kType, toString(record.type));
            object.insert(kCount, record.count);
            object.insert(kLastUsed, toReferenceSeconds(record.lastUsed));
            object.insert(kFirstUsed, toReferenceSeconds(record.firstUsed));
            root.insert(it.key(), object);
        }
    }
    // On a failed write the error is logged and the table stays in memory. Nothing retries until
    // another save runs.
    const auto written = writeFileAtomically(path, prettyJson(QJsonDocument(root)));
    if (!written) {
        qCCritical(AppLogger::usageTracker()).noquote()
            << QStringLiteral("Failed to save usage data: %1").arg(jsonFileErrorText(written.error()));
        return;
    }
    qCDebug(AppLogger::usageTracker()).noquote() << "Saved usage data";
}

void UsageTracker::scheduleSave()
{
    // Each new use cancels the waiting save and starts kSaveDelay over, so a burst of uses ends in
    // one write, kSaveDelay after the last use.
    if (m_pendingSave != 0) {
        m_scheduler.cancel(m_pendingSave);
    }
    // The callback clears m_pendingSave before writing, so a later flush finds nothing pending.
    m_pendingSave = m_scheduler.schedule(kSaveDelay, [this] {
        m_pendingSave = 0;
        saveUsageData();
    });
}

void UsageTracker::flush()
{
    // With no save pending, flush writes nothing.
    if (m_pendingSave == 0) {
        return;
    }
    m_scheduler.cancel(m_pendingSave);
    m_pendingSave = 0;
    saveUsageData();
}

void UsageTracker::recordUsage(const QString &identifier, UsageType type)
{
    int count = 0;
    {
        std::unique_lock lock(m_mutex);
        const QDateTime now = m_clock.now();
        auto it = m_usageData.find(identifier);
        if (it != m_usageData.end()) {
            // An existing record keeps its original type and firstUsed. Only count and lastUsed
            // change, so the type passed here is ignored.
            it->record.count += 1;
            it->record.lastUsed = now;
        } else {
            // A new record starts at count 1, with firstUsed and lastUsed both set to now and no
            // unknown members.
            it = m_usageData.insert(identifier, Entry{UsageRecord{identifier, type, 1, now, now}, {}});
        }
        count = it->record.count;
    }
    qCDebug(AppLogger::usageTracker()).noquote()
        << QStringLiteral("Recorded usage for %1: %2").arg(identifier).arg(count);
    // The save is debounced rather than written here.
    scheduleSave();
}

double UsageTracker::usageScore(const UsageRecord &record, const QDateTime &now)
{
    constexpr double secondsPerDay = 86400.0;
    // A last use 15 days ago gives recency 1 - 15/30 = 0.5, and 3 days ago gives 0.9. Anything
    // older than 15 days stays at the 0.5 floor.
    const double daysSinceLastUse = static_cast<double>(record.lastUsed.msecsTo(now)) / 1000.0 / secondsPerDay;
    // Floored at 0.5 but not capped above: a last use in the future weighs more.
    const double recency = std::max(0.5, 1.0 - daysSinceLastUse / 30.0);
    const double daysSinceFirstUse = static_cast<double>(record.firstUsed.msecsTo(now)) / 1000.0 / secondsPerDay;
    // Frequency is uses per day since the first use, and the raw count stands in when zero or
    // negative days have passed. For example, count 6 first used 3 days ago and last used 3 days
    // ago gives frequency 2 and a score of 0.9 × (3 + 100) = 92.7.
    const double frequency = daysSinceFirstUse > 0 ? record.count / daysSinceFirstUse : record.count;
    return recency * (0.5 * record.count + 0.5 * (100.0 * frequency));
}

double UsageTracker::getUsageScore(const QString &identifier) const
{
    // now is read before the lock is taken. An unknown identifier scores 0.
    const QDateTime now = m_clock.now();
    std::shared_lock lock(m_mutex);
    const auto it = m_usageData.constFind(identifier);
    return it == m_usageData.constEnd() ? 0.0 : usageScore(it->record, now);
}

QHash<QString, double> UsageTracker::getAllUsageScores() const
{
    // Every score in the hash is computed against the same now, so the scores can be compared with
    // one another.
    const QDateTime now = m_clock.now();
    std::shared_lock lock(m_mutex);
    QHash<QString, double> scores;
    scores.reserve(m_usageData.size());
    for (auto it = m_usageData.constBegin(); it != m_usageData.constEnd(); ++it) {
        scores.insert(it.key(), usageScore(it->record, now));
    }
    return scores;
}

std::optional<UsageRecord> UsageTracker::record(const QString &identifier) const
{
    std::shared_lock lock(m_mutex);
    const auto it = m_usageData.constFind(identifier);
    return it == m_usageData.constEnd() ? std::nullopt : std::optional(it->record);
}

void UsageTracker::clearUsageData()
{
    {
        std::unique_lock lock(m_mutex);
        m_usageData.clear();
    }
    // A debounced save still pending writes the empty table again, which is harmless.
    saveUsageData();
    qCInfo(AppLogger::usageTracker()).noquote() << "Cleared all usage data";
}

} // namespace mivolk
