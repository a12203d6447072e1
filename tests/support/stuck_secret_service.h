#pragma once

#include "support/temp_home.h"

#include <QtCore/QByteArray>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <csignal>
#include <unistd.h>

namespace mivolk::test {

// What the bus starts when a call goes to the Secret Service.
enum class SecretServiceProgram {
    // A program that never takes the name, as a stuck keyring: the bus holds every call for the service until its
    // own start time-out (25 s).
    neverTakesTheName,
    // A program that takes the name and answers no Secret Service call (the bus library still answers Ping for it),
    // as a keyring stuck after it started: each call waits for the caller's own time-out (25 s).
    takesTheNameAndStaysSilent,
    // A real gnome-keyring-daemon with a login keyring unlocked by a known password, in folders of the bus's own;
    // setKeyringLocked() makes the next ones start it without the password, as at an automatic login.
    keyring,
    // A real KeePassXC with its Secret Service integration on, holding a copy of the fixture database (a group
    // exposed to the Secret Service) opened with its password: its windows show on the test's X server. The copy
    // and KeePassXC's settings live in the bus's folders: one started again opens the same database.
    keePassXc,
    // A real KDE wallet daemon (kwalletd5) with its Secret Service interface on and the fixture wallet, closed until
    // a Secret Service unlock is answered with the password in its own window. With a stand-in placed
    // (placeStandIn), the wallet runs on a bus of its own and the stand-in takes the name here.
    wallet,
};

// How the Secret Service comes on the bus.
enum class SecretServiceStart {
    onDemand,  // the bus starts it for the first call (D-Bus activation), as most desktops do
    byTheTest, // only startServiceHere() starts it: a keyring the session starts on its own, whenever it does
};

// A private session bus whose Secret Service is started on demand by the bus, after a delay when one is given. The
// bus and what it started run in a process group of their own, ended with the bus.
class SecretServiceBus {
public:
    // silentProgram: for takesTheNameAndStaysSilent, the test program that does so; for keePassXc and wallet, the
    // folder of their fixtures (keepassxc/, kwallet/).
    explicit SecretServiceBus(SecretServiceProgram program, int startDelayMs = 0, const QString &silentProgram = {},
                              SecretServiceStart start = SecretServiceStart::onDemand)
    {
        const QString service = m_dir.filePath(QStringLiteral("secret-service"));
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        const QByteArray dir = m_dir.path().toUtf8();
        // The script's pid stays the service's: it ends in exec.
        // KeePassXC and the wallet: folders of the bus's own, and their windows on the test's X server whatever
        // platform the test program's Qt was told to use.
        const QByteArray ownFolders = "export HOME='" + dir + "/home' XDG_CONFIG_HOME='" + dir +
                                      "/config' XDG_DATA_HOME='" + dir + "/data' XDG_RUNTIME_DIR='" + dir +
                                      "/runtime' QT_QPA_PLATFORM=xcb\nmkdir -p '" + dir + "/home' '" + dir +
                                      "/config'\n";
        QByteArray script = "#!/bin/sh\necho $$ >> '" + startMark().toUtf8() + "'\n";
        script += "sleep \"$(cat '" + startDelayFile().toUtf8() + "')\"\n";
        script += "export DBUS_SESSION_BUS_ADDRESS=\"$DBUS_STARTER_ADDRESS\"\n";
        switch (program) {
        case SecretServiceProgram::neverTakesTheName:
            script += "exec sleep 3600\n";
            break;
        case SecretServiceProgram::takesTheNameAndStaysSilent:
            script += "exec '" + silentProgram.toUtf8() + "'\n";
            break;
        case SecretServiceProgram::keyring:
            // No prompter on this bus: an unlock the keyring would ask for fails at once, as one dismissed.
            script += "export HOME='" + dir + "/home' XDG_DATA_HOME='" + dir + "/data' XDG_CONFIG_HOME='" + dir +
                      "/config' XDG_RUNTIME_DIR='" + dir + "/runtime'\nif [ -e '" + lockedMark().toUtf8() +
                      "' ]; then exec gnome-keyring-daemon --foreground --components=secrets < /dev/null; fi\n"
                      "exec gnome-keyring-daemon --foreground --unlock --components=secrets < '" +
                      dir + "/password'\n";
            break;
        case SecretServiceProgram::keePassXc: {
            const QByteArray fixtures = silentProgram.toUtf8() + "/keepassxc";
            script += ownFolders + "[ -e '" + dir + "/db.kdbx' ] || cp '" + fixtures + "/mivolk-exposed.kdbx' '" + dir +
                      "/db.kdbx'\nmkdir -p '" + dir + "/config/keepassxc'\ncp '" + fixtures + "/keepassxc.ini' '" +
                      dir + "/config/keepassxc/'\nchmod u+w '" + dir + "/db.kdbx' '" + dir +
                      "/config/keepassxc/keepassxc.ini'\nexec keepassxc --pw-stdin '" + dir + "/db.kdbx' < '" + dir +
                      "/kdbx-password'\n";
            break;
        }
        case SecretServiceProgram::wallet: {
            const QByteArray fixtures = silentProgram.toUtf8() + "/kwallet";
            script += ownFolders + "mkdir -p '" + dir + "/data/kwalletd'\n[ -e '" + dir +
                      "/data/kwalletd/kdewallet.kwl' ] || cp '" + fixtures + "/kdewallet.kwl' '" + fixtures +
                      "/kdewallet.salt' '" + dir + "/data/kwalletd/'\ncp '" + fixtures + "/kwalletrc' '" + dir +
                      "/config/'\nchmod -R u+w '" + dir + "/data/kwalletd' '" + dir + "/config'\n";
            script += "if [ -e '" + dir + "/stand-in' ]; then\nexport MIVOLK_INNER_BUS='unix:path=" + dir +
                      "/wallet-bus' MIVOLK_SPOILED_SESSIONS='" + dir + "/spoiled'\ndbus-daemon --config-file='" + dir +
                      "/wallet-bus.conf' --nofork &\nfor _ in $(seq 1 200); do [ -S '" + dir +
                      "/wallet-bus' ] && break; sleep 0.05; done\nDBUS_SESSION_BUS_ADDRESS=\"$MIVOLK_INNER_BUS\" "
                      "kwalletd5 &\nexec \"$(cat '" +
                      dir + "/stand-in')\"\nfi\nexec kwalletd5\n";
            break;
        }
        }
        // Started by the test, the service has no activation file: a call finds nobody owning its name.
        const bool activated = start == SecretServiceStart::onDemand;
        if (!m_dir.isValid() || !writeFile(service, script) || !setStartDelay(startDelayMs) ||
            !QFile::setPermissions(service, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
            !writeFile(m_dir.filePath(QStringLiteral("password")), kKeyringPassword) ||
            !writeFile(m_dir.filePath(QStringLiteral("kdbx-password")), kFixturePassword + QByteArray("\n")) ||
            !QDir(m_dir.path()).mkpath(QStringLiteral("runtime")) ||
            !QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
            !QDir(m_dir.path()).mkpath(QStringLiteral("services")) ||
            (activated &&
             !writeFile(m_dir.filePath(QStringLiteral("services/org.freedesktop.secrets.service")),
                        "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=" + service.toUtf8() + "\n")) ||
            !writeFile(config, busConfig(QStringLiteral("unix:dir=") + m_dir.path(),
                                         QStringLiteral("<servicedir>%1/services</servicedir>").arg(m_dir.path())))) {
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
    ~SecretServiceBus()
    {
        stopService();
        if (const qint64 group = m_daemon.processId(); group > 0) {
            ::kill(pid_t(-group), SIGKILL);
        }
        m_daemon.waitForFinished(5000);
    }
    SecretServiceBus(const SecretServiceBus &) = delete;
    SecretServiceBus &operator=(const SecretServiceBus &) = delete;

    // The bus's address; empty when it did not start (the daemon's own words are in why()).
    const QString &address() const { return m_address; }
    QString why() { return QString::fromLocal8Bit(m_daemon.readAllStandardError()); }

    // Whether the bus has started the service program: a call for the service waits on it.
    bool serviceStarted() const { return QFileInfo(startMark()).size() > 0; }

    // How long the service programs the bus starts from now on take before they start.
    bool setStartDelay(int ms) const { return writeFile(startDelayFile(), QByteArray::number(ms / 1000.0, 'f', 3)); }
    // Whether the keyrings started from now on leave the login keyring locked (and make none where there is none).
    bool setKeyringLocked(bool locked) const
    {
        return locked ? writeFile(lockedMark(), "locked")
                      : (!QFileInfo::exists(lockedMark()) || QFile::remove(lockedMark()));
    }

    // Starts the service program as the session would, without the bus asking for it (after the start delay, as
    // ever); it ends with the bus. Answers whether it started.
    bool startService() const { return startServiceProgram(m_dir.path(), m_address); }
    // The same in a process on the bus (environment()).
    static bool startServiceHere()
    {
        return startServiceProgram(QFileInfo(qEnvironmentVariable(kStartMarkVariable)).path(),
                                   qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    }
    // The password of the login keyring.
    static QByteArray keyringPassword() { return kKeyringPassword; }
    // The password of the KeePassXC database and of the wallet.
    static QByteArray fixturePassword() { return kFixturePassword; }
    // The KeePassXC database's file (keePassXc).
    QString keePassXcDatabase() const { return m_dir.filePath(QStringLiteral("db.kdbx")); }

    // Stores a secret of Mivolk's in the bus's Secret Service with the desktop's own tool, as another program would
    // have; answers whether it was stored within the time.
    bool storeSecret(const QString &account, const QByteArray &secret, int timeoutMs = 60000) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        // The attributes Mivolk's items carry, its schema's name among them.
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("store"), QStringLiteral("--label=Mivolk"), QStringLiteral("xdg:schema"),
                    QStringLiteral("com.ostrane.mivolk.Secret"), QStringLiteral("application"),
                    QStringLiteral("com.ostrane.mivolk"), QStringLiteral("account"), account});
        tool.write(secret);
        tool.closeWriteChannel();
        return tool.waitForFinished(timeoutMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }
    // The secret the desktop's tool finds for a Mivolk account (empty when none, or none in time).
    QByteArray lookUpSecret(const QString &account, int timeoutMs = 60000) const
    {
        return lookUpSecretOn(environment(), account, timeoutMs);
    }
    // The same in a process on the bus (environment()).
    static QByteArray lookUpSecretHere(const QString &account, int timeoutMs = 60000)
    {
        return lookUpSecretOn(QProcessEnvironment::systemEnvironment(), account, timeoutMs);
    }

    // The unique name that owns the Secret Service's name on the bus (empty when none does): a keyring that ended
    // and was started again has another.
    QString serviceOwner() const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                    QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus.GetNameOwner"),
                    QStringLiteral("string:org.freedesktop.secrets")});
        const bool answered =
            tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
        return answered ? QString::fromUtf8(tool.readAllStandardOutput()).trimmed() : QString();
    }

