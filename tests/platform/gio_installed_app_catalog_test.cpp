#include "platform/linux/gio_installed_app_catalog.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_running_app_monitor.h"
#include "support/event_loop.h"
#include "support/temp_home.h"
#include "support/x11_clients.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QIcon>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <optional>

using namespace mivolk;

namespace {

// A temp home whose XDG_DATA_DIRS is a folder of its own, put back afterwards.
class GioCatalogTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        m_savedDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", (m_home.path("system")).toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_DIRS", m_savedDataDirs); }

    QString userApps() const { return m_home.dataHome() + QStringLiteral("/applications/"); }
    QString systemApps() const { return m_home.path("system/applications/"); }

    static QByteArray entry(const QByteArray &name, const QByteArray &extra = {})
    {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\n" + extra;
    }

    std::optional<DesktopEntry> find(const QList<DesktopEntry> &entries, const QString &id) const
    {
        for (const DesktopEntry &e : entries) {
            if (e.id == id) {
                return e;
            }
        }
        return std::nullopt;
    }

    GioInstalledAppCatalog m_catalog;
    QByteArray m_savedDataDirs;
};

} // namespace

TEST_F(GioCatalogTest, ListsTheEntriesOfTheXdgFoldersWithTheirFields)
{
    ASSERT_TRUE(test::writeFile(
        userApps() + "org.example.Editor.desktop",
        entry("Editor", "GenericName=Text Editor\nComment=Edit text\nKeywords=notes;txt;\n"
                        "Categories=Development;Utility;\nStartupWMClass=EditorWin\nIcon=accessories-text-editor\n"
                        "Exec=/bin/true %F\n")));
    ASSERT_TRUE(test::writeFile(systemApps() + "kde/viewer.desktop", entry("Viewer")));
    // The user's entry masks the system one of the same id, hidden or not.
    ASSERT_TRUE(test::writeFile(systemApps() + "shadowed.desktop", entry("System copy")));
    ASSERT_TRUE(test::writeFile(userApps() + "shadowed.desktop", entry("User copy")));
    ASSERT_TRUE(test::writeFile(systemApps() + "removed.desktop", entry("Removed")));
    ASSERT_TRUE(test::writeFile(userApps() + "removed.desktop", entry("Removed", "Hidden=true\n")));
    ASSERT_TRUE(test::writeFile(systemApps() + "helper.desktop", entry("Helper", "NoDisplay=true\n")));
    ASSERT_TRUE(test::writeFile(systemApps() + "notes.txt", entry("Not a desktop file")));

    const QList<DesktopEntry> entries = m_catalog.listApplications();
    QStringList ids;
    for (const DesktopEntry &e : entries) {
        ids.append(e.id);
    }
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"kde-viewer.desktop", "org.example.Editor.desktop", "shadowed.desktop"}));

    const auto editor = find(entries, QStringLiteral("org.example.Editor.desktop"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->filePath, userApps() + "org.example.Editor.desktop");
    EXPECT_EQ(editor->name, QStringLiteral("Editor"));
    EXPECT_EQ(editor->genericName, QStringLiteral("Text Editor"));
    EXPECT_EQ(editor->comment, QStringLiteral("Edit text"));
    EXPECT_EQ(editor->keywords, (QStringList{"notes", "txt"}));
    EXPECT_EQ(editor->categories, (QStringList{"Development", "Utility"}));
    EXPECT_EQ(editor->startupWmClass, QStringLiteral("EditorWin"));
    EXPECT_EQ(editor->executable, QStringLiteral("/bin/true"));
    EXPECT_EQ(editor->iconName, QStringLiteral("accessories-text-editor"));
    EXPECT_EQ(editor->lastModified, QFileInfo(editor->filePath).lastModified());
    EXPECT_EQ(find(entries, QStringLiteral("shadowed.desktop"))->name, QStringLiteral("User copy"));

    EXPECT_EQ(m_catalog.applicationDirectories(),
              (QStringList{QDir::cleanPath(userApps()), QDir::cleanPath(systemApps())}));
}

