#pragma once

#include <QtCore/QLockFile>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

namespace mivolk {

// One Mivolk per session: the first instance owns a name on the D-Bus session bus; a later start asks it to show
// the launcher and then exits, so two processes never grab the same keys. Every instance also holds a lock file in
// the runtime folder, which keeps the guarantee for a start without a session bus (that start then only reports
// that Mivolk runs, whether the running one has the bus or not).
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.ostrane.mivolk.Launcher")
public:
    enum class Role {
        primary,         // this process is the one instance
        handedToRunning, // another instance runs and was asked to show its launcher
        alreadyRunning,  // another instance runs but could not be reached
    };

    static QString defaultServiceName() { return QStringLiteral("com.ostrane.mivolk"); }
    static QString objectPath() { return QStringLiteral("/com/ostrane/mivolk"); }

    explicit SingleInstance(QString serviceName = defaultServiceName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    Role claim();
    bool usesSessionBus() const { return m_registeredOnBus; }
    // For a restart: gives the name (or the lock) up, so that the new instance becomes the one; reclaim takes it
    // back after a failed restart and answers whether this process is the one instance again.
    void release();
    bool reclaim();

public Q_SLOTS:
    // Called over D-Bus by a second start.
    Q_SCRIPTABLE void ShowLauncher();

Q_SIGNALS:
    void showLauncherRequested();

private:
    // Takes the lock file in the runtime folder: NoError when taken, LockFailedError when another instance holds it.
    QLockFile::LockError takeLockFile();

    QString m_serviceName;
    bool m_registeredOnBus = false;
    std::unique_ptr<QLockFile> m_lockFile;
};

} // namespace mivolk
