#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <gtest/gtest.h>

namespace mivolk::test {

// Runs one DISABLED_ test of this test program ("Suite.DISABLED_Case") in a child process with the environment, for
// what a process reads once (GIO's application folders, the session bus). The child's home is its own throw-away
// one, as in every test program. A child that does not finish in time is killed and the run fails.
inline ::testing::AssertionResult runChildTest(const QString &testName, const QProcessEnvironment &environment,
                                               int timeoutMs = 60000)
{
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