TEST_F(GioCatalogTest, BadEntriesAreListedOrSkippedWithoutHarm)
{
    const QByteArray longName(5000, 'n');
    ASSERT_TRUE(test::writeFile(userApps() + "long.desktop", entry(longName)));
    ASSERT_TRUE(test::writeFile(userApps() + "broken-exec.desktop",
                                "[Desktop Entry]\nType=Application\nName=Broken\nExec=\"unterminated 'quote\n"));
    ASSERT_TRUE(test::writeFile(userApps() + "no-icon.desktop", entry("No Icon", "Icon=/nowhere/icon.png\n")));
    ASSERT_TRUE(test::writeFile(userApps() + "bad-utf8.desktop", entry("Bad \xff\xfe name")));
    ASSERT_TRUE(test::writeFile(userApps() + "garbage.desktop", QByteArray("\x00\x01 not a key file", 18)));
    ASSERT_TRUE(test::writeFile(userApps() + "empty.desktop", QByteArray()));
    ASSERT_TRUE(test::writeFile(userApps() + "tryexec.desktop", entry("Missing", "TryExec=/nowhere/program\n")));
    ASSERT_TRUE(test::writeFile(userApps() + "no-program.desktop",
                                "[Desktop Entry]\nType=Application\nName=Gone\nExec=/nowhere/program\n"));

    const QList<DesktopEntry> entries = m_catalog.listApplications();
    ASSERT_TRUE(find(entries, QStringLiteral("long.desktop")));
    EXPECT_EQ(find(entries, QStringLiteral("long.desktop"))->name.size(), 5000);
    EXPECT_TRUE(find(entries, QStringLiteral("no-icon.desktop")));
    EXPECT_FALSE(find(entries, QStringLiteral("garbage.desktop")));
    EXPECT_FALSE(find(entries, QStringLiteral("empty.desktop")));
    EXPECT_FALSE(find(entries, QStringLiteral("tryexec.desktop")));
    EXPECT_FALSE(find(entries, QStringLiteral("no-program.desktop"))); // GIO leaves out what cannot start
    for (const DesktopEntry &e : entries) {
        EXPECT_FALSE(e.name.contains(QChar::ReplacementCharacter) && e.id != QLatin1String("bad-utf8.desktop"));
    }

    // The generic icon stands in for one that does not exist.
    QtAppIconProvider icons;
    const QIcon icon = icons.icon(QStringLiteral("/nowhere/icon.png"), 24).value<QIcon>();
    EXPECT_FALSE(icon.pixmap(24).isNull());
    EXPECT_FALSE(icons.icon(QString(), 24).value<QIcon>().isNull());
}

TEST_F(GioCatalogTest, IconFilesAreLoadedAtTheAskedSize)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString path = m_home.path("icon.png");
    ASSERT_TRUE(image.save(path));
    QtAppIconProvider icons;
    const QIcon icon = icons.icon(path, 24).value<QIcon>();
    const QImage loaded = icon.pixmap(24).toImage();
    EXPECT_EQ(loaded.size(), QSize(24, 24));
    EXPECT_EQ(QColor(loaded.pixel(12, 12)), QColor(Qt::red));
}

TEST_F(GioCatalogTest, LaunchStartsTheEntryWithAStartupId)
{
    const QString script = m_home.path("launched.sh");
    const QString out = m_home.path("launched.txt");
    ASSERT_TRUE(test::writeFile(script, "#!/bin/sh\necho \"$DESKTOP_STARTUP_ID|$GIO_LAUNCHED_DESKTOP_FILE\" > \"" +
                                            out.toUtf8() + ".tmp\"\nmv \"" + out.toUtf8() + ".tmp\" \"" + out.toUtf8() +
                                            "\"\n"));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(test::writeFile(
        userApps() + "probe.desktop",
        "[Desktop Entry]\nType=Application\nName=Probe\nStartupNotify=true\nExec=" + script.toUtf8() + "\n"));
    const auto probe = find(m_catalog.listApplications(), QStringLiteral("probe.desktop"));
    ASSERT_TRUE(probe);
    ASSERT_TRUE(m_catalog.launch(*probe));
    ASSERT_TRUE(test::runEventsUntil([&] { return QFile::exists(out); }, 10000));
    const QString line = QString::fromUtf8(test::readFile(out)).trimmed();
    EXPECT_TRUE(line.startsWith(QStringLiteral("mivolk-%1-").arg(QCoreApplication::applicationPid())))
        << qPrintable(line);
    EXPECT_TRUE(line.endsWith(QLatin1Char('|') + probe->filePath)) << qPrintable(line);

    DesktopEntry missing = *probe;
    missing.filePath = m_home.path("gone.desktop");
    EXPECT_FALSE(m_catalog.launch(missing));
}

TEST(X11RunningAppMonitorTest, SeesWindowsComeAndGo)
{
    if (!qtX11Connection()) {
        GTEST_SKIP() << x11UnavailableReason().toStdString();
    }
    X11RunningAppMonitor monitor;
    int changes = 0;
    ASSERT_TRUE(monitor.start([&] { ++changes; }));
    const auto hasXterm = [&](qint64 pid) {
        const QList<RunningWindow> windows = monitor.runningWindows();
        return std::any_of(windows.cbegin(), windows.cend(), [&](const RunningWindow &w) {
            return w.processId == pid && w.className == QLatin1String("XTerm") &&
                   w.instanceName == QLatin1String("xterm");
        });
    };
    qint64 pid = 0;
    {
        test::XtermWindow xterm;
        ASSERT_NE(xterm.window(), 0u);
        pid = xterm.pid();
        ASSERT_TRUE(test::runEventsUntil([&] { return changes > 0 && hasXterm(pid); }));
        changes = 0;
    }
    ASSERT_TRUE(test::runEventsUntil([&] { return changes > 0 && !hasXterm(pid); }));
    monitor.stop();
}
