/*
 * Runs a quick link's hotkey end to end on a live X display: a link whose combination is saved in
 * the settings is registered by the manager over the X11 backend, a real key press is sent through
 * xdotool, and the link's folder must reach the recording opener. The settings are saved before
 * the manager is made, so it finds the link there.
 */
#include "config/settings_manager.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_hotkey_backend.h"
#include "platform/memory_secret_store.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "support/recording_url_opener.h"
#include "support/temp_home.h"
#include "support/x11_clients.h"
#include "system/quick_link_hotkey_manager.h"

#include <QtCore/QDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

using namespace mivolk;

TEST(QuickLinkHotkeyX11, AHotkeyPressedThroughXTestOpensTheLinksFolder)
{
    if (!qtX11Connection()) {
        GTEST_SKIP() << x11UnavailableReason().toStdString();
    }
    test::TempHome home;
    // The link stores its path as "~/Project Notes", so the expected URL holds only if "~"
    // resolves to this temporary home.
    const QString folder = home.path(QStringLiteral("Project Notes"));
    ASSERT_TRUE(QDir().mkpath(folder));

    MemorySecretStore secrets;
    test::ManualScheduler clock;
    SettingsManager settings({home.configHome() + QStringLiteral("/Mivolk/"), {}}, secrets, clock);
    MivolkSettings record = settings.settings();
    // Ctrl+Alt+B: Command (Ctrl here) and Option (Alt).
    record.quickLinks = {{QStringLiteral("notes"),
                          QStringLiteral("Notes"),
                          QStringLiteral("~/Project Notes"),
                          std::nullopt,
                          {},
                          QStringLiteral("Ctrl+Alt+B"),
                          11,
                          0x100 | 0x800,
                          false}};
    settings.setSettings(record);

    X11HotkeyBackend backend;
    QObject mainThread;
    HotkeyRegistry registry(backend, &mainThread);
    test::RecordingUrlOpener opener;
    QuickLinkHotkeyManager manager(registry, settings, opener);
    ASSERT_TRUE(manager.hotkeyId(QStringLiteral("notes")));

    test::runXdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+b")});
    // The key event arrives through the event loop, which must keep turning until the opener
    // records a URL.
    ASSERT_TRUE(test::runEventsUntil([&] { return !opener.opened.isEmpty(); }, 10000));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
}
