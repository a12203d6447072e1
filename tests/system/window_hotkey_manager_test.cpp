/*
 * These tests cover WindowHotkeyManager. It reads the window hotkeys stored in the settings, keyed
 * by placement name, checks each entry and registers the valid ones with the fixture's registry. A
 * press calls the supplied callback with its placement. The tests cover which entries are skipped
 * and the log line for each, a press that lands after the manager is gone, and how updateHotkey
 * sets, replaces, clears and refuses keys while writing the settings. They also cover a reload
 * after an import replaces the stored map.
 */
#include "hotkey_settings_fixture.h"
#include "system/window_hotkey_manager.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Modifier mask used by every stored entry; the log line below expects it to print as 6144.
constexpr std::uint32_t kControlOption = CarbonModifier::control | CarbonModifier::option;
constexpr std::uint32_t kKeyB = 11, kKeyC = 8, kKeyM = 46, kKeyLeft = 123;

// The callback records each placement it receives in m_applied, so the tests check placements
// instead of moving windows.
class WindowHotkeyManagerTest : public test::HotkeySettingsTest {
protected:
    std::unique_ptr<WindowHotkeyManager> makeManager()
    {
        return std::make_unique<WindowHotkeyManager>(m_registry, m_settings,
                                                     [this](WindowPosition position) { m_applied.append(position); });
    }
    void storeWindowKey(const QString &raw, const QString &text, std::int64_t keyCode, std::int64_t modifiers)
    {
        // Inserts one entry into windowHotkeys under the raw placement name, holding the text, key
        // code and modifiers.
        store([&](MivolkSettings &s) { s.windowHotkeys.insert(raw, {text, keyCode, modifiers}); });
    }

    QList<WindowPosition> m_applied;
};

} // namespace

TEST_F(WindowHotkeyManagerTest, RegistersStoredPlacementsInPlacementOrderAndSkipsBadEntries)
{
    // The launcher takes this combination first, so the "center" entry, which uses the same one,
    // is refused by the registry.
    ASSERT_TRUE(m_registry.registerHotkey(49, 768, HotkeyType::appLauncher(), [] {})); // the launcher key
    store([](MivolkSettings &s) {
        // left-half gets B even though right-half is written first, so the order written here does
        // not decide which one wins. Empty text counts as no saved hotkey, and key code 0 is
        // invalid. Code 300, a mask of -1 and a mask of 2^32 fail the key check. "Maximize" with a
        // capital is not a placement name, while "maximize" is.
        s.windowHotkeys = {
            {QStringLiteral("right-half"), {QStringLiteral("Meta+Alt+B"), kKeyB, kControlOption}}, // same key, later
            {QStringLiteral("left-half"), {QStringLiteral("Meta+Alt+B"), kKeyB, kControlOption}},
            {QStringLiteral("top-half"), {QString(), kKeyC, kControlOption}},                   // empty text: absent
            {QStringLiteral("bottom-half"), {QStringLiteral("Meta+Alt+A"), 0, kControlOption}}, // key code 0
            {QStringLiteral("top-left"), {QStringLiteral("?"), 300, kControlOption}},           // not in the key table
            {QStringLiteral("top-right"), {QStringLiteral("?"), kKeyC, -1}},
            {QStringLiteral("bottom-left"), {QStringLiteral("?"), kKeyC, 0x1'0000'0000}},
            {QStringLiteral("center"), {QStringLiteral("Ctrl+Shift+Space"), 49, 768}},           // the launcher's
            {QStringLiteral("Maximize"), {QStringLiteral("Meta+Alt+C"), kKeyC, kControlOption}}, // no such placement
            {QStringLiteral("maximize"), {QStringLiteral("Meta+Alt+M"), kKeyM, kControlOption}},
        };
    });

    const auto manager = makeManager();

    // Only left-half and maximize register.
    EXPECT_EQ(manager->registeredCount(), 2);
    EXPECT_EQ(m_backend.idOf(kKeyB, kControlOption), manager->hotkeyId(WindowPosition::leftHalf));
    EXPECT_EQ(m_backend.idOf(kKeyM, kControlOption), manager->hotkeyId(WindowPosition::maximize));
    // C is offered by top-half, top-right, bottom-left and "Maximize", and none of them registers
    // it.
    EXPECT_FALSE(grabbed(kKeyC, kControlOption));
    const QString log = m_log.joined();
    for (const char *line : {
             "❌ Failed to register hotkey for right-half through registry",
             "📝 No saved hotkey found for top-half",
             "📖 Found saved hotkey for left-half: 'Meta+Alt+B' (keyCode: 11, modifiers: 6144)",
             "⚠️ Invalid keyCode (0) for bottom-half, skipping",
             "⚠️ Invalid hotkey for top-left (keyCode 300 is not a known key), skipping",
             "⚠️ Invalid hotkey for top-right (modifiers -1 is not a modifier mask), skipping",
             "⚠️ Invalid hotkey for bottom-left (modifiers 4294967296 is not a modifier mask), skipping",
             "❌ Failed to register hotkey for center through registry",
             "⚠️ Ignoring saved hotkey for unknown window position 'Maximize'",
             "✅ Finished loading window management hotkeys. Total registered: 2",
         }) {
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    }
}

