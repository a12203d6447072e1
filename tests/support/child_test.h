#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <gtest/gtest.h>

namespace mivolk::test {

// How a child run of one test ended: whether it finished in time, its exit code and everything it printed.
struct ChildTestRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

// Runs one DISABLED_ test of this test program ("Suite.DISABLED_Case") in a child process with the environment, for
// what a process reads once (GIO's application folders, the session bus, the sanitizers' options). The child's home
// is its own throw-away one, as in every test program. A child that does not finish in time is killed.
inline ChildTestRun startChildTest(const QString &testName, const QProcessEnvironment &environment,
                                   int timeoutMs = 60000)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + testName, QStringLiteral("--gtest_also_run_disabled_tests")});
    ChildTestRun run;
    run.finished = child.waitForFinished(timeoutMs);
    if (!run.finished) {
        child.kill();
        child.waitForFinished();
    }
    run.output = child.readAll();
    if (run.finished && child.exitStatus() == QProcess::NormalExit) {
        run.exitCode = child.exitCode();
    }
    return run;
}

// The same, passing when the child's test passed.
inline ::testing::AssertionResult runChildTest(const QString &testName, const QProcessEnvironment &environment,
                                               int timeoutMs = 60000)
{
    const ChildTestRun run = startChildTest(testName, environment, timeoutMs);
    if (!run.finished) {
        return ::testing::AssertionFailure() << "the child did not finish:\n" << run.output.constData();
    }
    if (run.exitCode != 0 || !run.output.contains("[  PASSED  ] 1 test")) {
        return ::testing::AssertionFailure() << run.output.constData();
    }
    return ::testing::AssertionSuccess();
}

} // namespace mivolk::test
