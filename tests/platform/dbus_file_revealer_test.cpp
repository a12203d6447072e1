/*
 * Tests DBusFileRevealer twice. First against a fake file manager that this process registers on
 * the session bus. Then against a service name that nothing owns, where the revealer falls back to
 * the RecordingUrlOpener. Each test runs in the temporary home of TempHomeTest, with a settings
 * file whose name holds a space and a '#'.
 */
#include "platform/linux/dbus_file_revealer.h"
#include "platform/url_opener.h"
#include "support/event_loop.h"
#include "support/recording_url_opener.h"
#include "support/temp_home.h"

#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// A file manager on the session bus that only notes what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // shown collects the URIs of every call; startupId keeps only the last call's value.
    QStringList shown;
    QString startupId;

public Q_SLOTS:
    // Q_SCRIPTABLE, together with ExportScriptableSlots at registration, is what makes this slot
    // callable over the bus as the interface's ShowItems method.
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startup)
    {
        shown += uris;
        startupId = startup;
    }
};

class DBusFileRevealerTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        // The skip comes before the file is written, so a machine without a bus leaves nothing
        // behind.
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "needs a session bus: run under scripts/with-desktop.sh";
        }
        ASSERT_TRUE(test::writeFile(m_file, "{}"));
    }

    // The space and '#' in this name only survive as a URI when fully encoded, which the expected
    // value at the first test's check depends on.
    QString m_file = m_home.path(QStringLiteral("Documents/mivolk settings #1.json"));
    test::RecordingUrlOpener m_opener;
};

TEST_F(DBusFileRevealerTest, AFileIsShownSelectedByTheFileManager)
{
    // The process id in the name keeps test processes that run at the same time from claiming the
    // same bus name.
    const QString service =
        QStringLiteral("com.ostrane.mivolk.test.FileManager%1").arg(QCoreApplication::applicationPid());
    FakeFileManager manager;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(service));

    DBusFileRevealer revealer(m_opener, service);
    EXPECT_TRUE(revealer.revealInFileManager(m_file));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(m_file).toString(QUrl::FullyEncoded)});
    // The file manager answered, so the folder fallback must not have been used.
    EXPECT_TRUE(m_opener.opened.isEmpty());

    // Unregistering keeps a later test in this process from finding the fake on the bus.
    bus.unregisterService(service);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

TEST_F(DBusFileRevealerTest, FoldersOpenAndWithoutAFileManagerTheFilesFolderOpens)
{
    DBusFileRevealer revealer(m_opener, QStringLiteral("com.ostrane.mivolk.test.NoFileManager"));
    EXPECT_TRUE(revealer.revealInFileManager(m_home.path(QStringLiteral("Documents"))));
    EXPECT_TRUE(revealer.revealInFileManager(m_file));
    // A folder opens itself; a file with no file manager on the bus opens its parent, so both
    // calls give the same Documents URL.
    EXPECT_EQ(m_opener.opened, (QList<QUrl>{QUrl::fromLocalFile(m_home.path(QStringLiteral("Documents"))),
                                            QUrl::fromLocalFile(m_home.path(QStringLiteral("Documents")))}));
    // A path that does not exist answers false and opens nothing, so the count stays at 2.
    EXPECT_FALSE(revealer.revealInFileManager(m_home.path(QStringLiteral("gone.json"))));
    EXPECT_EQ(m_opener.opened.size(), 2);
}

} // namespace

#include "dbus_file_revealer_test.moc"
