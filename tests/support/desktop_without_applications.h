#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace mivolk::test {

// Runs one DISABLED_ test of this test program in a child process on a desktop where no application opens anything:
// the system's application folders and default-application lists (XDG_DATA_DIRS, XDG_CONFIG_DIRS) are empty folders
// and BROWSER names nothing; the child's home is its own throw-away one, as in every test program. GIO reads these
// folders once per process, hence the child. The name is "Suite.DISABLED_Case".
inline ::testing::AssertionResult runOnDesktopWithoutApplications(const QString &testName, int timeoutMs = 60000)
{
    QTemporaryDir system;
    const QString share = system.filePath(QStringLiteral("share"));
    const QString xdg = system.filePath(QStringLiteral("xdg"));
    if (!system.isValid() || !QDir().mkpath(share) || !QDir().mkpath(xdg)) {
        return ::testing::AssertionFailure() << "no temp folder for the empty desktop";
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), share);
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), xdg);
    environment.remove(QStringLiteral("BROWSER"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + testName, QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return ::testing::AssertionFailure() << "the child did not finish:\n" << child.readAll().constData();
    }
    const QByteArray output = child.readAll();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
        !output.contains("[  PASSED  ] 1 test")) {
        return ::testing::AssertionFailure() << output.constData();
    }
    return ::testing::AssertionSuccess();
}

} // namespace mivolk::test
