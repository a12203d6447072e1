// Stands in for the desktop's unlock prompter on a test's bus: the bus starts it when gnome-keyring first asks for
// org.gnome.keyring.SystemPrompter, the name gcr's prompter takes in a desktop session. gnome-keyring opens each prompt
// it shows ("Unlock Login Keyring", a new keyring's password) with BeginPrompting on the prompter's object; this one
// writes a line to the file it is given for each. What it does then is read, at each prompt, from that file's name
// with ".mode" added:
// - nothing there, or "cancel": it shows none and answers that the prompt failed, which the keyring takes as a prompt
//   dismissed, as by a person who cancels it at once;
// - "hold": the prompt shows and is never answered, as by a person who has not answered yet;
// - "answer <password>": the prompt is answered with the password, as by a person who types it;
// - "answer-late <password>": the same a second later, by when a caller that asked and went is gone.
// Each prompt that shows adds its message ("Choose password for new keyring", "Authentication required") as a line
// to the file's name with ".shown" added.
//
// The password goes to the keyring as the desktop's prompter sends it: encrypted with a key the two agree on by
// Diffie-Hellman (the 1536-bit group of RFC 3526), derived by HKDF-SHA256 and used with AES-128-CBC.
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QTimer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

#include <gcrypt.h>

#include <cstdio>
#include <memory>
#include <unordered_map>

namespace {

const QString kCallbackInterface = QStringLiteral("org.gnome.keyring.internal.Prompter.Callback");

// RFC 3526's 1536-bit MODP group; its generator is 2.
constexpr const char *kPrime =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A0879"
    "8E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B"
    "0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA4836"
    "1C55D39A69163FA8FD24CF5F83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804"
    "F1746C08CA237327FFFFFFFFFFFFFFFF";

class Mpi {
public:
    Mpi() : m_value(gcry_mpi_new(0)) {}
    explicit Mpi(const QByteArray &bigEndian) : m_value(nullptr)
    {
        gcry_mpi_scan(&m_value, GCRYMPI_FMT_USG, bigEndian.constData(), size_t(bigEndian.size()), nullptr);
    }
    ~Mpi() { gcry_mpi_release(m_value); }
    Mpi(const Mpi &) = delete;
    Mpi &operator=(const Mpi &) = delete;
    gcry_mpi_t get() const { return m_value; }
    // Big-endian, without leading zeros: the shared key is derived from it so.
    QByteArray bytes() const
    {
        unsigned char *buffer = nullptr;
        size_t length = 0;
        gcry_mpi_aprint(GCRYMPI_FMT_USG, &buffer, &length, m_value);
        QByteArray value(reinterpret_cast<const char *>(buffer), qsizetype(length));
        gcry_free(buffer);
        return value;
    }

private:
    gcry_mpi_t m_value;
};

// One prompt's side of the key agreement.
class Exchange {
public:
    Exchange() : m_prime(QByteArray::fromHex(kPrime))
    {
        gcry_mpi_randomize(m_private.get(), 1536, GCRY_WEAK_RANDOM);
        Mpi generator(QByteArray(1, '\2'));
        gcry_mpi_powm(m_public.get(), generator.get(), m_private.get(), m_prime.get());
    }
    // The message that opens the exchange: the public key alone.
    QString begin() const
    {
        return QStringLiteral("[sx-aes-1]\npublic=%1\n").arg(QString::fromLatin1(m_public.bytes().toBase64()));
    }
    // Takes the keyring's public key from its message.
    void receive(const QString &message)
    {
        for (const QString &line : message.split(u'\n')) {
            if (line.startsWith(QLatin1String("public="))) {
                const Mpi peer(QByteArray::fromBase64(line.mid(7).toLatin1()));
                Mpi shared;
                gcry_mpi_powm(shared.get(), peer.get(), m_private.get(), m_prime.get());
                m_key = hkdf(shared.bytes()).left(16);
            }
        }
    }
    // The message that carries the secret.
    QString send(const QByteArray &secret) const
    {
        QByteArray iv(16, '\0');
        gcry_randomize(iv.data(), size_t(iv.size()), GCRY_WEAK_RANDOM);
        const int pad = 16 - int(secret.size() % 16);
        QByteArray data = secret + QByteArray(pad, char(pad));
        gcry_cipher_hd_t cipher = nullptr;
        gcry_cipher_open(&cipher, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, 0);
        gcry_cipher_setkey(cipher, m_key.constData(), size_t(m_key.size()));
        gcry_cipher_setiv(cipher, iv.constData(), size_t(iv.size()));
        gcry_cipher_encrypt(cipher, data.data(), size_t(data.size()), nullptr, 0);
        gcry_cipher_close(cipher);
        return begin() + QStringLiteral("secret=%1\niv=%2\n")
                             .arg(QString::fromLatin1(data.toBase64()), QString::fromLatin1(iv.toBase64()));
    }

