#pragma once

#include "config/settings_manager.h"
#include "platform/memory_secret_store.h"
#include "support/event_loop.h"
#include "support/fake_hotkey_backend.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"
#include "system/hotkey_registry.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <memory>

namespace mivolk::test {

// Settings in a temp home, a hot-key registry over a fake desktop, and the log lines written meanwhile.
class HotkeySettingsTest : public TempHomeTest {
protected:
    HotkeySettingsTest()
        : m_settings(SettingsManager::Locations{m_home.configHome() + QStringLiteral("/Mivolk/"),
                                                m_home.path(QStringLiteral("Documents"))},
                     m_secrets, m_clock),
          m_registry(m_backend, &m_mainThread)
    {
    }

    // Replaces the stored record's hot-key part and saves it, as a settings file written beforehand would hold it.
    void store(const std::function<void(MivolkSettings &)> &change)
    {
        MivolkSettings settings = m_settings.settings();
        change(settings);
        m_settings.setSettings(settings);
        m_settings.saveSettings();
    }

    // The settings file as a new start would read it.
    MivolkSettings reloaded()
    {
        return SettingsManager({m_home.configHome() + QStringLiteral("/Mivolk/"), {}}, m_secrets, m_clock).settings();
    }

    bool grabbed(std::uint32_t keyCode, std::uint32_t modifiers) const
    {
        return m_backend.idOf(keyCode, modifiers) != 0;
    }
    void press(std::uint32_t keyCode, std::uint32_t modifiers)
    {
        m_backend.press(m_backend.idOf(keyCode, modifiers));
        processPendingEvents();
    }

    LogCapture m_log;
    MemorySecretStore m_secrets;
    ManualScheduler m_clock;
    SettingsManager m_settings;
    FakeHotkeyBackend m_backend;
    QObject m_mainThread;
    HotkeyRegistry m_registry;
};

} // namespace mivolk::test
