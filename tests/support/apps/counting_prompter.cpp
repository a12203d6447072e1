// Stands in for the desktop's unlock prompter on a test's bus: the bus starts it when gnome-keyring first asks for
// org.gnome.keyring.SystemPrompter, the name gcr's prompter takes in a desktop session. gnome-keyring opens each prompt
// it shows ("Unlock Login Keyring", a new keyring's password) with BeginPrompting on the prompter's object; this one
// writes a line to the file it is given for each, and shows none: it answers that the prompt failed, which the keyring
// takes as a prompt dismissed, as by a person who cancels it at once.
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include <cstdio>

namespace {

class CountingPrompter final : public QDBusVirtualObject {
public:
    explicit CountingPrompter(QString marks) : m_marks(std::move(marks)) {}
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &bus) override
    {
        if (message.member() == QLatin1String("BeginPrompting")) {
            QFile marks(m_marks);
            if (!marks.open(QIODevice::Append) || marks.write("prompt\n") != 7) {
                std::fprintf(stderr, "counting_prompter: cannot write %s\n", qPrintable(m_marks));
            }
            marks.close(); // on disk before the keyring hears the answer
            bus.send(message.createErrorReply(QStringLiteral("org.gnome.keyring.Prompter.Failed"),
                                              QStringLiteral("No prompt is shown here")));
            return true;
        }
        bus.send(message.createReply()); // the prompt's end (StopPrompting), and anything else
        return true;
    }

private:
    QString m_marks;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: counting_prompter <file that gets a line per prompt>\n");
        return 2;
    }
    // The bus that started it: the test's own, whatever session bus the environment names.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::ActivationBus, QStringLiteral("starter"));
    CountingPrompter prompter(QString::fromLocal8Bit(argv[1]));
    if (!bus.registerVirtualObject(QStringLiteral("/org/gnome/keyring/Prompter"), &prompter) ||
        !bus.registerService(QStringLiteral("org.gnome.keyring.SystemPrompter"))) {
        std::fprintf(stderr, "counting_prompter: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return QCoreApplication::exec();
}
