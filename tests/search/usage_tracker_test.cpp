/*
 * Tests for UsageTracker, which counts uses of each identifier in memory, saves them as JSON to
 * usage_data.json in the folder it is given, and scores each record from its count and dates.
 * Saves are deferred: each tracker gets the fixture's ManualScheduler twice, so a test moves time
 * by hand and pending saves run only when it does. Loading keeps members it does not know, while a
 * file it cannot read is copied aside and counting starts from empty. Clearing, a failed folder
 * and the end of a tracker each change when or whether the file is written.
 */
#include "search/usage_tracker.h"

#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

using namespace mivolk;
using namespace std::chrono_literals;
using mivolk::test::ManualScheduler;
using mivolk::test::readFile;
using mivolk::test::writeFile;

namespace {

class UsageTrackerTest : public mivolk::test::TempHomeTest {
protected:
    // The folder each tracker is given, except in the last test, which gives one that cannot be
    // created.
    QString dataDir() const { return m_home.path(QStringLiteral(".config/Mivolk")); }
    QString dataFile() const { return dataDir() + QStringLiteral("/usage_data.json"); }
    // A missing or unparsable file gives an empty object here rather than failing the test.
    QJsonObject fileObject() const { return QJsonDocument::fromJson(readFile(dataFile())).object(); }
    QStringList asideFiles() const
    {
        // The copies the tracker sets aside when loading fails, matched by the prefix it gives
        // them.
        return QDir(dataDir()).entryList({QStringLiteral("usage_data.json.corrupt-*")}, QDir::Files);
    }

    // Passed twice to each tracker, so one advance both moves the clock and runs any save that has
    // come due.
    ManualScheduler m_time;
};

// 2001-01-01 + 10 s, as the file counts time.
constexpr const char *kRecord = R"({"identifier": "tool.a", "type": "command", "count": 2,
                                    "lastUsed": 10.5, "firstUsed": 10})";

} // namespace

TEST_F(UsageTrackerTest, FirstUseIsWrittenOneSecondLaterAsExactlyThatRecord)
{
    UsageTracker tracker(dataDir(), m_time, m_time);
    tracker.recordUsage(QStringLiteral("tool.claude.skill.review"), UsageType::command);
    EXPECT_EQ(tracker.record(QStringLiteral("tool.claude.skill.review"))->count, 1);

    // At 999 ms nothing is on disk; the single further millisecond is what triggers the write.
    m_time.advance(999ms);
    EXPECT_FALSE(QFileInfo::exists(dataFile()));
    m_time.advance(1ms);

    const QJsonObject root = fileObject();
    ASSERT_EQ(root.keys(), QStringList{QStringLiteral("tool.claude.skill.review")});
    const QJsonObject record = root.value(QStringLiteral("tool.claude.skill.review")).toObject();
    EXPECT_EQ(record.keys(), (QStringList{"count", "firstUsed", "identifier", "lastUsed", "type"}));
    EXPECT_EQ(record.value("count").toInt(), 1);
    EXPECT_EQ(record.value("type").toString(), QStringLiteral("command"));
    // 2026-01-01 12:00 UTC in seconds since 2001-01-01 UTC.
    const double expected = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(m_time.now().addSecs(-1));
    EXPECT_DOUBLE_EQ(record.value("firstUsed").toDouble(), expected);
}

TEST_F(UsageTrackerTest, ABurstOfUsesIsOneWriteAndTheFirstTypeStays)
{
    UsageTracker tracker(dataDir(), m_time, m_time);
    for (int i = 0; i < 5; ++i) {
        tracker.recordUsage(QStringLiteral("org.gnome.Nautilus"), i == 0 ? UsageType::command : UsageType::application);
        m_time.advance(200ms);
    }
    // After the loop the clock stands at 1000 ms yet nothing is written, so the delay is not
    // counted from the first use alone; five uses still leave only one pending task.
    EXPECT_EQ(m_time.pendingCount(), 1u);
    EXPECT_FALSE(QFileInfo::exists(dataFile()));
    m_time.advance(1s);
    const QJsonObject record = fileObject().value(QStringLiteral("org.gnome.Nautilus")).toObject();
    EXPECT_EQ(record.value("count").toInt(), 5);
    EXPECT_EQ(record.value("type").toString(), QStringLiteral("command"));
}

