/*
 * Tests the catalog of installed applications read from XDG desktop entries, its icon provider,
 * launching an entry, and the X11 monitor of running windows. Each catalog test points
 * XDG_DATA_DIRS at a folder inside the temp home, so only the files a test writes are seen: user
 * entries go under dataHome()/applications and system ones under system/applications. The main
 * check compares listApplications with listedByGio, an independent reading through GIO's
 * GDesktopAppInfo. The two are compared through described, which prints one line per entry so that
 * a mismatch shows field by field. Other tests check that listing again rereads only changed
 * files, and that bad entries, missing icons and failed launches do no harm.
 */
#include "platform/linux/gio_installed_app_catalog.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_running_app_monitor.h"
#include "support/event_loop.h"
#include "support/temp_home.h"
#include "support/x11_clients.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtGui/QIcon>
#include <QtGui/QImage>

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using namespace mivolk;

namespace {

// A temp home whose XDG_DATA_DIRS is a folder of its own, put back afterwards.
class GioCatalogTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        // Saved first so that TearDown can restore it; only the files under the temp home's system
        // folder are then visible to the catalog and to GIO.
        m_savedDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", (m_home.path("system")).toUtf8());
    }
    // Restores the saved search path so that later tests in the same process see the value they
    // started with.
    void TearDown() override { qputenv("XDG_DATA_DIRS", m_savedDataDirs); }

    // The trailing slash lets callers append a file name directly; applicationDirectories is
    // compared with the cleanPath forms, which have no slash.
    QString userApps() const { return m_home.dataHome() + QStringLiteral("/applications/"); }
    QString systemApps() const { return m_home.path("system/applications/"); }

    // Builds the smallest entry GIO accepts: Exec names /bin/true, which exists, so the entry is
    // not refused for a missing program. The extra lines are appended after Exec.
    static QByteArray entry(const QByteArray &name, const QByteArray &extra = {})
    {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\n" + extra;
    }

    // Linear search that returns a copy of the first entry with that id, or nullopt when no entry
    // matches.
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
    // The kde subfolder becomes part of the id, with a dash, so this file is listed as
    // kde-viewer.desktop.
    ASSERT_TRUE(test::writeFile(systemApps() + "kde/viewer.desktop", entry("Viewer")));
    // The user's entry masks the system one of the same id, hidden or not.
    ASSERT_TRUE(test::writeFile(systemApps() + "shadowed.desktop", entry("System copy")));
    ASSERT_TRUE(test::writeFile(userApps() + "shadowed.desktop", entry("User copy")));
    // The user's Hidden copy below masks this system one, so neither of the two appears in the
    // listing.
    ASSERT_TRUE(test::writeFile(systemApps() + "removed.desktop", entry("Removed")));
    ASSERT_TRUE(test::writeFile(userApps() + "removed.desktop", entry("Removed", "Hidden=true\n")));
    // NoDisplay entries are left out of the listing.
    ASSERT_TRUE(test::writeFile(systemApps() + "helper.desktop", entry("Helper", "NoDisplay=true\n")));
    // Only the .desktop suffix counts, so this file is ignored even though its contents are a
    // valid entry.
    ASSERT_TRUE(test::writeFile(systemApps() + "notes.txt", entry("Not a desktop file")));

    const QList<DesktopEntry> entries = m_catalog.listApplications();
    QStringList ids;
    for (const DesktopEntry &e : entries) {
        ids.append(e.id);
    }
    // Sorted because this test checks which ids are listed, not the order they come in.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"kde-viewer.desktop", "org.example.Editor.desktop", "shadowed.desktop"}));

    const auto editor = find(entries, QStringLiteral("org.example.Editor.desktop"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->filePath, userApps() + "org.example.Editor.desktop");
    EXPECT_EQ(editor->name, QStringLiteral("Editor"));
    EXPECT_EQ(editor->genericName, QStringLiteral("Text Editor"));
    EXPECT_EQ(editor->comment, QStringLiteral("Edit text"));
    // The trailing ';' in Keywords yields no empty third item.
    EXPECT_EQ(editor->keywords, (QStringList{"notes", "txt"}));
    EXPECT_EQ(editor->categories, (QStringList{"Development", "Utility"}));
    EXPECT_EQ(editor->startupWmClass, QStringLiteral("EditorWin"));
    // Only the program is kept: the %F field code from the repeated Exec line does not appear.
    EXPECT_EQ(editor->executable, QStringLiteral("/bin/true"));
    EXPECT_EQ(editor->iconName, QStringLiteral("accessories-text-editor"));
    EXPECT_EQ(editor->lastModified, QFileInfo(editor->filePath).lastModified());
    EXPECT_EQ(find(entries, QStringLiteral("shadowed.desktop"))->name, QStringLiteral("User copy"));

    // The user folder comes before the XDG_DATA_DIRS folders; that order decides which copy of an
    // id masks the other.
    EXPECT_EQ(m_catalog.applicationDirectories(),
              (QStringList{QDir::cleanPath(userApps()), QDir::cleanPath(systemApps())}));
}

