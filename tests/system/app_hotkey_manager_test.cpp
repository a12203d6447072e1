/*
 * Tests AppHotkeyManager. It reads per-application hotkey bindings from SettingsManager, registers
 * them with a HotkeyRegistry backed by FakeHotkeyBackend, and on a press launches the bound
 * application through AppSearchManager and reports the id to a recording callback. Bindings for
 * applications that are missing once the application index has loaded are removed, with a warning
 * toast. The fixture writes bindings through a real SettingsManager in a temporary home and reads
 * them back from the saved JSON file. It checks registration through the backend's grabs, where an
 * id of 0 means the combination is not grabbed.
 */
#include "base/toast_manager.h"
#include "config/settings_manager.h"
#include "platform/memory_secret_store.h"
#include "support/event_loop.h"
#include "support/fake_hotkey_backend.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"
#include "support/toast_recorder.h"
#include "system/app_hotkey_manager.h"
#include "system/app_search_manager.h"
#include "system/app_search_test_support.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

using namespace mivolk;
using test::desktopEntry;

namespace {

constexpr KeyCombination kCtrlAltT{17, CarbonModifier::command | CarbonModifier::option}; // 17: T
constexpr KeyCombination kCtrlAltE{14, CarbonModifier::command | CarbonModifier::option}; // 14: E

class AppHotkeyManagerTest : public test::TempHomeTest {
protected:
    // The initialisers use m_secrets, m_scheduler, m_backend and m_mainThread, which are declared
    // before the members that take them, so those are built first.
    AppHotkeyManagerTest()
        : m_settings({m_home.configHome() + "/Mivolk/", m_home.path("Documents")}, m_secrets, m_scheduler),
          m_registry(m_backend, &m_mainThread), m_toasts(m_scheduler)
    {
        m_catalog.setEntries({desktopEntry("term.desktop", "Terminal"), desktopEntry("edit.desktop", "Editor")});
    }

    // Copies the whole settings, adds or overwrites one binding and writes the file. A manager
    // made afterwards finds the binding in the settings; the text is stored only as a label.
    void bind(const QString &bundleId, std::int64_t keyCode, std::int64_t modifiers, const QString &text = "Ctrl+Alt+T")
    {
        MivolkSettings settings = m_settings.settings();
        settings.appHotkeys.insert(bundleId, {text, keyCode, modifiers});
        m_settings.setSettings(settings);
        m_settings.saveSettings();
    }
    // Creates one AppSearchManager on first use and returns the same one afterwards. It has no
    // icon provider, no running-application monitor, an empty usage function and an empty own id.
    // Passing false lets a test act while the index is still loading.
    AppSearchManager &apps(bool waitForLoad = true)
    {
        if (!m_apps) {
            m_apps = std::make_unique<AppSearchManager>(
                AppSearchManager::Dependencies{m_catalog, m_scheduler, nullptr, nullptr, {}, {}});
        }
        if (waitForLoad) {
            EXPECT_TRUE(test::runEventsUntil([&] { return m_apps->hasLoaded(); }));
        }
        return *m_apps;
    }
    std::unique_ptr<AppHotkeyManager> make(bool waitForLoad = true)
    {
        // Each launch the manager counts is appended to m_recorded, so tests can compare it with
        // the catalog's launch list.
        return std::make_unique<AppHotkeyManager>(m_registry, m_settings, apps(waitForLoad), m_toasts.manager(),
                                                  [this](const QString &id) { m_recorded.append(id); });
    }
    std::uint32_t grabbed(KeyCombination key) const { return m_backend.idOf(key.keyCode, key.modifiers); }
    void press(KeyCombination key)
    {
        // An ASSERT failing in this helper returns only from press, not from the calling test.
        const std::uint32_t id = grabbed(key);
        ASSERT_NE(id, 0u);
        m_backend.press(id);
        // The effects of a press are checked only after pending events have been processed.
        test::processPendingEvents();
    }
    // Reads the settings file on disk rather than the in-memory settings, so it shows what was
    // actually saved.
    QJsonObject storedBindings() const
    {
        return QJsonDocument::fromJson(test::readFile(m_settings.settingsFilePath()))
            .object()
            .value("appHotkeys")
            .toObject();
    }

    MemorySecretStore m_secrets;
    test::ManualScheduler m_scheduler;
    SettingsManager m_settings;
    test::FakeHotkeyBackend m_backend;
    QObject m_mainThread;
    HotkeyRegistry m_registry;
    test::ToastRecorder m_toasts;
    test::FakeAppCatalog m_catalog;
    std::unique_ptr<AppSearchManager> m_apps;
    QStringList m_recorded;
};

} // namespace