TEST_F(UsageTrackerTest, ScoreFormulaWorkedValues)
{
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    // Fractional days become a timestamp that far before now; a negative count gives a time in the
    // future.
    const auto days = [&](double d) { return now.addMSecs(static_cast<qint64>(-d * 86400000.0)); };
    struct Case {
        int count;
        double firstDaysAgo;
        double lastDaysAgo;
        double score;
    };
    // The cases fit recency × (0.5·count + 50·count/daysSinceFirst), with recency = 1 −
    // daysSinceLast/30 but never below 0.5. First row: 1 − 1/30 ≈ 0.967, times 1.5 + 150/2 = 76.5,
    // gives about 73.95.
    const Case cases[] = {
        {3, 2, 1, (1 - 1.0 / 30) * (1.5 + 75)}, // the worked example, about 73.95
        {1, 60, 30, 0.5 * (0.5 + 50.0 / 60)},   // recency floors at 0.5
        {1, 60, 45, 0.5 * (0.5 + 50.0 / 60)},   // and stays there
        {1, 60, 15, 0.5 * (0.5 + 50.0 / 60)},   // 1 - 15/30 = 0.5
        {2, 10, 6, 0.8 * (1.0 + 100.0 / 10)},   // 1 - 6/30 = 0.8
        {4, 0, 0, 1.0 * (2.0 + 0.5 * 100 * 4)}, // first use now: frequency is the count
        {1, 2, -3, 1.1 * (0.5 + 25.0)},         // a last use in the future is not capped
    };
    for (const Case &c : cases) {
        const UsageRecord record{QStringLiteral("x"), UsageType::command, c.count, days(c.lastDaysAgo),
                                 days(c.firstDaysAgo)};
        EXPECT_NEAR(UsageTracker::usageScore(record, now), c.score, 1e-9) << c.count << " " << c.lastDaysAgo;
    }
    // Five seconds is 5/86400 of a day, so the frequency is 17280 per day and the score about
    // 864000.
    const UsageRecord fresh{QStringLiteral("x"), UsageType::command, 1, now.addSecs(-5), now.addSecs(-5)};
    EXPECT_GT(UsageTracker::usageScore(fresh, now), 1e5);
}

TEST_F(UsageTrackerTest, ScoresOfUnknownAndAllIdentifiers)
{
    UsageTracker tracker(dataDir(), m_time, m_time);
    // An identifier never recorded scores exactly 0 rather than being an error.
    EXPECT_EQ(tracker.getUsageScore(QStringLiteral("none")), 0.0);
    EXPECT_TRUE(tracker.getAllUsageScores().isEmpty());
    tracker.recordUsage(QStringLiteral("a"), UsageType::command);
    tracker.recordUsage(QStringLiteral("b"), UsageType::application);
    const auto scores = tracker.getAllUsageScores();
    EXPECT_EQ(scores.size(), 2);
    EXPECT_DOUBLE_EQ(scores.value(QStringLiteral("a")), tracker.getUsageScore(QStringLiteral("a")));
}

