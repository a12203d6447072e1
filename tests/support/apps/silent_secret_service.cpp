// Takes the Secret Service's name on the session bus and answers none of its calls, as a keyring stuck after it
// started: the bus library still answers Ping for it, so only a real call finds it silent.
#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include <cstdio>

namespace {

class SilentObjects final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    // Every call is taken and kept unanswered, so the caller waits for its own time-out.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        m_unanswered.append(message);
        return true;
    }

private:
    QList<QDBusMessage> m_unanswered;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    SilentObjects objects;
    if (!bus.registerVirtualObject(QStringLiteral("/"), &objects, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fprintf(stderr, "silent_secret_service: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return QCoreApplication::exec();
}
