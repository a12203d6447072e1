#include "platform/linux/dbus_file_revealer.h"
#include "platform/linux/desktop_url_opener.h"
#include "support/desktop_without_applications.h"
#include "support/event_loop.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// A program that writes the arguments it was started with, each in brackets, to a file (aside, then renamed, so that
// a test that sees the file sees the whole run).
class ArgumentRecorder {
public:
    ArgumentRecorder()
    {
        const QByteArray record = m_record.toUtf8();
        test::writeFile(m_program, "#!/bin/sh\nprintf '[%s]' \"$@\" > '" + record + ".part'\nmv '" + record +
                                       ".part' '" + record + "'\n");
        QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString program() const { return m_program; }
    // The arguments of the run that comes next (empty when none came), and makes room for another.
    QByteArray nextRun()
    {
        if (!test::runEventsUntil([&] { return QFile::exists(m_record); })) {
            return {};
        }
        const QByteArray arguments = test::readFile(m_record);
        QFile::remove(m_record);
        return arguments;
    }

private:
    QTemporaryDir m_dir;
    QString m_program = m_dir.filePath(QStringLiteral("record"));
    QString m_record = m_dir.filePath(QStringLiteral("arguments"));
};

// The desktop of the child process's test: a folder and a file in its home, and no file manager on the bus.
class EmptyDesktopCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qEnvironmentVariableIsSet("XDG_DATA_DIRS")) << "runs through runOnDesktopWithoutApplications";
        ASSERT_TRUE(test::writeFile(m_file, "{}"));
    }

    QString m_folder = QDir::homePath() + QStringLiteral("/My Notes; $(touch pwned)");
    QString m_file = m_folder + QStringLiteral("/settings.json");
    DesktopUrlOpener m_opener;
};

} // namespace

TEST_F(EmptyDesktopCase, DISABLED_NothingOpensAFolderAFileOrAWebAddress)
{
    EXPECT_FALSE(m_opener.openUrl(QUrl::fromLocalFile(m_folder)));
    EXPECT_FALSE(m_opener.openUrl(QUrl::fromLocalFile(m_file)));
    EXPECT_FALSE(m_opener.openUrl(QUrl(QStringLiteral("https://example.invalid/settings/tokens/new"))));
    EXPECT_FALSE(m_opener.openUrl(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/gone"))));
    EXPECT_FALSE(m_opener.openUrl(QUrl(QStringLiteral("-no-scheme"))));

    // Showing the file fails only when its folder cannot be opened either.
    if (QDBusConnection::sessionBus().isConnected()) {
        DBusFileRevealer revealer(m_opener, QStringLiteral("com.ostrane.mivolk.test.NoFileManager"));
        EXPECT_FALSE(revealer.revealInFileManager(m_file));
        EXPECT_FALSE(revealer.revealInFileManager(m_folder));
    }
}

TEST_F(EmptyDesktopCase, DISABLED_TheDefaultApplicationGetsTheAddressAsOneArgument)
{
    ArgumentRecorder files;
    ASSERT_TRUE(test::writeFile(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) +
                                    QStringLiteral("/org.example.Files.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Files\nExec=" + files.program().toUtf8() +
                                    " %u\nMimeType=inode/directory;x-scheme-handler/https;\n"));
    ASSERT_TRUE(test::writeFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                    QStringLiteral("/mimeapps.list"),
                                "[Default Applications]\ninode/directory=org.example.Files.desktop\n"
                                "x-scheme-handler/https=org.example.Files.desktop\n"));

    ASSERT_TRUE(m_opener.openUrl(QUrl::fromLocalFile(m_folder)));
    EXPECT_EQ(files.nextRun(), "[" + m_folder.toUtf8() + "]");
    const QUrl page(QStringLiteral("https://example.invalid/new?description=Mivolk%20App&x=$(id)"));
    ASSERT_TRUE(m_opener.openUrl(page));
    EXPECT_EQ(files.nextRun(), "[" + page.toEncoded() + "]");
    EXPECT_FALSE(QFile::exists(QDir::homePath() + QStringLiteral("/pwned")));
    // Nothing opens this file's type.
    EXPECT_FALSE(m_opener.openUrl(QUrl::fromLocalFile(m_file)));
}

TEST_F(EmptyDesktopCase, DISABLED_BrowsersNamedByTheEnvironmentOpenWebAddresses)
{
    ArgumentRecorder browser;
    const QUrl page(QStringLiteral("https://example.invalid/issues?q=a%20b"));
    // A program that is not installed is passed over; "%s" places the address.
    qputenv("BROWSER", "/nonexistent/browser:" + browser.program().toUtf8() + " --new-tab %s");
    ASSERT_TRUE(m_opener.openUrl(page));
    EXPECT_EQ(browser.nextRun(), "[--new-tab][" + page.toEncoded() + "]");

    qputenv("BROWSER", browser.program().toUtf8());
    ASSERT_TRUE(m_opener.openUrl(page));
    EXPECT_EQ(browser.nextRun(), "[" + page.toEncoded() + "]");
    // A browser is for web addresses: a folder still has nothing to open it.
    EXPECT_FALSE(m_opener.openUrl(QUrl::fromLocalFile(m_folder)));
    qunsetenv("BROWSER");
}

TEST(DesktopUrlOpener, SaysNothingOpenedWhereTheDesktopHasNoApplicationForTheAddress)
{
    EXPECT_TRUE(test::runOnDesktopWithoutApplications(
        QStringLiteral("EmptyDesktopCase.DISABLED_NothingOpensAFolderAFileOrAWebAddress")));
}

TEST(DesktopUrlOpener, HandsTheAddressToTheDesktopsDefaultApplicationAsOneArgument)
{
    EXPECT_TRUE(test::runOnDesktopWithoutApplications(
        QStringLiteral("EmptyDesktopCase.DISABLED_TheDefaultApplicationGetsTheAddressAsOneArgument")));
}

TEST(DesktopUrlOpener, HandsWebAddressesNoApplicationClaimsToTheBrowserVariable)
{
    EXPECT_TRUE(test::runOnDesktopWithoutApplications(
        QStringLiteral("EmptyDesktopCase.DISABLED_BrowsersNamedByTheEnvironmentOpenWebAddresses")));
}
