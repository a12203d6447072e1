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
        return claimWithLockFile();
    }

    // The object first, so that a second start that wins the race to the name never finds it missing.
    bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        m_serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_registeredOnBus = true;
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

SingleInstance::Role SingleInstance::claimWithLockFile()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    m_lockFile = std::make_unique<QLockFile>(folder + QLatin1Char('/') + m_serviceName + QStringLiteral(".lock"));
    // No age limit: only a lock whose process is gone (a crashed instance) is taken over.
    m_lockFile->setStaleLockTime(0);
    if (m_lockFile->tryLock(0)) {
        return Role::primary;
    }
    m_lockFile.reset();
    return Role::alreadyRunning;
}

void SingleInstance::ShowLauncher()
{
    Q_EMIT showLauncherRequested();
}

} // namespace mivolk