    // Locks the login keyring of a running keyring, as the person may at any time (it asks no prompt); answers
    // whether the keyring did.
    bool lockKeyring() const { return lockKeyringOn(environment()); }
    // The same in a process on the bus (environment()).
    static bool lockKeyringHere() { return lockKeyringOn(QProcessEnvironment::systemEnvironment()); }
    // Has the wallet start behind program (the spoiling stand-in), which takes the service's name on this bus and
    // passes the calls to the wallet on a bus of its own; before the wallet starts.
    bool placeStandIn(const QString &program) const
    {
        return writeFile(m_dir.filePath(QStringLiteral("wallet-bus.conf")),
                         busConfig(QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("wallet-bus")))) &&
               writeFile(m_dir.filePath(QStringLiteral("stand-in")), program.toUtf8());
    }
    // Has the stand-in spoil the next count sessions opened, how: "key" (the service derives another key than the
    // client) or "short" (the client's key one byte short, which the wallet refuses).
    bool spoilSessions(int count, const QByteArray &how = "key") const
    {
        return writeFile(m_dir.filePath(QStringLiteral("spoiled")), QByteArray::number(count) + ' ' + how + '\n');
    }
    // How many encrypted sessions were opened through the stand-in so far.
    int sessionsOpened() const { return int(readFile(m_dir.filePath(QStringLiteral("spoiled.opened"))).count('\n')); }
    // Has the keyrings started from now on find a default alias that names a keyring they do not have, as after the
    // person deleted the login keyring.
    bool setDefaultKeyringMissing() const
    {
        return QDir(m_dir.path()).mkpath(QStringLiteral("data/keyrings")) &&
               writeFile(m_dir.filePath(QStringLiteral("data/keyrings/default")), "login");
    }

