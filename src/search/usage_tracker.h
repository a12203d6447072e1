#pragma once

#include "base/scheduler.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <optional>
#include <shared_mutex>

namespace mivolk {

enum class UsageType { application, command, webSearch };

QString toString(UsageType type); // "application", "command", "webSearch"
std::optional<UsageType> usageTypeFromString(const QString &raw);

struct UsageRecord {
    QString identifier;
    UsageType type = UsageType::command; // the kind of the first use; never changed
    int count = 0;
    QDateTime lastUsed;
    QDateTime firstUsed;

    bool operator==(const UsageRecord &) const = default;
};

// How often and how recently each launcher result or hot key was used, kept in "usage_data.json" in the application
// data folder and turned into usage scores.
//
// recordUsage, clearUsageData and flush belong to the thread that owns the scheduler (the GUI thread); score reads may
// come from any thread at once. Writes are coalesced 1 s after the last of a burst of uses and go through an atomic
// replace; flush() writes what is pending at once, for quitting. An unreadable file is kept aside before the tracker
// starts empty, so the next save never destroys it.
class UsageTracker {
public:
    static constexpr auto kSaveDelay = std::chrono::milliseconds(1000);

    // dataDirectory: the application data folder (made when first needed).
    UsageTracker(QString dataDirectory, const Clock &clock, Scheduler &scheduler);
    ~UsageTracker();
    UsageTracker(const UsageTracker &) = delete;
    UsageTracker &operator=(const UsageTracker &) = delete;

    void recordUsage(const QString &identifier, UsageType type);
    double getUsageScore(const QString &identifier) const;
    QHash<QString, double> getAllUsageScores() const;
    void clearUsageData();
    // Writes a pending save now (no-op when nothing is pending).
    void flush();

    std::optional<UsageRecord> record(const QString &identifier) const;
    QString dataFilePath() const { return m_dataDirectory + QStringLiteral("/usage_data.json"); }

    // recency × (0.5 × count + 0.5 × 100 × frequency), see the scoring rule in the .cpp.
    static double usageScore(const UsageRecord &record, const QDateTime &now);

private:
    struct Entry {
        UsageRecord record;
        QJsonObject unknownMembers; // written by a newer version: carried through our saves
    };

    // The file's path, making the folder when missing; empty when the folder can't be made.
    QString dataFileURL() const;
    void loadUsageData();
    void saveUsageData();
    void scheduleSave();

    QString m_dataDirectory;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    mutable std::shared_mutex m_mutex; // guards m_usageData
    QHash<QString, Entry> m_usageData;
    Scheduler::TaskId m_pendingSave = 0;
};

} // namespace mivolk
