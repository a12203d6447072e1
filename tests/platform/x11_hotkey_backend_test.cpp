#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_hotkey_backend.h"
#include "support/event_loop.h"
#include "support/x11_clients.h"
#include "system/hotkey_registry.h"

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

using namespace mivolk;

namespace {

constexpr std::uint32_t kSpace = 49, kK = 40, kJ = 38;
constexpr std::uint32_t kCommandShift = 0x100 | 0x200;
constexpr std::uint32_t kOptionShift = 0x800 | 0x200;

// Sends key strokes the way a user would, through the XTest extension.
void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForFinished(10000)) << "xdotool did not finish";
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// Counts every key press of one key that reaches the application, auto-repeats included.
class PressCounter final : public QAbstractNativeEventFilter {
public:
    explicit PressCounter(xcb_keycode_t code) : m_code(code)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PressCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_KEY_PRESS &&
            reinterpret_cast<xcb_key_press_event_t *>(event)->detail == m_code) {
            ++presses;
        }
        return false;
    }
    int presses = 0;

private:
    xcb_keycode_t m_code;
};

class X11HotkeyBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qtX11Connection()) {
            GTEST_SKIP() << x11UnavailableReason().toStdString();
        }
        ASSERT_EQ(m_backend.installEventHandler([this](std::uint32_t id) { m_fired.append(id); }), 0);
    }

    // Presses a second combination and waits for it: X delivers events in order, so everything the first key
    // strokes caused has been handled once the sentinel arrives.
    void drainWithSentinel()
    {
        const qsizetype before = m_fired.count(99);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+j")});
        ASSERT_TRUE(test::runEventsUntil([&] { return m_fired.count(99) > before; }));
    }

    X11HotkeyBackend m_backend;
    QList<std::uint32_t> m_fired;
};

} // namespace

TEST_F(X11HotkeyBackendTest, RegisteredCombinationFiresOncePerPress)
{
    ASSERT_EQ(m_backend.registerHotkey(kSpace, kCommandShift, 7), 0);
    ASSERT_EQ(m_backend.registerHotkey(kJ, kCommandShift, 99), 0);

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+space")});
    ASSERT_TRUE(test::runEventsUntil([this] { return m_fired.contains(7); }));
    // Another modifier set on the same key is not this combination.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+space"), QStringLiteral("shift+space")});
    drainWithSentinel();
    EXPECT_EQ(m_fired.count(7), 1);

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+space")});
    drainWithSentinel();
    EXPECT_EQ(m_fired.count(7), 2);
}

TEST_F(X11HotkeyBackendTest, CapsLockAndNumLockDoNotHideTheCombination)
{
    ASSERT_EQ(m_backend.registerHotkey(kK, kOptionShift, 5), 0);
    ASSERT_EQ(m_backend.registerHotkey(kJ, kCommandShift, 99), 0);

    xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock"), QStringLiteral("alt+shift+k"),
             QStringLiteral("Caps_Lock")});
    xdotool(
        {QStringLiteral("key"), QStringLiteral("Num_Lock"), QStringLiteral("alt+shift+k"), QStringLiteral("Num_Lock")});
    drainWithSentinel();
    EXPECT_EQ(m_fired.count(5), 2);
}

TEST_F(X11HotkeyBackendTest, CombinationHeldByAnotherClientIsRefusedAndLeavesNoGrab)
{
    test::OtherX11Client other;
    const xcb_keycode_t code = other.keycode(' ');
    ASSERT_NE(code, 0);
    ASSERT_EQ(other.grab(code, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK), 0);

    // Only the Caps Lock variant is taken, yet the whole registration fails.
    EXPECT_EQ(m_backend.registerHotkey(kSpace, kCommandShift, 3), X11HotkeyBackend::kStatusBadAccess);

    // The variants this client did get were released again: a third client can take the plain one. The round trip
    // makes sure the server has carried out the release before the third client asks.
    test::x11RoundTrip(qtX11Connection()->connection);
    test::OtherX11Client third;
    EXPECT_EQ(third.grab(code, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
}

TEST_F(X11HotkeyBackendTest, UnregisteringReleasesTheGrab)
{
    ASSERT_EQ(m_backend.registerHotkey(kK, kCommandShift, 4), 0);
    test::OtherX11Client other;
    const xcb_keycode_t code = other.keycode('k');
    EXPECT_EQ(other.grab(code, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), X11HotkeyBackend::kStatusBadAccess);

    m_backend.unregisterHotkey(4);
    m_backend.unregisterHotkey(4); // an unknown id is ignored
    test::x11RoundTrip(qtX11Connection()->connection);
    EXPECT_EQ(other.grab(code, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
    EXPECT_EQ(other.grab(code, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK), 0);
}

TEST_F(X11HotkeyBackendTest, HoldingTheKeyFiresOnce)
{
    ASSERT_EQ(m_backend.registerHotkey(kSpace, kCommandShift, 7), 0);
    ASSERT_EQ(m_backend.registerHotkey(kJ, kCommandShift, 99), 0);
    test::OtherX11Client probe;
    PressCounter counter(probe.keycode(' '));

    // Held until the server has repeated it a few times (after its repeat delay), then let go.
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+shift+space")});
    const bool repeated = test::runEventsUntil([&] { return counter.presses > 2; });
    xdotool({QStringLiteral("keyup"), QStringLiteral("space")});
    if (!repeated) {
        xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+shift")}); // no keys left held for the next test
    }
    ASSERT_TRUE(repeated) << "the X server did not auto-repeat the held key";
    drainWithSentinel();
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+shift")});
    EXPECT_EQ(m_fired.count(7), 1);

    // The next real press after the release fires again.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+space")});
    drainWithSentinel();
    EXPECT_EQ(m_fired.count(7), 2);
}

TEST_F(X11HotkeyBackendTest, UnmappableKeyCodeIsRefused)
{
    EXPECT_EQ(m_backend.registerHotkey(0xffff, kCommandShift, 1), X11HotkeyBackend::kStatusUnmappedKey);
}

TEST_F(X11HotkeyBackendTest, RegistryOverTheX11BackendRunsTheActionOncePerPress)
{
    m_backend.removeEventHandler(); // the registry installs its own handler
    QObject context;
    HotkeyRegistry registry(m_backend, &context);
    int presses = 0;
    int sentinel = 0;
    const auto id = registry.registerHotkey(kSpace, kCommandShift, HotkeyType::appLauncher(), [&] { ++presses; });
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(
        registry
            .registerHotkey(kJ, kCommandShift, HotkeyType::quickLink(QStringLiteral("sentinel")), [&] { ++sentinel; })
            .has_value());

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+space"), QStringLiteral("ctrl+shift+j")});
    ASSERT_TRUE(test::runEventsUntil([&] { return sentinel == 1; }));
    EXPECT_EQ(presses, 1);

    // A combination another client holds is refused by the desktop.
    test::OtherX11Client other;
    ASSERT_EQ(other.grab(other.keycode('k'), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
    const auto refused = registry.registerHotkey(kK, kCommandShift, HotkeyType::appLauncher(), [] {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), HotkeyRegistryError::refusedBySystem);
}