    bool answered = false;

private:
    // HKDF-SHA256 with no salt and no info: the first block of its output.
    static QByteArray hkdf(const QByteArray &input)
    {
        const QByteArray key =
            QMessageAuthenticationCode::hash(input, QByteArray(32, '\0'), QCryptographicHash::Sha256);
        return QMessageAuthenticationCode::hash(QByteArray(1, '\1'), key, QCryptographicHash::Sha256);
    }

    Mpi m_prime;
    Mpi m_private;
    Mpi m_public;
    QByteArray m_key;
};

class CountingPrompter final : public QDBusVirtualObject {
public:
    explicit CountingPrompter(QString marks) : m_marks(std::move(marks)) {}
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &bus) override
    {
        const QVariantList arguments = message.arguments();
        const QString callback =
            arguments.isEmpty() ? QString() : qvariant_cast<QDBusObjectPath>(arguments.first()).path();
        const auto tell = [&](const QString &member, const QVariantList &values, int afterMs = 0) {
            QDBusMessage call = QDBusMessage::createMethodCall(message.service(), callback, kCallbackInterface, member);
            call.setArguments(values);
            QTimer::singleShot(afterMs, [bus, call] { QDBusConnection(bus).send(call); });
        };
        if (message.member() == QLatin1String("BeginPrompting")) {
            append(m_marks, "prompt\n"); // on disk before the keyring hears the answer
            const QByteArray mode = readFile(m_marks + QStringLiteral(".mode")).trimmed();
            if (mode.isEmpty() || mode == "cancel") {
                bus.send(message.createErrorReply(QStringLiteral("org.gnome.keyring.Prompter.Failed"),
                                                  QStringLiteral("No prompt is shown here")));
                return true;
            }
            bus.send(message.createReply());
            m_exchanges[callback] = std::make_unique<Exchange>();
            tell(QStringLiteral("PromptReady"), {QString(), QVariantMap(), m_exchanges[callback]->begin()});
            return true;
        }
        if (message.member() == QLatin1String("PerformPrompt") && arguments.size() == 4) {
            bus.send(message.createReply());
            const QVariantMap properties = qdbus_cast<QVariantMap>(arguments.at(2));
            append(m_marks + QStringLiteral(".shown"),
                   properties.value(QStringLiteral("message")).toString().toUtf8() + '\n');
            const auto found = m_exchanges.find(callback);
            Exchange *exchange = found == m_exchanges.end() ? nullptr : found->second.get();
            const QByteArray mode = readFile(m_marks + QStringLiteral(".mode")).trimmed();
            const bool late = mode.startsWith("answer-late ");
            // Answered once: a password the keyring takes for wrong is asked again, and held then.
            if (exchange == nullptr || !(late || mode.startsWith("answer ")) || exchange->answered) {
                return true; // held: the person has not answered yet
            }
            exchange->answered = true;
            exchange->receive(arguments.at(3).toString());
            const bool password = arguments.at(1).toString() == QLatin1String("password");
            const QByteArray typed = mode.mid(mode.indexOf(' ') + 1);
            // As the desktop's prompter says of a password typed: not an empty one.
            const QVariantMap answered{{QStringLiteral("password-strength"), QVariant::fromValue(QDBusVariant(1))}};
            tell(QStringLiteral("PromptReady"),
                 {QStringLiteral("yes"), answered, password ? exchange->send(typed) : exchange->begin()},
                 late ? 1000 : 0);
            return true;
        }
        if (message.member() == QLatin1String("StopPrompting")) {
            bus.send(message.createReply());
            m_exchanges.erase(callback);
            tell(QStringLiteral("PromptDone"), {});
            return true;
        }
        bus.send(message.createReply());
        return true;
    }

private:
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void append(const QString &path, const QByteArray &line)
    {
        QFile file(path);
        if (!file.open(QIODevice::Append) || file.write(line) != line.size()) {
            std::fprintf(stderr, "counting_prompter: cannot write %s\n", qPrintable(path));
        }
    }

    QString m_marks;
    std::unordered_map<QString, std::unique_ptr<Exchange>> m_exchanges; // per prompt, by its callback's path
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: counting_prompter <file that gets a line per prompt>\n");
        return 2;
    }
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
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
