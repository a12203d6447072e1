#include "config/settings_manager.h"
#include "platform/linux/desktop_url_opener.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_hotkey_backend.h"
#include "platform/memory_secret_store.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"
#include "support/x11_clients.h"
#include "system/quick_link_hotkey_manager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Puts a script named xdg-open first on PATH that appends each argument it gets, one per line, to a file. Each run
// writes aside and renames: a test that sees the file sees every argument of the run.
class RecordingXdgOpen {
public:
    explicit RecordingXdgOpen(const test::TempHome &home)
        : m_record(home.path(QStringLiteral("opened.txt"))), m_savedPath(qgetenv("PATH"))
    {
        const QString bin = home.path(QStringLiteral("bin"));
        const QString script = bin + QStringLiteral("/xdg-open");
        const QByteArray record = m_record.toUtf8();
        test::writeFile(script, "#!/bin/sh\n{ cat '" + record + "' 2>/dev/null; printf '%s\\n' \"$@\"; } > '" + record +
                                    ".part'\nmv '" + record + ".part' '" + record + "'\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.toUtf8() + ':' + m_savedPath);
    }
    ~RecordingXdgOpen() { qputenv("PATH", m_savedPath); }
    RecordingXdgOpen(const RecordingXdgOpen &) = delete;
    RecordingXdgOpen &operator=(const RecordingXdgOpen &) = delete;

    QStringList arguments() const
    {
        return QString::fromUtf8(test::readFile(m_record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString m_record;
    QByteArray m_savedPath;
};

} // namespace

TEST(DesktopUrlOpener, HandsTheAddressOverAsOneArgument)
{
    test::TempHome home;
    RecordingXdgOpen xdgOpen(home);
    DesktopUrlOpener opener;
    const QUrl folder = QUrl::fromLocalFile(home.path(QStringLiteral("My Notes; $(touch pwned)")));

    ASSERT_TRUE(opener.openUrl(folder));
    ASSERT_TRUE(test::runEventsUntil([&] { return !xdgOpen.arguments().isEmpty(); }, 10000));
    EXPECT_EQ(xdgOpen.arguments(), QStringList{QString::fromUtf8(folder.toEncoded())});
}

TEST(QuickLinkHotkeyX11, AHotkeyPressedThroughXTestOpensTheLinksFolder)
{
    if (!qtX11Connection()) {
        GTEST_SKIP() << x11UnavailableReason().toStdString();
    }
    test::TempHome home;
    RecordingXdgOpen xdgOpen(home);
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
    DesktopUrlOpener opener;
    QuickLinkHotkeyManager manager(registry, settings, opener);
    ASSERT_TRUE(manager.hotkeyId(QStringLiteral("notes")));

    test::runXdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+b")});
    ASSERT_TRUE(test::runEventsUntil([&] { return !xdgOpen.arguments().isEmpty(); }, 10000));
    EXPECT_EQ(xdgOpen.arguments(), QStringList{QString::fromUtf8(QUrl::fromLocalFile(folder).toEncoded())});
}
