/*
 * Test doubles for app search. FakeAppCatalog serves whatever entry list the test sets, counts
 * each listing, and can block a listing until the test releases it with hold(false). It also
 * records every launch and can return a set error. desktopEntry builds an entry whose path and
 * timestamp are fixed, so entries differ only by id, name and categories.
 */
#pragma once

#include "platform/installed_app_catalog.h"

#include <QtCore/QStringList>

#include <condition_variable>
#include <mutex>

namespace mivolk::test {

// A catalog that answers from a list the test sets, can hold a listing until released, and records launches.
class FakeAppCatalog final : public InstalledAppCatalog {
public:
    QList<DesktopEntry> listApplications() const override
    {
        // The count rises and waiters are woken before the wait, so a test can see that a listing
        // has started while hold(true) still blocks it. The wait releases the lock, which lets
        // hold(false) get in and end it.
        std::unique_lock lock(m_mutex);
        ++m_listings;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_hold; });
        return m_entries;
    }
    QStringList applicationDirectories() const override { return directories; }
    std::expected<void, QString> launch(const DesktopEntry &entry) override
    {
        // The id is recorded before the error check, so failed launches also appear in launched.
        launched.append(entry.id);
        if (!launchError.isEmpty()) {
            return std::unexpected(launchError);
        }
        return {};
    }

    void setEntries(QList<DesktopEntry> entries)
    {
        std::lock_guard lock(m_mutex);
        m_entries = std::move(entries);
    }
    void hold(bool on)
    {
        std::lock_guard lock(m_mutex);
        m_hold = on;
        m_changed.notify_all();
    }
    int listings() const
    {
        std::lock_guard lock(m_mutex);
        return m_listings;
    }

    QStringList directories;
    QStringList launched;
    QString launchError;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable int m_listings = 0;
    bool m_hold = false;
    QList<DesktopEntry> m_entries;
};

inline DesktopEntry desktopEntry(const QString &id, const QString &name, QStringList categories = {})
{
    DesktopEntry entry;
    entry.id = id;
    // The file path is always the fixed applications directory plus the id.
    entry.filePath = QStringLiteral("/usr/share/applications/") + id;
    entry.name = name;
    entry.categories = std::move(categories);
    entry.lastModified = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return entry;
}

} // namespace mivolk::test
