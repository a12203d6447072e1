// The application started with hostile things in place of its JSON files: it neither hangs nor replaces them, and a
// file it had to keep aside is named to the user in a warning toast.
#include "running_app.h"

#include "base/toast_manager.h"
#include "support/toast_recorder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace mivolk::test {
namespace {

class UnreadableFilesTest : public RunningAppTest {
protected:
    void SetUp() override
    {
        if (!onXServer()) {
            GTEST_SKIP() << kNeedsX;
        }
    }

    QStringList files() const
    {
        return {m_home.configHome() + QStringLiteral("/Mivolk/settings.json"),
                m_home.configHome() + QStringLiteral("/Mivolk/projects.json"),
                m_home.configHome() + QStringLiteral("/Pexil/providers.json")};
    }

    void start()
    {
        ServiceContainer::Options options;
        options.toastPresenter = &m_toasts;
        startApp(options);
    }

    ToastRecorder m_toasts;
};

// A socket bound at path, left there as a file system entry.
bool makeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::strncpy(address.sun_path, encoded.constData(), sizeof address.sun_path - 1);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return bound;
}

TEST_F(UnreadableFilesTest, PipesDevicesAndSocketsInPlaceOfTheFilesNeitherHangNorStopStartUp)
{
    struct Kind {
        const char *name;
        std::function<bool(const QString &)> make;
        std::function<bool(const QFileInfo &)> stillThere;
    };
    const Kind kinds[] = {
        {"a pipe without a writer", [](const QString &path) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; },
         [](const QFileInfo &info) { return info.exists() && !info.isFile() && !info.isSymLink(); }},
        {"a link to /dev/zero", [](const QString &path) { return QFile::link(QStringLiteral("/dev/zero"), path); },
         [](const QFileInfo &info) { return info.symLinkTarget() == QStringLiteral("/dev/zero"); }},
        {"a socket", makeSocket,
         [](const QFileInfo &info) { return info.exists() && !info.isFile() && !info.isSymLink(); }},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (const QString &file : files()) {
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile::remove(file);
            ASSERT_TRUE(kind.make(file)) << file.toStdString();
        }
        start();
        // A person sees the launcher within 2 s of pressing the key. On a loaded CI machine that is not a time to
        // assert: the launcher is waited for with the fixture's generous limit, so a hang (blocked in open(), or
        // reading /dev/zero without end) still fails here, by never returning or by the limit.
        EXPECT_TRUE(openLauncher());
        for (const QString &file : files()) {
            EXPECT_TRUE(kind.stillThere(QFileInfo(file))) << file.toStdString();
            const QStringList kept = QDir(QFileInfo(file).absolutePath()).entryList({QStringLiteral("*.corrupt-*")});
            EXPECT_TRUE(kept.isEmpty()) << kept.join(u' ').toStdString();
        }
        TearDown();
    }
}

TEST_F(UnreadableFilesTest, AFileKeptAsideIsNamedInOneWarningToast)
{
    const QString settings = files().at(0);
    ASSERT_TRUE(writeFile(settings, "{not json"));
    start();
    EXPECT_TRUE(openLauncher());
    QList<ToastContent> warnings;
    for (const ToastContent &toast : m_toasts.shown()) {
        if (toast.type == ToastType::warning) {
            warnings.append(toast);
        }
    }
    ASSERT_EQ(warnings.size(), 1);
    const QStringList kept =
        QDir(QFileInfo(settings).absolutePath()).entryList({QStringLiteral("settings.json.corrupt-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(warnings[0].message, QStringLiteral("settings.json could not be read and was kept as ") +
                                       QFileInfo(settings).absolutePath() + QLatin1Char('/') + kept[0] +
                                       QStringLiteral(". Mivolk goes on with the defaults."));
    EXPECT_EQ(readFile(QFileInfo(settings).absolutePath() + QLatin1Char('/') + kept[0]), QByteArray("{not json"));
}

} // namespace
} // namespace mivolk::test