namespace {

// The listing as GIO's own application loader gives it, file by file through a Qt directory walk: what the catalog
// must answer, however it reads the files.
QList<DesktopEntry> listedByGio(const QStringList &directories)
{
    QList<DesktopEntry> entries;
    // An id counts as seen as soon as its first file is reached, even when that file fails to load
    // or is hidden. So a refused user entry still masks a system entry with the same id.
    QSet<QString> seen;
    for (const QString &dir : directories) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        QStringList paths;
        while (it.hasNext()) {
            paths.append(it.next());
        }
        // Paths are sorted within each folder so the reference order is fixed; the catalog's
        // listing must come in this same order, because described compares the two line by line.
        paths.sort();
        for (const QString &path : paths) {
            const QString id = GioInstalledAppCatalog::desktopFileId(dir, path);
            if (seen.contains(id)) {
                continue;
            }
            seen.insert(id);
            GKeyFile *keyFile = g_key_file_new();
            const bool loaded =
                g_key_file_load_from_file(keyFile, QFile::encodeName(path).constData(), G_KEY_FILE_NONE, nullptr);
            // GIO returns null for an entry it refuses, such as one whose program cannot be found;
            // that entry is skipped but stays in seen.
            GDesktopAppInfo *info = loaded ? g_desktop_app_info_new_from_keyfile(keyFile) : nullptr;
            // The key file is released as soon as the app info has been built from it.
            g_key_file_unref(keyFile);
            if (info == nullptr) {
                continue;
            }
            // Hidden and NoDisplay entries are read but not listed; their ids still mask entries
            // in later folders.
            if (!g_desktop_app_info_get_is_hidden(info) && !g_desktop_app_info_get_nodisplay(info)) {
                GAppInfo *app = G_APP_INFO(info);
                const auto text = [](const char *value) { return value ? QString::fromUtf8(value) : QString(); };
                DesktopEntry entry;
                entry.id = id;
                entry.filePath = path;
                entry.name = text(g_app_info_get_name(app));
                entry.genericName = text(g_desktop_app_info_get_generic_name(info));
                entry.comment = text(g_app_info_get_description(app));
                // The keywords are a null-terminated array, and the pointer itself can be null
                // when there are none.
                for (const char *const *k = g_desktop_app_info_get_keywords(info); k && *k; ++k) {
                    entry.keywords.append(QString::fromUtf8(*k));
                }
                // SkipEmptyParts drops empty fields, so "Categories=;A;;B" becomes {A, B}.
                entry.categories =
                    text(g_desktop_app_info_get_categories(info)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
                entry.startupWmClass = text(g_desktop_app_info_get_startup_wm_class(info));
                entry.executable = text(g_app_info_get_executable(app));
                // Icon is read as a raw string and trimmed, so " spaced icon " becomes "spaced
                // icon". The returned copy is freed with g_free.
                gchar *icon = g_desktop_app_info_get_string(info, "Icon");
                entry.iconName = text(icon).trimmed();
                g_free(icon);
                entry.lastModified = QFileInfo(path).lastModified();
                entries.append(entry);
            }
            // Released for every entry that loaded, whether it was listed or not.
            g_object_unref(info);
        }
    }
    return entries;
}

// One line per entry with every field, so that a difference reads at a glance.
std::vector<std::string> described(const QList<DesktopEntry> &entries)
{
    // Fields are joined with " / " and lists with '|'. The time is written with milliseconds, so
    // two listings that differ only below a second still compare unequal.
    std::vector<std::string> lines;
    for (const DesktopEntry &e : entries) {
        lines.push_back(QStringList{e.id, e.filePath, e.name, e.genericName, e.comment, e.keywords.join(u'|'),
                                    e.categories.join(u'|'), e.startupWmClass, e.executable, e.iconName,
                                    e.lastModified.toString(Qt::ISODateWithMs), e.modificationError}
                            .join(QStringLiteral(" / "))
                            .toStdString());
    }
    return lines;
}

} // namespace