private:
    // A private session bus's configuration: where it listens, and what else it holds (where it finds the services
    // it starts).
    static QByteArray busConfig(const QString &listen, const QString &more = {})
    {
        return QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>%1</listen>
  %2
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(listen, more)
            .toUtf8();
    }

    static bool lockKeyringOn(const QProcessEnvironment &environment)
    {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                    QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                    QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
        return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

public:
    // Puts the desktop's unlock prompter on the bus: program (the counting prompter), which the bus starts when the
    // keyring first asks for it, as a desktop session does. It counts the prompts, and cancels each unless told
    // otherwise (setPromptAnswer).
    bool addPrompter(const QString &program) const
    {
        return writeFile(m_dir.filePath(QStringLiteral("services/org.gnome.keyring.SystemPrompter.service")),
                         "[D-BUS Service]\nName=org.gnome.keyring.SystemPrompter\nExec=" + program.toUtf8() + " " +
                             promptMarks(m_dir.path()).toUtf8() + "\n");
    }
    // How many prompts the keyring has asked the prompter to show so far.
    int promptsAsked() const { return countPrompts(m_dir.path()); }
    // The same in a process on the bus (environment()).
    static int promptsAskedHere() { return countPrompts(busDirectoryHere()); }
    // What the prompter does with the prompts from now on (in a process on the bus): "cancel" them, "hold" them
    // shown and unanswered, "answer <password>", or "answer-late <password>" a second later.
    static bool setPromptAnswerHere(const QByteArray &answer)
    {
        return writeFile(promptMarks(busDirectoryHere()) + QStringLiteral(".mode"), answer);
    }
    bool setPromptAnswer(const QByteArray &answer) const
    {
        return writeFile(promptMarks(m_dir.path()) + QStringLiteral(".mode"), answer);
    }
    // The messages of the prompts shown so far ("Choose password for new keyring" ...); a cancelled one shows none.
    static QStringList promptsShownHere() { return promptsShownIn(busDirectoryHere()); }
    QStringList promptsShown() const { return promptsShownIn(m_dir.path()); }

private:
    static QString busDirectoryHere() { return QFileInfo(qEnvironmentVariable(kStartMarkVariable)).path(); }
    static QStringList promptsShownIn(const QString &busDirectory)
    {
        return QString::fromUtf8(readFile(promptMarks(busDirectory) + QStringLiteral(".shown")))
            .split(u'\n', Qt::SkipEmptyParts);
    }
    static QByteArray lookUpSecretOn(const QProcessEnvironment &environment, const QString &account, int timeoutMs)
    {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("application"), QStringLiteral("com.ostrane.mivolk"),
                    QStringLiteral("account"), account});
        tool.closeWriteChannel();
        if (!tool.waitForFinished(timeoutMs)) {
            tool.kill();
            tool.waitForFinished();
            return {};
        }
        return tool.readAllStandardOutput();
    }
    static QString promptMarks(const QString &busDirectory)
    {
        return QDir(busDirectory).filePath(QStringLiteral("prompts"));
    }
    static int countPrompts(const QString &busDirectory)
    {
        return int(readFile(promptMarks(busDirectory)).count('\n'));
    }

