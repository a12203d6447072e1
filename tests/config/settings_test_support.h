/*
 * Gives settings tests a fixture whose SettingsManager keeps its files under a temporary home, its
 * secrets in memory and its time on a clock that only the test moves. Every manager from
 * makeManager gets the same locations, m_secrets and m_clock, so a manager made after reset()
 * starts from the same settings file.
 */
#pragma once

#include "config/settings_manager.h"
#include "platform/memory_secret_store.h"
#include "support/manual_scheduler.h"
#include "support/secret_answers.h"
#include "support/temp_home.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <memory>

namespace mivolk::test {

// A settings manager over a temp home, an in-memory keychain and a hand-moved clock.
class SettingsManagerTest : public TempHomeTest {
protected:
    SettingsManager::Locations locations() const
    {
        return {m_home.configHome() + QStringLiteral("/Mivolk/"), m_home.path(QStringLiteral("Documents"))};
    }
    QString settingsPath() const { return m_home.configHome() + QStringLiteral("/Mivolk/settings.json"); }

    std::unique_ptr<SettingsManager> makeManager()
    {
        return std::make_unique<SettingsManager>(locations(), m_secrets, m_clock);
    }

    void writeSettingsFile(const QByteArray &json) { ASSERT_TRUE(writeFile(settingsPath(), json)); }
    // Yields an empty object when the file is missing or its text is not a JSON object.
    QJsonObject settingsFile() const { return QJsonDocument::fromJson(readFile(settingsPath())).object(); }

    MemorySecretStore m_secrets;
    ManualScheduler m_clock;
};

} // namespace mivolk::test
