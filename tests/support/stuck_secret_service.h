#pragma once

#include "support/temp_home.h"

#include <QtCore/QByteArray>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <csignal>
#include <unistd.h>

namespace mivolk::test {

// A private session bus on which the Secret Service can be started but never answers, as a stuck keyring: its
// service file starts a program that never takes the name, so the bus holds every call for the service until its own
// start time-out (25 s). The bus and what it started run in a process group of their own, ended with the bus.
class StuckSecretServiceBus {
public:
    StuckSecretServiceBus()
    {
        const QString service = m_dir.filePath(QStringLiteral("never-answers"));
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        const QString busConfig = QString::fromUtf8(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <servicedir>%1/services</servicedir>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        if (!m_dir.isValid() ||
            !writeFile(service, "#!/bin/sh\necho $$ >> '" + startMark().toUtf8() + "'\nexec sleep 3600\n") ||
            !QFile::setPermissions(service, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
            !writeFile(m_dir.filePath(QStringLiteral("services/org.freedesktop.secrets.service")),
                       "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=" + service.toUtf8() + "\n") ||
            !writeFile(config, busConfig.arg(m_dir.path()).toUtf8())) {
            return;
        }
        m_daemon.setChildProcessModifier([] { ::setsid(); });
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        const QDeadlineTimer deadline(10000);
        if (!m_daemon.waitForStarted(10000)) {
            return;
        }
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(int(deadline.remainingTime()))) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~StuckSecretServiceBus()
    {
        if (const qint64 group = m_daemon.processId(); group > 0) {
            ::kill(pid_t(-group), SIGKILL);
        }
        m_daemon.waitForFinished(5000);
    }
    StuckSecretServiceBus(const StuckSecretServiceBus &) = delete;
    StuckSecretServiceBus &operator=(const StuckSecretServiceBus &) = delete;

    // The bus's address; empty when it did not start (the daemon's own words are in why()).
    const QString &address() const { return m_address; }
    QString why() { return QString::fromLocal8Bit(m_daemon.readAllStandardError()); }

    // Whether the bus has started the service program: a call for the service waits on it.
    bool serviceStarted() const { return QFileInfo(startMark()).size() > 0; }

    // The environment of a process on this bus. It names the start mark for a child test (startedMarkHere()).
    QProcessEnvironment environment(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) const
    {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        environment.insert(QString::fromLatin1(kStartMarkVariable), startMark());
        return environment;
    }
    // Whether this process was started with environment() of one.
    static bool thisProcessIsOnOne() { return qEnvironmentVariableIsSet(kStartMarkVariable); }
    // In such a process: whether its bus has started the service program.
    static bool serviceStartedHere() { return QFileInfo(qEnvironmentVariable(kStartMarkVariable)).size() > 0; }

private:
    static constexpr const char *kStartMarkVariable = "MIVOLK_TEST_SECRET_SERVICE_STARTED";

    QString startMark() const { return m_dir.filePath(QStringLiteral("started")); }

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

} // namespace mivolk::test