// The catalog reads the files itself; every listing equals GIO's own reading of the same folders, over entries of
// every shape: localised texts, missing and empty keys, TryExec and Exec programs present or not, lines that do not
// parse, other types and groups, hidden ones, masking, subfolders, links, hidden files and suffixes in capitals.
TEST_F(GioCatalogTest, ListsWhatGiosOwnLoaderLists)
{
    const QByteArray head = "[Desktop Entry]\nType=Application\n";
    // Each file exercises one shape of entry; the ones under systemApps share ids with user
    // entries to check masking, including an id masked by a user entry that GIO refuses.
    const QList<std::pair<QString, QByteArray>> files = {
        {userApps() + "plain.desktop", head + "Name=Plain\nExec=true\n"},
        {userApps() + "localised.desktop",
         head + "Name=Local\nName[de]=Lokal\nComment=C\nComment[fr]=Cf\nGenericName[de]=G\nKeywords=a;b\\;c;\n"
                "Keywords[de]=x;\nExec=sh -c 'echo hi'\nIcon= spaced icon \n"},
        {userApps() + "unnamed.desktop", head + "Exec=/bin/true\n"},
        {userApps() + "no-exec.desktop", head + "Name=No exec\n"},
        {userApps() + "empty-exec.desktop", head + "Name=Empty\nExec=\nTryExec=\n"},
        {userApps() + "quoted.desktop", head + "Name=Quoted\nExec=\"/bin/true\" --flag %U\n"},
        {userApps() + "spaces.desktop", head + "Name=Spaces\nExec=   /bin/true   a\n"},
        {userApps() + "env.desktop", head + "Name=Env\nExec=env A=1 true\nStartupWMClass=EnvWin\n"},
        {userApps() + "broken.desktop", head + "Name=Broken\nExec=\"unterminated\n"},
        {userApps() + "missing.desktop", head + "Name=Missing\nExec=no-such-program-here\n"},
        {userApps() + "tryexec-ok.desktop", head + "Name=TryOk\nTryExec=sh\nExec=true\n"},
        {userApps() + "tryexec-gone.desktop", head + "Name=TryGone\nTryExec=/nowhere/x\nExec=true\n"},
        {userApps() + "link-type.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=http://x\n"},
        {userApps() + "no-type.desktop", "[Desktop Entry]\nName=No type\nExec=true\n"},
        {userApps() + "other-group.desktop", "[Other]\nA=b\n[Desktop Entry]\nType=Application\nName=O\n"},
        {userApps() + "hidden.desktop", head + "Name=Hidden\nHidden=true\nExec=true\n"},
        {userApps() + "nodisplay.desktop", head + "Name=NoDisplay\nNoDisplay=true\nExec=true\n"},
        {userApps() + "bad-bool.desktop", head + "Name=BadBool\nNoDisplay=yes\nExec=true\n"},
        {userApps() + "categories.desktop", head + "Name=Cats\nCategories=;A;;B\nExec=true\n"},
        {userApps() + "UPPER.DESKTOP", head + "Name=Upper\nExec=true\n"},
        {userApps() + ".dotted.desktop", head + "Name=Dotted\nExec=true\n"},
        {userApps() + ".hidden-dir/inner.desktop", head + "Name=Inner\nExec=true\n"},
        {userApps() + "sub/deeper/nested.desktop", head + "Name=Nested\nExec=true\n"},
        {userApps() + "garbage.desktop", QByteArray("\x00\x01 not a key file", 18)},
        {userApps() + "empty.desktop", QByteArray()},
        {systemApps() + "plain.desktop", head + "Name=System plain\nExec=true\n"},
        {systemApps() + "hidden.desktop", head + "Name=System hidden\nExec=true\n"},
        {systemApps() + "sub-nested.desktop", head + "Name=Same id as sub/nested\nExec=true\n"},
        {systemApps() + "system-only.desktop", head + "Name=System only\nExec=true\n"},
        {systemApps() + "missing.desktop", head + "Name=Masked by a refused one\nExec=true\n"},
    };
    for (const auto &[path, contents] : files) {
        ASSERT_TRUE(test::writeFile(path, contents)) << qPrintable(path);
    }
    // A link to a file gets its own id, linked.desktop, and must be listed just as GIO lists it.
    ASSERT_TRUE(QFile::link(userApps() + "plain.desktop", userApps() + "linked.desktop"));
    // A link to a folder: the walk follows it, so nested.desktop is reached a second time under a
    // linked-dir prefix.
    ASSERT_TRUE(QFile::link(userApps() + "sub", userApps() + "linked-dir"));
    // A link that points nowhere; the catalog must treat it exactly as the GIO walk does.
    ASSERT_TRUE(QFile::link(userApps() + "nowhere.desktop", userApps() + "dangling.desktop"));

    const QList<DesktopEntry> expected = listedByGio(m_catalog.applicationDirectories());
    // At least 15 reference entries guard against a pass where both listings are empty or nearly
    // so.
    ASSERT_GE(expected.size(), 15);
    EXPECT_EQ(described(m_catalog.listApplications()), described(expected));
    // The second listing comes from what the first one kept, and it is compared whole with
    // operator==.
    EXPECT_EQ(m_catalog.listApplications(), expected); // and again, from what the first listing kept

    for (const char *language : {"de", "fr"}) {
        const QByteArray saved = qgetenv("LANGUAGE");
        // LANGUAGE decides which localised Name, Comment and Keywords GIO picks, for example
        // Name[de]=Lokal under "de".
        qputenv("LANGUAGE", language);
        // The file is written again with the same bytes before a fresh catalog reads it under the
        // new language.
        ASSERT_TRUE(
            test::writeFile(userApps() + "localised.desktop", test::readFile(userApps() + "localised.desktop")));
        GioInstalledAppCatalog fresh;
        EXPECT_EQ(described(fresh.listApplications()), described(listedByGio(fresh.applicationDirectories())))
            << language;
        qputenv("LANGUAGE", saved);
    }
}

