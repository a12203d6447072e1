/*
 * Tests HotkeyManager, which keeps a single launcher hot key in a shared HotkeyRegistry backed by
 * a fake desktop backend. Registering replaces any previous key. When the new key fails, the
 * manager puts the previous one back and names it in the error. Presses reach the callback only
 * through the event loop. The tests also cover release on unregister and on destruction, the exact
 * log sequence and levels, and the user-facing error texts.
 */
#include "support/event_loop.h"
#include "support/fake_hotkey_backend.h"
#include "support/log_capture.h"
#include "system/hotkey_manager.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

constexpr KeyCombination kCtrlK{40, CarbonModifier::command};

class HotkeyManagerTest : public ::testing::Test {
protected:
    test::FakeHotkeyBackend m_backend;
    QObject m_mainThread;
    std::optional<HotkeyRegistry> m_registry;

    // Built on first use, so a test can set backend fields such as installStatus or taken before
    // the registry sees the backend.
    HotkeyRegistry &registry()
    {
        if (!m_registry) {
            m_registry.emplace(m_backend, &m_mainThread);
        }
        return *m_registry;
    }
    // The backend reports id 0 for a combination it holds no grab for.
    bool grabbed(KeyCombination key) const { return m_backend.idOf(key.keyCode, key.modifiers) != 0; }
};

} // namespace

TEST_F(HotkeyManagerTest, RegistersTheLauncherKeyAndCallsBackOnPress)
{
    HotkeyManager manager(registry());
    int presses = 0;
    manager.setOnHotkeyPressed([&] { ++presses; });

    ASSERT_TRUE(manager.registerHotkey(kDefaultLauncherKey.keyCode, kDefaultLauncherKey.modifiers));
    ASSERT_TRUE(manager.registeredHotkeyId());
    EXPECT_EQ(manager.registeredKey(), kDefaultLauncherKey);
    // The default launcher key is grabbed as key code 49 with modifiers 768, under the id the
    // manager reports.
    EXPECT_EQ(m_backend.idOf(49, 768), *manager.registeredHotkeyId());

    m_backend.press(*manager.registeredHotkeyId());
    EXPECT_EQ(presses, 0); // queued, never inside the desktop's handler
    test::processPendingEvents();
    EXPECT_EQ(presses, 1);
}

TEST_F(HotkeyManagerTest, ReRegisteringTheSameKeyGetsANewIdWithoutConflict)
{
    HotkeyManager manager(registry());
    ASSERT_TRUE(manager.registerHotkey(49, 768));
    const std::uint32_t first = *manager.registeredHotkeyId();
    ASSERT_TRUE(manager.registerHotkey(49, 768));
    // Registering the same key again releases the old id, then grabs under a larger id, so exactly
    // one grab remains.
    EXPECT_GT(*manager.registeredHotkeyId(), first);
    EXPECT_EQ(m_backend.unregisterCalls, (std::vector<std::uint32_t>{first}));
    EXPECT_EQ(m_backend.grabs.size(), 1u);
}

TEST_F(HotkeyManagerTest, ReplacingTheKeyReleasesTheOldOne)
{
    HotkeyManager manager(registry());
    ASSERT_TRUE(manager.registerHotkey(49, 768));
    ASSERT_TRUE(manager.registerHotkey(kCtrlK.keyCode, kCtrlK.modifiers));
    EXPECT_FALSE(grabbed(kDefaultLauncherKey));
    EXPECT_TRUE(grabbed(kCtrlK));
    EXPECT_EQ(manager.registeredKey(), kCtrlK);
}

TEST_F(HotkeyManagerTest, AFailedChangeKeepsThePreviousKeyAndSaysSo)
{
    // Another hot key of the process holds Ctrl+K; the desktop refuses Ctrl+J; Shift+S would take typing.
    ASSERT_TRUE(registry().registerHotkey(kCtrlK.keyCode, kCtrlK.modifiers,
                                          HotkeyType::windowManagement(WindowPosition::leftHalf), [] {}));
    // The backend now refuses this combination, which yields refusedBySystem below.
    m_backend.taken.insert({38, CarbonModifier::command});

    struct Row {
        KeyCombination requested;
        HotkeyError expected;
    };
    // Registration failures carry status -1 and invalid parameters carry status 0. Every error
    // names kDefaultLauncherKey as the key still active.
    const Row rows[] = {
        {kCtrlK, {HotkeyErrorCode::registrationFailed, -1, HotkeyRegistryError::conflict, kDefaultLauncherKey}},
        {{38, CarbonModifier::command},
         {HotkeyErrorCode::registrationFailed, -1, HotkeyRegistryError::refusedBySystem, kDefaultLauncherKey}},
        {{1, CarbonModifier::shift},
         {HotkeyErrorCode::registrationFailed, -1, HotkeyRegistryError::notAllowed, kDefaultLauncherKey}},
        {{0, CarbonModifier::command}, {HotkeyErrorCode::invalidParameters, 0, std::nullopt, kDefaultLauncherKey}},
    };
    HotkeyManager manager(registry());
    int presses = 0;
    manager.setOnHotkeyPressed([&] { ++presses; });
    ASSERT_TRUE(manager.registerHotkey(49, 768));

    for (const Row &row : rows) {
        SCOPED_TRACE(row.requested.keyCode);
        const auto result = manager.registerHotkey(row.requested.keyCode, row.requested.modifiers);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), row.expected);
        EXPECT_EQ(manager.registeredKey(), kDefaultLauncherKey);
        // After each failure the default key is grabbed again under the manager's current id.
        EXPECT_EQ(m_backend.idOf(49, 768), *manager.registeredHotkeyId());
    }
    // The restored key still toggles the launcher.
    m_backend.press(*manager.registeredHotkeyId());
    test::processPendingEvents();
    EXPECT_EQ(presses, 1);
}

