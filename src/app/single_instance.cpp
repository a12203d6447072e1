#include "app/single_instance.h"

#include "base/app_logger.h"

#include <QtCore/QDir>
#include <QtCore/QLockFile>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusReply>

namespace mivolk {

SingleInstance::SingleInstance(QString serviceName, QObject *parent)
    : QObject(parent), m_serviceName(std::move(serviceName))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    if (m_registeredOnBus) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath());
        bus.unregisterService(m_serviceName);
        m_registeredOnBus = false;
    }
    m_lockFile.reset();
}

bool SingleInstance::reclaim()
{
    if (m_registeredOnBus || m_lockFile) {
        return true;
    }
    return claim() == Role::primary;
}

SingleInstance::Role SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) {
        qCWarning(AppLogger::appDelegate(),
                  "⚠️ No D-Bus session bus (%s); guarding the single instance with a lock file",
                  qUtf8Printable(bus.lastError().message()));
        return takeLockFile() == QLockFile::NoError ? Role::primary : Role::alreadyRunning;
    }

    // The object first, so that a second start that wins the race to the name never finds it missing.
    bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        m_serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_registeredOnBus = true;
        // The lock too: an instance started without a session bus cannot see the name and only finds the lock.
        // Held, it means such an instance runs already, and this start must not become a second one.
        // A lock that cannot be written at all says nothing about other instances: the name keeps this one alone.
        if (takeLockFile() == QLockFile::LockFailedError) {
            release();
            return Role::alreadyRunning;
        }
        return Role::primary;
    }
    bus.unregisterObject(objectPath());

    QDBusInterface running(m_serviceName, objectPath(), QStringLiteral("com.ostrane.mivolk.Launcher"), bus);
    running.setTimeout(5000); // a hung instance must not keep this start waiting for long
    const QDBusMessage answer = running.call(QStringLiteral("ShowLauncher"));
    if (answer.type() == QDBusMessage::ErrorMessage) {
        qCWarning(AppLogger::appDelegate(), "❌ Mivolk is already running but did not answer: %s",
                  qUtf8Printable(answer.errorMessage()));
        return Role::alreadyRunning;
    }
    return Role::handedToRunning;
}

QLockFile::LockError SingleInstance::takeLockFile()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    const QString path = folder + QLatin1Char('/') + m_serviceName + QStringLiteral(".lock");
    m_lockFile = std::make_unique<QLockFile>(path);
    // No age limit: only a lock whose process is gone (a crashed instance) is taken over.
    m_lockFile->setStaleLockTime(0);
    if (m_lockFile->tryLock(0)) {
        return QLockFile::NoError;
    }
    const QLockFile::LockError error = m_lockFile->error();
    m_lockFile.reset();
    if (error != QLockFile::LockFailedError) {
        qCWarning(AppLogger::appDelegate(), "⚠️ The single-instance lock file %s could not be written",
                  qUtf8Printable(path));
    }
    return error;
}

void SingleInstance::ShowLauncher()
{
    Q_EMIT showLauncherRequested();
}

} // namespace mivolk
