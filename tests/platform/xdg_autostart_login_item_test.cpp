#include "platform/linux/xdg_autostart_login_item.h"
#include "support/event_loop.h"
#include "support/small_volume.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

using namespace mivolk;

namespace {

class XdgAutostartLoginItemTest : public test::TempHomeTest {
protected:
    QString folder() const { return m_home.configHome() + QStringLiteral("/autostart"); }
    QString entry() const { return folder() + QStringLiteral("/com.ostrane.mivolk.desktop"); }

    // Starts the entry as the desktop's session would (GIO parses its Exec line); the program notes its own path.
    static bool launchWithGio(const QString &path)
    {
        GDesktopAppInfo *info = g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData());
        if (info == nullptr) {
            return false;
        }
        const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, nullptr);
        g_object_unref(info);
        return launched;
    }
};

TEST_F(XdgAutostartLoginItemTest, TheStandardFolderFollowsXdgConfigHome)
{
    EXPECT_EQ(XdgAutostartLoginItem::standardAutostartFolder(), folder());
}

TEST_F(XdgAutostartLoginItemTest, SwitchingOnWritesAnEntryTheDesktopStartsAndOffRemovesIt)
{
    const QString program = m_home.path(QStringLiteral("opt/My \"Apps\" $HOME `x` \\ stuff/mivolk"));
    const QString started = m_home.path(QStringLiteral("started"));
    ASSERT_TRUE(test::writeFile(program, "#!/bin/sh\nprintf '%s' \"$0\" > '" + started.toUtf8() + "'\n"));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    XdgAutostartLoginItem item(folder(), program);
    EXPECT_FALSE(item.isEnabled());

    ASSERT_TRUE(item.setEnabled(true).has_value());
    EXPECT_TRUE(item.isEnabled());
    const QByteArray text = test::readFile(entry());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\nName=Mivolk\n")) << text.constData();
    if (const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        !validate.isEmpty()) {
        QProcess check;
        check.start(validate, {entry()});
        ASSERT_TRUE(check.waitForFinished());
        EXPECT_EQ(check.exitCode(), 0) << check.readAll().constData();
    }
    ASSERT_TRUE(launchWithGio(entry()));
    EXPECT_TRUE(test::runEventsUntil([&] { return test::readFile(started) == program.toUtf8(); }))
        << test::readFile(started).constData();
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";

    ASSERT_TRUE(item.setEnabled(false).has_value());
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_TRUE(item.setEnabled(false).has_value()); // nothing to remove is no failure
}

TEST_F(XdgAutostartLoginItemTest, AnEntryCountsAsOnOnlyWhileNothingSwitchesItOff)
{
    struct Case {
        const char *name;
        QByteArray contents;
        bool on;
    };
    const Case cases[] = {
        {"ours", "[Desktop Entry]\nType=Application\nName=Mivolk\nExec=\"/usr/bin/mivolk\"\n", true},
        {"hidden", "[Desktop Entry]\nType=Application\nExec=/usr/bin/mivolk\nHidden=true\n", false},
        {"disabled by GNOME", "[Desktop Entry]\nExec=/usr/bin/mivolk\nX-GNOME-Autostart-enabled=false\n", false},
        {"Hidden in another group only", "[Desktop Entry]\nExec=/usr/bin/mivolk\n[Desktop Action x]\nHidden=true\n",
         true},
        {"no Exec", "[Desktop Entry]\nType=Application\nName=Mivolk\n", false},
        {"not a desktop entry", "Exec=/usr/bin/mivolk\n", false},
    };
    XdgAutostartLoginItem item(folder(), QStringLiteral("/usr/bin/mivolk"));
    for (const Case &c : cases) {
        ASSERT_TRUE(test::writeFile(entry(), c.contents));
        EXPECT_EQ(item.isEnabled(), c.on) << c.name;
    }
    // Switching on replaces an entry that was switched off.
    ASSERT_TRUE(item.setEnabled(true).has_value());
    EXPECT_TRUE(item.isEnabled());
}

TEST_F(XdgAutostartLoginItemTest, AFailedChangeSaysWhy)
{
    // The autostart folder's place is taken by a file: nothing can be written under it.
    ASSERT_TRUE(test::writeFile(folder(), "not a folder"));
    XdgAutostartLoginItem item(folder(), QStringLiteral("/usr/bin/mivolk"));
    const auto on = item.setEnabled(true);
    ASSERT_FALSE(on.has_value());
    EXPECT_EQ(on.error(), QStringLiteral("Could not create the folder ") + folder());
    EXPECT_FALSE(item.isEnabled());

    // A program path that an Exec line cannot hold is refused, not written half-way.
    XdgAutostartLoginItem relative(m_home.path(QStringLiteral("other")), QStringLiteral("mivolk\nHidden=true"));
    EXPECT_FALSE(relative.setEnabled(true).has_value());
    EXPECT_FALSE(XdgAutostartLoginItem::entryContents(QStringLiteral("/usr/bin/mi\nvolk")).has_value());
    EXPECT_FALSE(XdgAutostartLoginItem::entryContents(QStringLiteral("bin/mivolk")).has_value());
    // A "%" in the path is doubled, so that it never reads as a field code.
    EXPECT_TRUE(XdgAutostartLoginItem::entryContents(QStringLiteral("/opt/100%/mivolk"))
                    ->contains("\nExec=\"/opt/100%%/mivolk\"\n"));
}

// A disk with room for the start of the entry but not all of it: the failure is told in the system's words, and no
// entry is left to switch the start on.
TEST_F(XdgAutostartLoginItemTest, AnEntryTheDiskRunsOutOnPartWaySaysSo)
{
    test::SmallVolume volume(m_home.path(QStringLiteral("vol")), "size=4k");
    if (!volume.isMounted()) {
        GTEST_SKIP() << "mounting a volume is not permitted here";
    }
    // A program path long enough that its entry needs more than the volume's one page.
    const QString program = QStringLiteral("/opt/") + QString(6000, QLatin1Char('m')) + QStringLiteral("/mivolk");
    XdgAutostartLoginItem item(volume.path(QStringLiteral("autostart")), program);
    const auto on = item.setEnabled(true);
    ASSERT_FALSE(on.has_value());
    EXPECT_EQ(on.error(),
              QStringLiteral("Could not write ") + item.entryPath() + QStringLiteral(": No space left on device"));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(
        QDir(volume.path(QStringLiteral("autostart"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

} // namespace