TEST_F(UsageTrackerTest, LoadsAFileAndKeepsTheMembersOfANewerVersion)
{
    // The record carries members the tracker does not model, and a second top-level key holds
    // another valid record.
    ASSERT_TRUE(writeFile(dataFile(), QByteArray(R"({"tool.a": {"identifier": "tool.a", "type": "command",
        "count": 2, "lastUsed": 10.5, "firstUsed": 10, "pinned": true, "source": "hotkey"}, "newTopLevel": )") +
                                          kRecord + "}"));
    mivolk::test::LogCapture log;
    UsageTracker tracker(dataDir(), m_time, m_time);
    // Both top-level keys are counted, so an unexpected key is loaded as a record too.
    EXPECT_TRUE(log.contains(QStringLiteral("Loaded usage data with 2 entries")));
    const auto record = tracker.record(QStringLiteral("tool.a"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->count, 2);
    // Seconds 10 and 10.5 after the 2001 epoch, with the fraction kept as milliseconds.
    EXPECT_EQ(record->firstUsed, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10), Qt::UTC));
    EXPECT_EQ(record->lastUsed, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10, 500), Qt::UTC));

    tracker.recordUsage(QStringLiteral("tool.a"), UsageType::command);
    tracker.flush();
    const QJsonObject saved = fileObject().value(QStringLiteral("tool.a")).toObject();
    EXPECT_EQ(saved.value("count").toInt(), 3);
    // Unknown members survive a rewrite of the record they belong to.
    EXPECT_EQ(saved.value("pinned"), QJsonValue(true));
    EXPECT_EQ(saved.value("source").toString(), QStringLiteral("hotkey"));
    EXPECT_DOUBLE_EQ(saved.value("firstUsed").toDouble(), 10.0);
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST_F(UsageTrackerTest, AnUnreadableFileIsKeptAsideAndTheTableStartsEmpty)
{
    const QByteArray full = QByteArray("{\"tool.a\": ") + kRecord + "}";
    // Rejected inputs: cut-off JSON, a missing firstUsed, an unknown type, a fractional count and
    // an array at the top level.
    const QByteArray cases[] = {
        full.left(full.size() / 2), // truncated
        QByteArray(
            R"({"tool.a": {"identifier": "tool.a", "type": "command", "count": 1, "lastUsed": 1}})"), // no firstUsed
        QByteArray(
            R"({"tool.a": {"identifier": "tool.a", "type": "launch", "count": 1, "lastUsed": 1, "firstUsed": 1}})"),
        QByteArray(
            R"({"tool.a": {"identifier": "tool.a", "type": "command", "count": 1.5, "lastUsed": 1, "firstUsed": 1}})"),
        QByteArray("[]"),
    };
    for (const QByteArray &bytes : cases) {
        // Emptied for each case, so exactly one set-aside copy must come from that case.
        QDir(dataDir()).removeRecursively();
        ASSERT_TRUE(writeFile(dataFile(), bytes));
        mivolk::test::LogCapture log;
        {
            UsageTracker tracker(dataDir(), m_time, m_time);
            EXPECT_TRUE(log.contains(QStringLiteral("Failed to load usage data: "))) << bytes.constData();
            EXPECT_TRUE(tracker.getAllUsageScores().isEmpty());
            ASSERT_EQ(asideFiles().size(), 1) << bytes.constData();
            // The set-aside copy keeps the unreadable bytes unchanged.
            EXPECT_EQ(readFile(dataDir() + QLatin1Char('/') + asideFiles().front()), bytes);
            tracker.recordUsage(QStringLiteral("tool.b"), UsageType::command);
        } // the end of the tracker flushes the pending save
        EXPECT_EQ(fileObject().keys(), QStringList{QStringLiteral("tool.b")});
    }
}

TEST_F(UsageTrackerTest, ClearingWritesAnEmptyObjectAtOnce)
{
    UsageTracker tracker(dataDir(), m_time, m_time);
    tracker.recordUsage(QStringLiteral("a"), UsageType::command);
    tracker.clearUsageData();
    // Written at once, with no time advanced, unlike a recorded use.
    EXPECT_EQ(readFile(dataFile()).trimmed(), QByteArray("{\n}"));
    m_time.advance(1s); // the pending save writes the empty table again
    EXPECT_TRUE(fileObject().isEmpty());
    EXPECT_TRUE(tracker.getAllUsageScores().isEmpty());
}

TEST_F(UsageTrackerTest, AFolderThatCannotBeMadeLeavesCountingInMemory)
{
    // A plain file named blocker makes creating blocker/Mivolk fail.
    ASSERT_TRUE(writeFile(m_home.path(QStringLiteral("blocker")), "a file where the folder should go"));
    const QString impossible = m_home.path(QStringLiteral("blocker/Mivolk"));
    mivolk::test::LogCapture log;
    UsageTracker tracker(impossible, m_time, m_time);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to create app data directory: ")));
    tracker.recordUsage(QStringLiteral("a"), UsageType::command);
    m_time.advance(1s);
    // Counting goes on in memory even though the folder and the save failed.
    EXPECT_GT(tracker.getUsageScore(QStringLiteral("a")), 0.0);
}
