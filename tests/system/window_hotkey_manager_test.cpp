#include "hotkey_settings_fixture.h"
#include "system/window_hotkey_manager.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

constexpr std::uint32_t kMetaAlt = CarbonModifier::control | CarbonModifier::option;
constexpr std::uint32_t kB = 11, kC = 8, kM = 46, kLeft = 123;

class WindowHotkeyManagerTest : public test::HotkeySettingsTest {
protected:
    std::unique_ptr<WindowHotkeyManager> makeManager()
    {
        return std::make_unique<WindowHotkeyManager>(m_registry, m_settings,
                                                     [this](WindowPosition position) { m_applied.append(position); });
    }
    void storeWindowKey(const QString &raw, const QString &text, std::int64_t keyCode, std::int64_t modifiers)
    {
        store([&](MivolkSettings &s) { s.windowHotkeys.insert(raw, {text, keyCode, modifiers}); });
    }

    QList<WindowPosition> m_applied;
};

} // namespace

TEST_F(WindowHotkeyManagerTest, RegistersStoredPlacementsInPlacementOrderAndSkipsBadEntries)
{
    ASSERT_TRUE(m_registry.registerHotkey(49, 768, HotkeyType::appLauncher(), [] {})); // the launcher key
    store([](MivolkSettings &s) {
        s.windowHotkeys = {
            {QStringLiteral("right-half"), {QStringLiteral("Meta+Alt+B"), kB, kMetaAlt}}, // same key, later
            {QStringLiteral("left-half"), {QStringLiteral("Meta+Alt+B"), kB, kMetaAlt}},
            {QStringLiteral("top-half"), {QString(), kC, kMetaAlt}},                      // empty text: absent
            {QStringLiteral("bottom-half"), {QStringLiteral("Meta+Alt+A"), 0, kMetaAlt}}, // key code 0
            {QStringLiteral("top-left"), {QStringLiteral("?"), 300, kMetaAlt}},           // not in the key table
            {QStringLiteral("top-right"), {QStringLiteral("?"), kC, -1}},
            {QStringLiteral("bottom-left"), {QStringLiteral("?"), kC, 0x1'0000'0000}},
            {QStringLiteral("center"), {QStringLiteral("Ctrl+Shift+Space"), 49, 768}},  // the launcher's
            {QStringLiteral("Maximize"), {QStringLiteral("Meta+Alt+C"), kC, kMetaAlt}}, // no such placement
            {QStringLiteral("maximize"), {QStringLiteral("Meta+Alt+M"), kM, kMetaAlt}},
        };
    });

    const auto manager = makeManager();

    EXPECT_EQ(manager->registeredCount(), 2);
    EXPECT_EQ(m_backend.idOf(kB, kMetaAlt), manager->hotkeyId(WindowPosition::leftHalf));
    EXPECT_EQ(m_backend.idOf(kM, kMetaAlt), manager->hotkeyId(WindowPosition::maximize));
    EXPECT_FALSE(grabbed(kC, kMetaAlt));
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

TEST_F(WindowHotkeyManagerTest, NoStoredKeysLogsEveryPlacementAndRegistersNothing)
{
    const auto manager = makeManager();
    EXPECT_EQ(manager->registeredCount(), 0);
    EXPECT_EQ(m_log.joined().count(QStringLiteral("📝 No saved hotkey found for ")), 23);
    EXPECT_TRUE(m_log.contains(QStringLiteral("Total registered: 0")));
    EXPECT_TRUE(m_backend.grabs.empty());
}

TEST_F(WindowHotkeyManagerTest, APressAppliesItsPlacementEvenWhenTheManagerIsGone)
{
    storeWindowKey(QStringLiteral("last-third"), QStringLiteral("Meta+Alt+Left"), kLeft, kMetaAlt);
    auto manager = makeManager();

    press(kLeft, kMetaAlt);
    EXPECT_EQ(m_applied, QList{WindowPosition::lastThird});
    EXPECT_TRUE(m_log.contains(QStringLiteral("🎯 Window management hotkey pressed for last-third")));

    // A press already queued when the manager goes still moves the window, without the manager's log line.
    m_backend.press(*manager->hotkeyId(WindowPosition::lastThird));
    manager.reset();
    EXPECT_FALSE(grabbed(kLeft, kMetaAlt));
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
    ASSERT_TRUE(manager->updateHotkey(WindowPosition::leftHalf, QStringLiteral("Meta+Alt+B"), kB, kMetaAlt));
    const std::uint32_t first = *manager->hotkeyId(WindowPosition::leftHalf);
    ASSERT_TRUE(manager->updateHotkey(WindowPosition::leftHalf, QStringLiteral("Meta+Alt+B"), kB, kMetaAlt));
    EXPECT_GT(*manager->hotkeyId(WindowPosition::leftHalf), first);
    EXPECT_EQ(m_backend.grabs.size(), 1u);
    EXPECT_EQ(reloaded().windowHotkeys.value(raw).keyCode, kB);
    EXPECT_EQ(manager->getHotkey(WindowPosition::leftHalf), QStringLiteral("Meta+Alt+B"));
    EXPECT_TRUE(m_log.contains(QStringLiteral("💾 Saved window hotkey for left-half: Meta+Alt+B")));

    // A combination another hot key holds: the previous key stays registered and stored, and the error says so.
    ASSERT_TRUE(m_registry.registerHotkey(kM, kMetaAlt, HotkeyType::quickLink(QStringLiteral("q")), [] {}));
    const auto refused = manager->updateHotkey(WindowPosition::leftHalf, QStringLiteral("Meta+Alt+M"), kM, kMetaAlt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().previousKeyKept, (KeyCombination{kB, kMetaAlt}));
    EXPECT_TRUE(hotkeyErrorText(refused.error()).contains(QStringLiteral("Meta+Alt+B stays active")));
    EXPECT_EQ(m_backend.idOf(kB, kMetaAlt), manager->hotkeyId(WindowPosition::leftHalf));
    EXPECT_EQ(reloaded().windowHotkeys.value(raw).hotkey, QStringLiteral("Meta+Alt+B"));

    // Without a previous key, a refused one is stored all the same, to be tried at the next start.
    EXPECT_FALSE(manager->updateHotkey(WindowPosition::rightHalf, QStringLiteral("Meta+Alt+M"), kM, kMetaAlt));
    EXPECT_FALSE(manager->hotkeyId(WindowPosition::rightHalf));
    EXPECT_EQ(reloaded().windowHotkeys.value(QStringLiteral("right-half")).keyCode, kM);

    // No text, an empty text or key code 0 clears the placement in the registry and in the settings.
    for (const auto &[text, keyCode] : {std::pair<std::optional<QString>, std::int64_t>{std::nullopt, kB},
                                        {QString(), kB},
                                        {QStringLiteral("Meta+Alt+B"), 0}}) {
        ASSERT_TRUE(manager->updateHotkey(WindowPosition::leftHalf, QStringLiteral("Meta+Alt+B"), kB, kMetaAlt));
        ASSERT_TRUE(manager->updateHotkey(WindowPosition::leftHalf, text, keyCode, kMetaAlt));
        EXPECT_FALSE(manager->hotkeyId(WindowPosition::leftHalf));
        EXPECT_FALSE(grabbed(kB, kMetaAlt));
        EXPECT_FALSE(reloaded().windowHotkeys.contains(raw));
    }
    EXPECT_TRUE(m_log.contains(QStringLiteral("🔄 Updating hotkey for left-half: 'nil'")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("🗑️ Removed window hotkey for left-half")));
}

TEST_F(WindowHotkeyManagerTest, ReloadAfterAnImportReleasesPlacementsTheImportNoLongerHolds)
{
    storeWindowKey(QStringLiteral("left-half"), QStringLiteral("Meta+Alt+B"), kB, kMetaAlt);
    storeWindowKey(QStringLiteral("maximize"), QStringLiteral("Meta+Alt+M"), kM, kMetaAlt);
    const auto manager = makeManager();
    ASSERT_EQ(manager->registeredCount(), 2);

    store([](MivolkSettings &s) {
        s.windowHotkeys = {{QStringLiteral("maximize"), {QStringLiteral("Meta+Alt+C"), kC, kMetaAlt}}};
    });
    manager->reloadHotkeys();

    EXPECT_FALSE(grabbed(kB, kMetaAlt));
    EXPECT_FALSE(grabbed(kM, kMetaAlt));
    EXPECT_EQ(m_backend.idOf(kC, kMetaAlt), manager->hotkeyId(WindowPosition::maximize));
    EXPECT_EQ(manager->registeredCount(), 1);
}
