/*
 * Checks HotkeyRegistry against a fake backend that records its register and unregister calls,
 * keeps the current grabs, refuses combinations listed in its taken set and can simulate presses.
 * Each test builds a registry on the fixture's backend, with a QObject as the context for queued
 * actions. It then checks the registry's return values, the backend's recorded calls and grabs,
 * and the captured log lines. A press only queues its action, so tests call processPendingEvents
 * before checking that an action ran. The last test covers HotkeyType descriptions, equality and
 * hashing, and the registration signature format.
 */
#include "support/event_loop.h"
#include "support/fake_hotkey_backend.h"
#include "support/log_capture.h"
#include "system/hotkey_registry.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Command plus Shift; the log test shows this combination printed as 768 in a signature.
constexpr std::uint32_t kCmdShift = CarbonModifier::command | CarbonModifier::shift;

class HotkeyRegistryTest : public ::testing::Test {
protected:
    // Tests set its taken set and install status directly and read its recorded calls and grabs.
    test::FakeHotkeyBackend m_backend;
    // Context handed to each registry for queued actions; PressesAfterTheContextIsGoneAreDropped
    // shows that destroying a context drops them.
    QObject m_mainThread;
};

} // namespace

TEST_F(HotkeyRegistryTest, IdsCountUpAndARefusedGrabUsesUpItsId)
{
    HotkeyRegistry registry(m_backend, &m_mainThread);
    // Makes the backend refuse 40 with Command, so the third registration below fails at the
    // backend.
    m_backend.taken.insert({40, CarbonModifier::command});

    EXPECT_EQ(registry.registerHotkey(49, kCmdShift, HotkeyType::appLauncher(), [] {}), 1u);
    EXPECT_EQ(registry.registerHotkey(0, CarbonModifier::option, HotkeyType::quickLink("q1"), [] {}), 2u);
    // The refused grab still used up id 3, because the backend was called with it, so the next
    // registration gets 4.
    EXPECT_EQ(registry.registerHotkey(40, CarbonModifier::command, HotkeyType::quickLink("q2"), [] {}),
              std::unexpected(HotkeyRegistryError::refusedBySystem));
    EXPECT_EQ(registry.registerHotkey(41, CarbonModifier::command, HotkeyType::quickLink("q3"), [] {}), 4u);

    // All four ids reached the backend in order, including the refused one, yet no grab is kept
    // under id 3.
    EXPECT_EQ(m_backend.registerCalls, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(m_backend.idOf(49, kCmdShift), 1u);
    EXPECT_FALSE(m_backend.grabs.contains(3));
}

TEST_F(HotkeyRegistryTest, ACombinationIsRegisteredOnceWhateverItsType)
{
    HotkeyRegistry registry(m_backend, &m_mainThread);
    ASSERT_EQ(registry.registerHotkey(49, kCmdShift, HotkeyType::appLauncher(), [] {}), 1u);

    // The conflict is found before an id is taken or the desktop is asked.
    EXPECT_EQ(registry.registerHotkey(49, kCmdShift, HotkeyType::windowManagement(WindowPosition::leftHalf), [] {}),
              std::unexpected(HotkeyRegistryError::conflict));
    // Only the first call reached the backend, so the conflicting attempt neither took an id nor
    // asked the backend.
    EXPECT_EQ(m_backend.registerCalls.size(), 1u);

    // Same key, other modifiers: another combination.
    EXPECT_EQ(registry.registerHotkey(49, CarbonModifier::command, HotkeyType::appLauncher(), [] {}), 2u);

    // Unregistering frees the combination, but ids are not reused: 1 and 2 are spent, so the new
    // grab gets 3.
    registry.unregisterHotkey(1);
    EXPECT_EQ(m_backend.unregisterCalls, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(registry.registerHotkey(49, kCmdShift, HotkeyType::quickLink("q"), [] {}), 3u);
}

TEST_F(HotkeyRegistryTest, UnregisteringTwiceReleasesTheGrabOnce)
{
    HotkeyRegistry registry(m_backend, &m_mainThread);
    const auto id = registry.registerHotkey(49, kCmdShift, HotkeyType::appLauncher(), [] {});
    ASSERT_TRUE(id);
    registry.unregisterHotkey(*id);
    // Repeating the unregister, and unregistering an id never issued, do not reach the backend;
    // only one unregister call is recorded.
    registry.unregisterHotkey(*id);
    registry.unregisterHotkey(77);
    EXPECT_EQ(m_backend.unregisterCalls, (std::vector<std::uint32_t>{*id}));
    EXPECT_TRUE(m_backend.grabs.empty());
}

TEST_F(HotkeyRegistryTest, ActionsRunQueuedAfterTheHandlerReturns)
{
    HotkeyRegistry registry(m_backend, &m_mainThread);
    int launcherPresses = 0;
    std::optional<std::uint32_t> replacement;
    const auto launcher = registry.registerHotkey(49, kCmdShift, HotkeyType::appLauncher(), [&] { ++launcherPresses; });
    // An action may change the registrations: this one replaces itself.
    std::uint32_t linkId = 0;
    // The action captures linkId by reference, so it reads the id assigned here when it finally
    // runs.
    linkId = *registry.registerHotkey(12, CarbonModifier::option, HotkeyType::quickLink("q"), [&] {
        registry.unregisterHotkey(linkId);
        replacement = *registry.registerHotkey(12, CarbonModifier::option, HotkeyType::quickLink("q"), [] {});
    });

    // press only queues the action on the context; the zero count and empty replacement below
    // confirm nothing ran yet.
    m_backend.press(*launcher);
    m_backend.press(linkId);
    m_backend.press(999); // not registered: nothing runs
    EXPECT_EQ(launcherPresses, 0);
    EXPECT_FALSE(replacement.has_value());

    test::processPendingEvents();
    EXPECT_EQ(launcherPresses, 1);
    ASSERT_TRUE(replacement.has_value());
    // The replacement got a fresh, larger id, and the backend maps the same combination to it, so
    // an action can unregister and re-register its own hot-key.
    EXPECT_GT(*replacement, linkId);
    EXPECT_EQ(m_backend.idOf(12, CarbonModifier::option), *replacement);
}

TEST_F(HotkeyRegistryTest, PrintableKeysWithoutCtrlAltOrMetaAreRefused)
{
    HotkeyRegistry registry(m_backend, &m_mainThread);
    // A printable key with Shift alone, or with no modifier, gets notAllowed before the backend is
    // asked.
    EXPECT_EQ(registry.registerHotkey(0, CarbonModifier::shift, HotkeyType::appLauncher(), [] {}),
              std::unexpected(HotkeyRegistryError::notAllowed));
    EXPECT_EQ(registry.registerHotkey(49, 0, HotkeyType::appLauncher(), [] {}),
              std::unexpected(HotkeyRegistryError::notAllowed));
    EXPECT_TRUE(m_backend.registerCalls.empty());
    // Not a printable key: Shift alone is fine.
    EXPECT_EQ(registry.registerHotkey(122, CarbonModifier::shift, HotkeyType::appLauncher(), [] {}), 1u);
}

TEST_F(HotkeyRegistryTest, WithoutAPressHandlerNothingIsRegistered)
{
    // A nonzero install status makes handler installation fail; the registry reports that status
    // and answers every registration with unavailable, without calling the backend.
    m_backend.installStatus = 3;
    HotkeyRegistry registry(m_backend, &m_mainThread);
    EXPECT_EQ(registry.eventHandlerStatus(), 3);
    EXPECT_EQ(registry.registerHotkey(49, kCmdShift, HotkeyType::appLauncher(), [] {}),
              std::unexpected(HotkeyRegistryError::unavailable));
    EXPECT_TRUE(m_backend.registerCalls.empty());
}

TEST_F(HotkeyRegistryTest, DestructionReleasesEveryGrabAndTheHandler)
{
    {
        // Leaving this scope destroys the registry, which must release both grabs and uninstall
        // the handler.
        HotkeyRegistry registry(m_backend, &m_mainThread);
        EXPECT_TRUE(m_backend.handlerInstalled);
        ASSERT_TRUE(registry.registerHotkey(49, kCmdShift, HotkeyType::appLauncher(), [] {}));
        ASSERT_TRUE(registry.registerHotkey(40, CarbonModifier::command, HotkeyType::appLauncher(), [] {}));
    }
    EXPECT_TRUE(m_backend.grabs.empty());
    EXPECT_FALSE(m_backend.handlerInstalled);
}

TEST_F(HotkeyRegistryTest, PressesAfterTheContextIsGoneAreDropped)
{
    auto context = std::make_unique<QObject>();
    HotkeyRegistry registry(m_backend, context.get());
    int presses = 0;
    const auto id = registry.registerHotkey(49, kCmdShift, HotkeyType::appLauncher(), [&] { ++presses; });
    m_backend.press(*id);
    // Destroying the context after one press was queued drops that queued press as well as the
    // later one.
    context.reset();
    m_backend.press(*id);
    test::processPendingEvents();
    EXPECT_EQ(presses, 0);
}

TEST_F(HotkeyRegistryTest, LogsEveryStepWithFailuresAtErrorLevel)
{
    test::LogCapture log;
    {
        HotkeyRegistry registry(m_backend, &m_mainThread);
        m_backend.taken.insert({40, CarbonModifier::command});
        ASSERT_TRUE(registry.registerHotkey(49, kCmdShift, HotkeyType::appLauncher(), [] {}));
        // Same combination under another type: a conflict line; the refused grab next logs the
        // backend's status.
        registry.registerHotkey(49, kCmdShift, HotkeyType::quickLink("q"), [] {});
        registry.registerHotkey(40, CarbonModifier::command, HotkeyType::quickLink("q2"), [] {});
        registry.unregisterHotkey(1);
        // The second unregister of id 1 logs the non-existent warning.
        registry.unregisterHotkey(1);
    }
    const QString prefix = QStringLiteral("com.ostrane.mivolk.HotkeyRegistry: ");
    QStringList expected = {
        "🏗️ HotkeyRegistry initializing...",
        "🔧 Installing global event handler...",
        "✅ Global event handler installed successfully",
        "✅ Registered hotkey 49:768 with ID 1 for App Launcher",
        "⚠️ Hotkey conflict: 49:768 already registered for App Launcher",
        "❌ Failed to register hotkey 40:256 for QuickLink: q2: status=10",
        "🗑️ Unregistered hotkey ID 1 for App Launcher",
        "⚠️ Attempted to unregister non-existent hotkey ID 1",
        "🧹 HotkeyRegistry deinitializing...",
        "✅ HotkeyRegistry cleanup completed",
    };
    for (QString &line : expected) {
        line.prepend(prefix);
    }
    EXPECT_EQ(log.lines(), expected);
    // Only the conflict, the refused grab and the unknown unregister are logged at critical level,
    // the ⚠️ lines included.
    EXPECT_EQ(log.lines(QtCriticalMsg), (QStringList{expected[4], expected[5], expected[7]}));
}

TEST_F(HotkeyRegistryTest, AHandlerThatCannotBeInstalledIsLoggedAtErrorLevel)
{
    // The failing status is echoed in the critical log line below.
    m_backend.installStatus = 3;
    test::LogCapture log;
    HotkeyRegistry registry(m_backend, &m_mainThread);
    EXPECT_EQ(log.lines(QtCriticalMsg),
              QStringList{"com.ostrane.mivolk.HotkeyRegistry: ❌ Failed to install global event handler: status=3"});
}

TEST(HotkeyType, DescriptionsAndIdentity)
{
    EXPECT_EQ(HotkeyType::windowManagement(WindowPosition::leftHalf).description(),
              QStringLiteral("Window: left-half"));
    EXPECT_EQ(HotkeyType::applicationLauncher("org.gnome.Terminal.desktop").description(),
              QStringLiteral("App: org.gnome.Terminal.desktop"));
    EXPECT_EQ(HotkeyType::quickLink("abc").description(), QStringLiteral("QuickLink: abc"));
    EXPECT_EQ(HotkeyType::appLauncher().description(), QStringLiteral("App Launcher"));

    // Equality compares both the kind and its payload: the same text under two kinds differs.
    EXPECT_EQ(HotkeyType::quickLink("a"), HotkeyType::quickLink("a"));
    EXPECT_NE(HotkeyType::quickLink("a"), HotkeyType::applicationLauncher("a"));
    EXPECT_NE(HotkeyType::windowManagement(WindowPosition::center),
              HotkeyType::windowManagement(WindowPosition::maximize));
    // HotkeyType works as a QHash key, so two equal values look up the same entry.
    QHash<HotkeyType, int> byType;
    byType.insert(HotkeyType::quickLink("a"), 1);
    byType.insert(HotkeyType::windowManagement(WindowPosition::smaller), 2);
    EXPECT_EQ(byType.value(HotkeyType::quickLink("a")), 1);
    EXPECT_EQ(byType.value(HotkeyType::windowManagement(WindowPosition::smaller)), 2);
    HotkeyRegistration registration;
    registration.keyCode = 49;
    registration.modifiers = 768;
    // A signature is keyCode and modifiers joined by a colon.
    EXPECT_EQ(registration.signature(), QStringLiteral("49:768"));
}
