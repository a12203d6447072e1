/*
 * Saves a window hotkey and two quick links, one of which asks for the same combination, then
 * starts the shell and checks from its logs that the window key and the first quick link
 * registered while the clashing link failed. It then brings an xterm to the front, presses the
 * shared key through xdotool, and waits until the mover's frame for that window sits at the
 * visible area's corner and spans about half its width.
 */
#include "platform/linux/x11_connection.h"
#include "platform/window_mover.h"
#include "shell_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

class WindowHotkeysAtStartTest : public test::ShellTest {};

} // namespace

TEST_F(WindowHotkeysAtStartTest, SavedWindowAndQuickLinkKeysAreRegisteredAtStartAndMoveTheFrontWindow)
{
    // The settings are changed on a copy, handed back and saved before start(), so the
    // registration checked in the logs is the one done at start.
    MivolkSettings settings = m_container->settingsManager().settings();
    // Ctrl+Alt+H (Command and Option) for the left half (the window manager keeps Ctrl+Alt+arrows for itself); a quick
    // link on Ctrl+Alt+B; the second quick link asks for the window key's combination, which the window key holds since
    // it registers first.
    settings.windowHotkeys.insert(QStringLiteral("left-half"), {QStringLiteral("Ctrl+Alt+H"), 4, 0x900});
    settings.quickLinks = {
        {QStringLiteral("web"),
         QStringLiteral("Web"),
         QStringLiteral("https://example.invalid"),
         std::nullopt,
         {},
         QStringLiteral("Ctrl+Alt+B"),
         11,
         0x900,
         false},
        {QStringLiteral("clash"),
         QStringLiteral("Clash"),
         QStringLiteral("https://example.invalid"),
         std::nullopt,
         {},
         QStringLiteral("Ctrl+Alt+H"),
         123,
         0x900,
         false},
    };
    m_container->settingsManager().setSettings(settings);
    m_container->settingsManager().saveSettings();

    // Created before start(), so the startup registration messages are captured.
    test::LogCapture logs;
    start();
    EXPECT_TRUE(logs.contains(QStringLiteral("✅ Finished loading window management hotkeys. Total registered: 1")));
    EXPECT_TRUE(logs.contains(QStringLiteral("❌ Failed to register QuickLink hotkey for clash through registry")));
    EXPECT_TRUE(logs.contains(QStringLiteral("✅ Finished loading QuickLink hotkeys. Total registered: 1")));

    test::XtermWindow xterm;
    WindowMover &mover = m_container->windowMover();
    // The key is sent only once the window is managed and active, so the move lands on this xterm.
    ASSERT_TRUE(test::runEventsUntil([&] { return mover.isManagedWindow(xterm.window()); }));
    xterm.activate();
    ASSERT_TRUE(test::runEventsUntil([&] { return xterm.isActive(); }));

    const QRectF visible = *mover.visibleFrame();
    test::runXdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+h")});
    EXPECT_TRUE(test::runEventsUntil([&] {
        const auto frame = mover.windowFrame(xterm.window());
        // The width check leaves 20 units of slack: with a visible width of 1920 the frame must be
        // wider than 940.
        return frame && frame->x() == visible.x() && frame->y() == visible.y() &&
               frame->width() > visible.width() / 2 - 20;
    }));
    EXPECT_TRUE(logs.contains(QStringLiteral("Successfully applied window position: Left Half")));
}