// With nothing stored, every placement logs that it has no saved hotkey, which gives 23 lines and
// no grabs.
TEST_F(WindowHotkeyManagerTest, NoStoredKeysLogsEveryPlacementAndRegistersNothing)
{
    const auto manager = makeManager();
    EXPECT_EQ(manager->registeredCount(), 0);
    EXPECT_EQ(m_log.joined().count(QStringLiteral("📝 No saved hotkey found for ")), 23);
    EXPECT_TRUE(m_log.contains(QStringLiteral("Total registered: 0")));
    EXPECT_TRUE(m_backend.grabs.empty());
}

// A press hands its placement to the callback. A press already queued still applies after the
// manager is destroyed.
TEST_F(WindowHotkeyManagerTest, APressAppliesItsPlacementEvenWhenTheManagerIsGone)
{
    storeWindowKey(QStringLiteral("last-third"), QStringLiteral("Meta+Alt+Left"), kKeyLeft, kControlOption);
    auto manager = makeManager();

    press(kKeyLeft, kControlOption);
    EXPECT_EQ(m_applied, QList{WindowPosition::lastThird});
    EXPECT_TRUE(m_log.contains(QStringLiteral("🎯 Window management hotkey pressed for last-third")));

    // A press already queued when the manager goes still moves the window, without the manager's log line.
    m_backend.press(*manager->hotkeyId(WindowPosition::lastThird));
    // Destroying the manager after the backend press releases the key, while the press itself
    // stays queued.
    manager.reset();
    EXPECT_FALSE(grabbed(kKeyLeft, kControlOption));
    // The 🎯 lines are counted before the queued events run. Afterwards m_applied grows but the
    // count does not, so the queued press applies without going through the manager's logging.
    const auto pressedLines = m_log.joined().count(QStringLiteral("🎯"));
    test::processPendingEvents();
    EXPECT_EQ(m_applied, (QList{WindowPosition::lastThird, WindowPosition::lastThird}));
    EXPECT_EQ(m_log.joined().count(QStringLiteral("🎯")), pressedLines);
}

