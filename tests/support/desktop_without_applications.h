#pragma once

#include "support/child_test.h"

#include <QtCore/QDir>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace mivolk::test {

// Runs one DISABLED_ test of this test program in a child process (runChildTest) on a desktop where no application
// opens anything: the system's application folders and default-application lists (XDG_DATA_DIRS, XDG_CONFIG_DIRS)
// are empty folders and BROWSER names nothing. GIO reads these folders once per process, hence the child.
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
    return runChildTest(testName, environment, timeoutMs);
}

} // namespace mivolk::test