TEST_F(AppHotkeyManagerTest, RegistersSavedBindingsAndSkipsTheUnusableOnes)
{
    bind("term.desktop", kCtrlAltT.keyCode, kCtrlAltT.modifiers, ""); // empty text: still registered
    bind("none.desktop", 0, kCtrlAltT.modifiers);                     // key code 0: silently skipped
    bind("huge.desktop", 1ll << 40, 256);                             // out of range
    bind("negative.desktop", 17, -1);                                 // out of range
    bind("unknown.desktop", 200, 256);                                // not a key of the table
    bind("a-dup.desktop", kCtrlAltE.keyCode, kCtrlAltE.modifiers);    // first of two on one combination
    bind("b-dup.desktop", kCtrlAltE.keyCode, kCtrlAltE.modifiers);
    test::LogCapture logs;
    auto manager = make();

    // Seven bindings go in and two come out. The second of the two bindings on Ctrl+Alt+E fails in
    // the registry because the first already holds that combination.
    EXPECT_EQ(manager->bundleIdToHotkeyId().keys().size(), 2);
    EXPECT_EQ(manager->bundleIdToHotkeyId().value("term.desktop"), grabbed(kCtrlAltT));
    EXPECT_EQ(manager->bundleIdToHotkeyId().value("a-dup.desktop"), grabbed(kCtrlAltE));
    EXPECT_TRUE(logs.contains("📋 Loading saved app hotkeys..."));
    EXPECT_TRUE(logs.contains("❌ Failed to register app hotkey for b-dup.desktop through registry"));
    EXPECT_TRUE(logs.contains("Skipping app hotkey for huge.desktop"));
    EXPECT_TRUE(logs.contains("Skipping app hotkey for negative.desktop"));
    EXPECT_TRUE(logs.contains("Skipping app hotkey for unknown.desktop: unknown key code 200"));
    EXPECT_FALSE(logs.contains("none.desktop"));
    EXPECT_TRUE(logs.contains("✅ Finished loading app hotkeys. Total registered: 2"));
}

TEST_F(AppHotkeyManagerTest, ACombinationHeldByAnotherHotKeyIsNotTaken)
{
    // A hotkey of another type already holds Ctrl+Alt+T before the manager starts, so the manager
    // registers nothing for it.
    ASSERT_TRUE(m_registry.registerHotkey(kCtrlAltT.keyCode, kCtrlAltT.modifiers, HotkeyType::appLauncher(), [] {}));
    bind("term.desktop", kCtrlAltT.keyCode, kCtrlAltT.modifiers);
    auto manager = make();
    EXPECT_TRUE(manager->bundleIdToHotkeyId().isEmpty());
    EXPECT_TRUE(storedBindings().contains("term.desktop")); // kept, to be tried again at the next start
}

TEST_F(AppHotkeyManagerTest, APressLaunchesTheApplicationAndCountsTheLaunch)
{
    bind("term.desktop", kCtrlAltT.keyCode, kCtrlAltT.modifiers);
    auto manager = make();
    test::LogCapture logs;
    press(kCtrlAltT);
    EXPECT_EQ(m_catalog.launched, QStringList{"term.desktop"});
    EXPECT_EQ(m_recorded, QStringList{"term.desktop"});
    EXPECT_TRUE(logs.contains("🎯 App hotkey pressed for term.desktop"));
    EXPECT_TRUE(logs.contains("🚀 Launching app: Terminal (term.desktop)"));

    // A failed launch is still counted.
    m_catalog.launchError = "cannot start";
    press(kCtrlAltT);
    EXPECT_EQ(m_recorded.size(), 2);
    EXPECT_TRUE(logs.contains("Failed to launch app Terminal: cannot start"));
}

TEST_F(AppHotkeyManagerTest, AMissingApplicationLosesItsBindingOnlyOnceTheIndexHasLoaded)
{
    bind("gone.desktop", kCtrlAltE.keyCode, kCtrlAltE.modifiers);
    bind("term.desktop", kCtrlAltT.keyCode, kCtrlAltT.modifiers);
    // Holding the catalog keeps the first load blocked, so the index stays empty while the presses
    // below arrive.
    m_catalog.hold(true);
    auto manager = make(false);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_catalog.listings() == 1; }));

    // Pressed while the index is still empty: nothing is decided yet.
    press(kCtrlAltE);
    press(kCtrlAltT);
    EXPECT_TRUE(storedBindings().contains("gone.desktop"));
    EXPECT_NE(grabbed(kCtrlAltE), 0u);
    EXPECT_TRUE(m_catalog.launched.isEmpty());

    test::LogCapture logs;
    m_catalog.hold(false);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_apps->hasLoaded(); }));
    // Work queued when the load finishes runs only once these pending events are processed.
    test::processPendingEvents();
    // The Ctrl+Alt+T press made during loading is carried out after the load and launches the
    // terminal. The Ctrl+Alt+E press finds no application and loses its binding: it is removed
    // from the file, the manager's map and the backend, with one warning toast.
    EXPECT_EQ(m_catalog.launched, QStringList{"term.desktop"});
    EXPECT_FALSE(storedBindings().contains("gone.desktop"));
    EXPECT_TRUE(storedBindings().contains("term.desktop"));
    EXPECT_EQ(grabbed(kCtrlAltE), 0u);
    EXPECT_FALSE(manager->bundleIdToHotkeyId().contains("gone.desktop"));
    EXPECT_TRUE(logs.contains("⚠️ App not found for bundle ID: gone.desktop, removing keybinding"));
    ASSERT_EQ(m_toasts.made().size(), 1);
    EXPECT_EQ(m_toasts.made()[0].message, QStringLiteral("Removed hotkey for missing app"));
    EXPECT_EQ(m_toasts.made()[0].type, ToastType::warning);
}