TEST_F(HotkeyManagerTest, AFailureWithNoPreviousKeyLeavesNone)
{
    m_backend.taken.insert({49, 768});
    HotkeyManager manager(registry());
    const auto result = manager.registerHotkey(49, 768);
    ASSERT_FALSE(result);
    // With nothing to restore, the error's last field is empty and the manager holds no id or key.
    EXPECT_EQ(result.error(),
              (HotkeyError{HotkeyErrorCode::registrationFailed, -1, HotkeyRegistryError::refusedBySystem, {}}));
    EXPECT_FALSE(manager.registeredHotkeyId());
    EXPECT_FALSE(manager.registeredKey());
}

TEST_F(HotkeyManagerTest, ADesktopWithoutHotKeysReportsTheHandlerFailure)
{
    // A non-zero install status makes registration fail with eventHandlerInstallFailed, carrying
    // that same status.
    m_backend.installStatus = 2;
    HotkeyManager manager(registry());
    const auto result = manager.registerHotkey(49, 768);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, HotkeyErrorCode::eventHandlerInstallFailed);
    EXPECT_EQ(result.error().status, 2);
    EXPECT_EQ(hotkeyErrorText(result.error()),
              QStringLiteral("Global hot keys are not available on this desktop; they need an X11 session."));
}

TEST_F(HotkeyManagerTest, UnregisteringWithoutAKeyIsSilent)
{
    HotkeyManager manager(registry());
    // No backend call happens without a key, and a second unregister after a real one is also a
    // no-op.
    manager.unregisterHotkey();
    EXPECT_TRUE(m_backend.unregisterCalls.empty());
    ASSERT_TRUE(manager.registerHotkey(49, 768));
    manager.unregisterHotkey();
    manager.unregisterHotkey();
    EXPECT_EQ(m_backend.unregisterCalls.size(), 1u);
    EXPECT_FALSE(manager.registeredKey());
}

TEST_F(HotkeyManagerTest, PressesAfterTheCallbackIsClearedOrTheManagerIsGoneDoNothing)
{
    int presses = 0;
    auto manager = std::make_unique<HotkeyManager>(registry());
    manager->setOnHotkeyPressed([&] { ++presses; });
    ASSERT_TRUE(manager->registerHotkey(49, 768));
    const std::uint32_t id = *manager->registeredHotkeyId();

    // A press while the callback is cleared is consumed with no effect.
    manager->setOnHotkeyPressed(nullptr);
    m_backend.press(id);
    test::processPendingEvents();

    manager->setOnHotkeyPressed([&] { ++presses; });
    m_backend.press(id); // queued while the manager lives, delivered after it is gone
    manager.reset();
    test::processPendingEvents();
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(m_backend.grabs.empty()); // the manager released its key on the way out
}

TEST_F(HotkeyManagerTest, LogsItsStepsWithFailuresAtErrorLevel)
{
    // Creating the registry before the capture starts keeps its construction out of the captured
    // log.
    registry();
    test::LogCapture log;
    {
        HotkeyManager manager(registry());
        ASSERT_TRUE(manager.registerHotkey(49, 768));
        m_backend.taken.insert({40, CarbonModifier::command});
        EXPECT_FALSE(manager.registerHotkey(40, CarbonModifier::command));
        EXPECT_FALSE(manager.registerHotkey(0, CarbonModifier::command));
    }
    const QString prefix = QStringLiteral("com.ostrane.mivolk.HotkeyManager: ");
    QStringList mine;
    for (const QString &line : log.lines()) {
        if (line.startsWith(prefix)) {
            mine.append(line.mid(prefix.size()));
        }
    }
    // Ids are not reused: the key restored after the failed change gets 3, not 1. Key code 0 is
    // rejected without unregistering the current key, and destruction releases id 3.
    EXPECT_EQ(mine, (QStringList{
                        "🚀 HotkeyManager initializing with unified registry...",
                        "📝 Registering main app hotkey: keyCode=49, modifiers=768",
                        "✅ Main app hotkey registered with ID: 1",
                        "📝 Registering main app hotkey: keyCode=40, modifiers=256",
                        "🗑️ Unregistering main app hotkey ID: 1",
                        "❌ Failed to register hotkey through registry",
                        "✅ Previous main app hotkey restored with ID: 3",
                        "📝 Registering main app hotkey: keyCode=0, modifiers=256",
                        "❌ Invalid keyCode: 0",
                        "🗑️ Unregistering main app hotkey ID: 3",
                        "🧹 HotkeyManager deinitialized",
                    }));
    // Only the two failures are logged at critical level; the other steps log below it.
    EXPECT_EQ(log.lines(QtCriticalMsg).filter(prefix),
              (QStringList{prefix + "❌ Failed to register hotkey through registry", prefix + "❌ Invalid keyCode: 0"}));
}

TEST(HotkeyErrorText, SaysWhyAndWhichKeyStaysActive)
{
    // The conflict text also names the previous key that stays active.
    EXPECT_EQ(
        hotkeyErrorText({HotkeyErrorCode::registrationFailed, -1, HotkeyRegistryError::conflict, kDefaultLauncherKey}),
        QStringLiteral("This key combination is already used by another Mivolk hot key. The previous hot key "
                       "Ctrl+Shift+Space stays active."));
    // With no key code and no previous key, the text says only that no key was given.
    EXPECT_EQ(hotkeyErrorText({HotkeyErrorCode::invalidParameters, 0, std::nullopt, std::nullopt}),
              QStringLiteral("No key was given for the hot key."));
}
