#pragma once

#include "base/app_logger.h"
#include "config/settings_manager.h"
#include "platform/memory_secret_store.h"
#include "support/manual_scheduler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtGui/QGuiApplication>

namespace mivolk::test {

// The built mivolk program, beside the test programs in the same build tree (tests/<folder>/ -> src/mivolk).
inline QString mivolkBinary()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../../src/mivolk");
}

// Why the real program cannot run in this test; nullptr when it can.
inline const char *mivolkCannotRun()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return "needs an X server: run under scripts/with-desktop.sh";
    }
    if (!QFileInfo::exists(mivolkBinary())) {
        return "the mivolk program is not built";
    }
    return nullptr;
}

// Writes the flag into the settings.json the application reads in this environment (the test's temp home).
inline void storeOnboardingCompleted(bool completed)
{
    MemorySecretStore secrets;
    ManualScheduler clock;
    SettingsManager settings(SettingsManager::Locations::standard(), secrets, clock);
    settings.updateOnboardingCompleted(completed);
}

// The environment with the application's detailed log (its debug and info lines) turned on.
inline QProcessEnvironment withDetailedLog(QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), AppLogger::detailedLogRule());
    return environment;
}

// The real application in its own process, with the test's environment (its temp home) and its detailed log, unless
// given another environment.
class MivolkProcess {
public:
    explicit MivolkProcess(
        const QProcessEnvironment &environment = withDetailedLog(QProcessEnvironment::systemEnvironment()))
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(mivolkBinary(), {});
        m_process.waitForStarted(5000);
    }
    ~MivolkProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    MivolkProcess(const MivolkProcess &) = delete;
    MivolkProcess &operator=(const MivolkProcess &) = delete;

    QProcess &process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }
    // Asks the program to quit as the desktop does at logout (SIGTERM). Through QProcess, which sends nothing once
    // the process has ended: its pid() is 0 then, and kill(0, SIGTERM) would end this test's whole process group.
    void terminate() { m_process.terminate(); }
    // Waits for the process to end; its exit code, or -1 when it did not end in time.
    int finish(int ms = 10000)
    {
        if (!m_process.waitForFinished(ms)) {
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }
    // Whether the process has logged the text so far.
    bool logged(const QString &text)
    {
        m_log += errors();
        return m_log.contains(text);
    }
    const QString &log()
    {
        m_log += errors();
        return m_log;
    }

private:
    QProcess m_process;
    QString m_log;
};

} // namespace mivolk::test