// A listing after a change reads only what changed: an edited entry is read again (even one whose size and
// modification time were put back), an untouched one is not, a removed one goes and a new one comes.
TEST_F(GioCatalogTest, ListingAgainReadsOnlyTheChangedFiles)
{
    for (const char *name : {"a", "b", "c", "d"}) {
        ASSERT_TRUE(test::writeFile(userApps() + name + ".desktop", entry(name)));
    }
    const auto names = [](const QList<DesktopEntry> &entries) {
        QStringList result;
        for (const DesktopEntry &e : entries) {
            result.append(e.name);
        }
        return result;
    };
    // The first listing reads all four files.
    ASSERT_EQ(names(m_catalog.listApplications()), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(m_catalog.filesReadByLastListing(), 4);

    // Nothing changed, so this listing reads no file.
    EXPECT_EQ(names(m_catalog.listApplications()), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(m_catalog.filesReadByLastListing(), 0);

    // A new name of a different length changes the file's size.
    ASSERT_TRUE(test::writeFile(userApps() + "a.desktop", entry("a changed")));
    // Same size, same modification time, new text: only its change time tells.
    struct stat before {};
    // The times taken here are put back below, after the rewrite.
    ASSERT_EQ(::stat(QFile::encodeName(userApps() + "b.desktop").constData(), &before), 0);
    // "B" is as long as "b", so the size stays the same; restoring the access and modification
    // times below leaves only the change time, which utimensat cannot set.
    ASSERT_TRUE(test::writeFile(userApps() + "b.desktop", entry("B")));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(userApps() + "b.desktop").constData(), times, 0), 0);
    ASSERT_TRUE(QFile::remove(userApps() + "c.desktop"));
    ASSERT_TRUE(test::writeFile(userApps() + "e.desktop", entry("e")));
    EXPECT_EQ(names(m_catalog.listApplications()), (QStringList{"a changed", "B", "d", "e"}));
    // Three reads: the edited a and b and the new e. Removing c needs no read.
    EXPECT_EQ(m_catalog.filesReadByLastListing(), 3);

    // A file that comes back after it went is read anew.
    ASSERT_TRUE(test::writeFile(userApps() + "c.desktop", entry("c again")));
    EXPECT_EQ(names(m_catalog.listApplications()), (QStringList{"a changed", "B", "c again", "d", "e"}));
    // Only the returned c is read.
    EXPECT_EQ(m_catalog.filesReadByLastListing(), 1);

    // An untouched entry whose program (Exec or TryExec) was uninstalled goes, as GIO would refuse it now.
    const QString tool = m_home.path("bin/my-tool");
    ASSERT_TRUE(test::writeFile(tool, "#!/bin/sh\n"));
    // Made executable so that GIO accepts both entries while the tool exists.
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(test::writeFile(userApps() + "f.desktop",
                                "[Desktop Entry]\nType=Application\nName=f\nExec=" + tool.toUtf8() + "\n"));
    ASSERT_TRUE(test::writeFile(userApps() + "g.desktop", entry("g", "TryExec=" + tool.toUtf8() + "\n")));
    EXPECT_EQ(names(m_catalog.listApplications()), (QStringList{"a changed", "B", "c again", "d", "e", "f", "g"}));
    ASSERT_TRUE(QFile::remove(tool));
    // f and g disappear although their files are untouched. So each listing must check the
    // programs again, not only reread changed files.
    EXPECT_EQ(names(m_catalog.listApplications()), (QStringList{"a changed", "B", "c again", "d", "e"}));
    EXPECT_EQ(described(m_catalog.listApplications()), described(listedByGio(m_catalog.applicationDirectories())));
}