TEST_F(WindowHotkeyManagerTest, UpdateReplacesClearsAndKeepsThePreviousKeyWhenTheNewOneFails)
{
    const auto manager = makeManager();
    const QString raw = QStringLiteral("left-half");

    // Set, then set the same combination again: the old registration goes first, so there is no conflict.
    ASSERT_TRUE(manager->updateHotkey(WindowPosition::leftHalf, QStringLiteral("Meta+Alt+B"), kKeyB, kControlOption));
    // The id of the first registration, compared against the next one.
    const std::uint32_t first = *manager->hotkeyId(WindowPosition::leftHalf);
    ASSERT_TRUE(manager->updateHotkey(WindowPosition::leftHalf, QStringLiteral("Meta+Alt+B"), kKeyB, kControlOption));
    // Setting the same combination again gives a new, larger id and still one grab. This works
    // because the old registration is dropped before the new one is made.
    EXPECT_GT(*manager->hotkeyId(WindowPosition::leftHalf), first);
    EXPECT_EQ(m_backend.grabs.size(), 1u);
    EXPECT_EQ(reloaded().windowHotkeys.value(raw).keyCode, kKeyB);
    EXPECT_EQ(manager->getHotkey(WindowPosition::leftHalf), QStringLiteral("Meta+Alt+B"));
    EXPECT_TRUE(m_log.contains(QStringLiteral("💾 Saved window hotkey for left-half: Meta+Alt+B")));

    // A combination another hot key holds: the previous key stays registered and stored, and the error says so.
    ASSERT_TRUE(m_registry.registerHotkey(kKeyM, kControlOption, HotkeyType::quickLink(QStringLiteral("q")), [] {}));
    const auto refused =
        manager->updateHotkey(WindowPosition::leftHalf, QStringLiteral("Meta+Alt+M"), kKeyM, kControlOption);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().previousKeyKept, (KeyCombination{kKeyB, kControlOption}));
    // hotkeyErrorText renders the error and names the key that stays active.
    EXPECT_TRUE(hotkeyErrorText(refused.error()).contains(QStringLiteral("Meta+Alt+B stays active")));
    EXPECT_EQ(m_backend.idOf(kKeyB, kControlOption), manager->hotkeyId(WindowPosition::leftHalf));
    EXPECT_EQ(reloaded().windowHotkeys.value(raw).hotkey, QStringLiteral("Meta+Alt+B"));

    // Without a previous key, a refused one is stored all the same, to be tried at the next start.
    EXPECT_FALSE(manager->updateHotkey(WindowPosition::rightHalf, QStringLiteral("Meta+Alt+M"), kKeyM, kControlOption));
    EXPECT_FALSE(manager->hotkeyId(WindowPosition::rightHalf));
    EXPECT_EQ(reloaded().windowHotkeys.value(QStringLiteral("right-half")).keyCode, kKeyM);

    // No text, an empty text or key code 0 clears the placement in the registry and in the settings.
    for (const auto &[text, keyCode] : {std::pair<std::optional<QString>, std::int64_t>{std::nullopt, kKeyB},
                                        {QString(), kKeyB},
                                        {QStringLiteral("Meta+Alt+B"), 0}}) {
        // Each round first sets B so that there is something to clear.
        ASSERT_TRUE(
            manager->updateHotkey(WindowPosition::leftHalf, QStringLiteral("Meta+Alt+B"), kKeyB, kControlOption));
        // No text, empty text and key code 0 each clear the registry entry and the stored entry.
        ASSERT_TRUE(manager->updateHotkey(WindowPosition::leftHalf, text, keyCode, kControlOption));
        EXPECT_FALSE(manager->hotkeyId(WindowPosition::leftHalf));
        EXPECT_FALSE(grabbed(kKeyB, kControlOption));
        EXPECT_FALSE(reloaded().windowHotkeys.contains(raw));
    }
    // The no-text round is logged as 'nil'.
    EXPECT_TRUE(m_log.contains(QStringLiteral("🔄 Updating hotkey for left-half: 'nil'")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("🗑️ Removed window hotkey for left-half")));
}

// The import drops left-half and moves maximize from M to C; the reload releases both old keys and
// registers only C.
TEST_F(WindowHotkeyManagerTest, ReloadAfterAnImportReleasesPlacementsTheImportNoLongerHolds)
{
    storeWindowKey(QStringLiteral("left-half"), QStringLiteral("Meta+Alt+B"), kKeyB, kControlOption);
    storeWindowKey(QStringLiteral("maximize"), QStringLiteral("Meta+Alt+M"), kKeyM, kControlOption);
    const auto manager = makeManager();
    ASSERT_EQ(manager->registeredCount(), 2);

    store([](MivolkSettings &s) {
        s.windowHotkeys = {{QStringLiteral("maximize"), {QStringLiteral("Meta+Alt+C"), kKeyC, kControlOption}}};
    });
    manager->reloadHotkeys();

    EXPECT_FALSE(grabbed(kKeyB, kControlOption));
    EXPECT_FALSE(grabbed(kKeyM, kControlOption));
    EXPECT_EQ(m_backend.idOf(kKeyC, kControlOption), manager->hotkeyId(WindowPosition::maximize));
    EXPECT_EQ(manager->registeredCount(), 1);
}