public:
    // Ends every service program the bus started and waits until they are gone: the next call starts one again,
    // after the delay again.
    void stopService() const { stopServiceStartedAt(startMark()); }
    // The same in a process on the bus (environment()): a keyring the session starts again, or that ends and that
    // the next call has the bus start anew.
    static void stopServiceHere() { stopServiceStartedAt(qEnvironmentVariable(kStartMarkVariable)); }

private:
    static void stopServiceStartedAt(const QString &startMark)
    {
        const QList<QByteArray> pids = readFile(startMark).split('\n');
        writeFile(startMark, {}); // never signalled twice: the number may be another process's by then
        for (const QByteArray &pid : pids) {
            if (const int id = pid.toInt(); id > 0 && ::kill(pid_t(id), SIGTERM) == 0) {
                const QDeadlineTimer deadline(10000);
                while (::kill(pid_t(id), 0) == 0 && !deadline.hasExpired()) {
                    ::usleep(10000);
                }
            }
        }
    }

public:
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
    static constexpr const char *kKeyringPassword = "mivolk-test";
    static constexpr const char *kFixturePassword = "bars-keyring";

    static bool startServiceProgram(const QString &busDirectory, const QString &address)
    {
        QProcess service;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_STARTER_ADDRESS"), address);
        service.setProcessEnvironment(environment);
        service.setProgram(QDir(busDirectory).filePath(QStringLiteral("secret-service")));
        service.setStandardInputFile(QProcess::nullDevice());
        return service.startDetached();
    }

    QString startMark() const { return m_dir.filePath(QStringLiteral("started")); }
    QString lockedMark() const { return m_dir.filePath(QStringLiteral("locked")); }
    QString startDelayFile() const { return m_dir.filePath(QStringLiteral("start-delay")); }

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// The bus of a stuck keyring: the Secret Service can be started but never answers.
class StuckSecretServiceBus : public SecretServiceBus {
public:
    StuckSecretServiceBus() : SecretServiceBus(SecretServiceProgram::neverTakesTheName) {}
};

} // namespace mivolk::test