TEST_F(GioCatalogTest, BadEntriesAreListedOrSkippedWithoutHarm)
{
    // A 5000-character name must come through whole.
    const QByteArray longName(5000, 'n');
    ASSERT_TRUE(test::writeFile(userApps() + "long.desktop", entry(longName)));
    ASSERT_TRUE(test::writeFile(userApps() + "broken-exec.desktop",
                                "[Desktop Entry]\nType=Application\nName=Broken\nExec=\"unterminated 'quote\n"));
    ASSERT_TRUE(test::writeFile(userApps() + "no-icon.desktop", entry("No Icon", "Icon=/nowhere/icon.png\n")));
    ASSERT_TRUE(test::writeFile(userApps() + "bad-utf8.desktop", entry("Bad \xff\xfe name")));
    // The size is given explicitly because the literal begins with a NUL byte.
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
    // Invalid UTF-8 may show up as replacement characters only in the entry that holds it.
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
    // A 64×64 red image is asked for at 24, so the provider must scale it: the pixmap is 24×24 and
    // its centre stays red.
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
    // The script writes to a .tmp file and then renames it, so the wait below never reads a
    // half-written line.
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
    // Events are run until the script's output file appears, with 10000 as the limit.
    ASSERT_TRUE(test::runEventsUntil([&] { return QFile::exists(out); }, 10000));
    const QString line = QString::fromUtf8(test::readFile(out)).trimmed();
    // The startup id begins with "mivolk-" and this process's pid, then a dash.
    EXPECT_TRUE(line.startsWith(QStringLiteral("mivolk-%1-").arg(QCoreApplication::applicationPid())))
        << qPrintable(line);
    // GIO_LAUNCHED_DESKTOP_FILE must name the entry's own file.
    EXPECT_TRUE(line.endsWith(QLatin1Char('|') + probe->filePath)) << qPrintable(line);

    // A copy pointing at a file that does not exist must make launch report failure.
    DesktopEntry missing = *probe;
    missing.filePath = m_home.path("gone.desktop");
    EXPECT_FALSE(m_catalog.launch(missing));
}

TEST(X11RunningAppMonitorTest, SeesWindowsComeAndGo)
{
    // Without an X connection the test is skipped, with the reason reported.
    if (!qtX11Connection()) {
        GTEST_SKIP() << x11UnavailableReason().toStdString();
    }
    X11RunningAppMonitor monitor;
    int changes = 0;
    // The callback only counts changes; the window list itself is read through runningWindows.
    ASSERT_TRUE(monitor.start([&] { ++changes; }));
    // A window matches by process id and by the XTerm class and xterm instance names.
    const auto hasXterm = [&](qint64 pid) {
        const QList<RunningWindow> windows = monitor.runningWindows();
        return std::any_of(windows.cbegin(), windows.cend(), [&](const RunningWindow &w) {
            return w.processId == pid && w.className == QLatin1String("XTerm") &&
                   w.instanceName == QLatin1String("xterm");
        });
    };
    qint64 pid = 0;
    {
        // The xterm lives only inside this scope; leaving the scope closes its window.
        test::XtermWindow xterm;
        ASSERT_NE(xterm.window(), 0u);
        pid = xterm.pid();
        ASSERT_TRUE(test::runEventsUntil([&] { return changes > 0 && hasXterm(pid); }));
        // Reset so that the wait below counts only the changes after the window closes.
        changes = 0;
    }
    ASSERT_TRUE(test::runEventsUntil([&] { return changes > 0 && !hasXterm(pid); }));
    monitor.stop();
}