TEST_F(AppHotkeyManagerTest, UpdatingABindingReplacesItOrPutsThePreviousKeyBack)
{
    bind("term.desktop", kCtrlAltT.keyCode, kCtrlAltT.modifiers);
    auto manager = make();

    // On success the old combination is released, the new one is grabbed and the file holds the
    // new key code.
    ASSERT_TRUE(
        manager->updateHotkey("term.desktop", QStringLiteral("Ctrl+Alt+E"), kCtrlAltE.keyCode, kCtrlAltE.modifiers));
    EXPECT_EQ(grabbed(kCtrlAltT), 0u);
    EXPECT_NE(grabbed(kCtrlAltE), 0u);
    EXPECT_EQ(storedBindings().value("term.desktop").toObject().value("keyCode").toInt(), int(kCtrlAltE.keyCode));

    // A combination someone else holds: the previous key is registered again and stays saved.
    m_backend.taken.insert({kCtrlAltT.keyCode, kCtrlAltT.modifiers});
    const auto failed =
        manager->updateHotkey("term.desktop", QStringLiteral("Ctrl+Alt+T"), kCtrlAltT.keyCode, kCtrlAltT.modifiers);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().previousKeyKept, kCtrlAltE);
    EXPECT_NE(grabbed(kCtrlAltE), 0u);
    EXPECT_EQ(storedBindings().value("term.desktop").toObject().value("keyCode").toInt(), int(kCtrlAltE.keyCode));

    // Clearing releases and removes it.
    ASSERT_TRUE(manager->updateHotkey("term.desktop", std::nullopt, 0, 0));
    EXPECT_EQ(grabbed(kCtrlAltE), 0u);
    EXPECT_FALSE(storedBindings().contains("term.desktop"));

    // saveHotkey only writes settings and grabs nothing; an empty text removes the entry.
    manager->saveHotkey("edit.desktop", QStringLiteral("Ctrl+Alt+E"), kCtrlAltE.keyCode, kCtrlAltE.modifiers);
    EXPECT_TRUE(storedBindings().contains("edit.desktop"));
    EXPECT_EQ(grabbed(kCtrlAltE), 0u); // saving registers nothing
    manager->saveHotkey("edit.desktop", QString(), 0, 0);
    EXPECT_FALSE(storedBindings().contains("edit.desktop"));
}

TEST_F(AppHotkeyManagerTest, ReloadingAfterAnImportReleasesWhatItReplaces)
{
    bind("term.desktop", kCtrlAltT.keyCode, kCtrlAltT.modifiers);
    bind("edit.desktop", kCtrlAltE.keyCode, kCtrlAltE.modifiers);
    auto manager = make();

    // The imported settings are set in memory without saving. setupHotkeys re-reads them:
    // Ctrl+Alt+T is released, the edit binding's Ctrl+Alt+E is released and grabbed again for the
    // terminal, leaving one grab.
    MivolkSettings imported = m_settings.settings();
    imported.appHotkeys.remove("edit.desktop");
    imported.appHotkeys["term.desktop"] = {"Ctrl+Alt+E", kCtrlAltE.keyCode, kCtrlAltE.modifiers};
    m_settings.setSettings(imported);
    manager->setupHotkeys();
    EXPECT_EQ(grabbed(kCtrlAltT), 0u);
    EXPECT_EQ(manager->bundleIdToHotkeyId().keys(), QStringList{"term.desktop"});
    EXPECT_EQ(manager->bundleIdToHotkeyId().value("term.desktop"), grabbed(kCtrlAltE));
    EXPECT_EQ(m_backend.grabs.size(), 1u);

    // Destroying the manager must release every combination it still holds.
    manager.reset(); // the manager gives its keys back
    EXPECT_TRUE(m_backend.grabs.empty());
}
