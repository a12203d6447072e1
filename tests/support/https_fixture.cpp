/*
 * Builds the TLS material, network settings and zip archives that HTTPS install tests feed to the
 * client. testCertificate makes one self-signed key and certificate per process with the openssl
 * tool; HttpsFixture hands that certificate to a LoopbackHttpServer and, through settings(), gives
 * the client a resolver, an address filter, a port and a trust list that lead every test host name
 * to that server. The zip helpers produce archive bytes either by hand, field by field, or with
 * the cp and zip tools inside a temporary folder that is removed once the bytes are read.
 */
#include "support/https_fixture.h"

#include "base/private_address.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QtEndian>
#include <QtNetwork/QSslKey>

#include <array>

namespace mivolk::test {

namespace {

// Runs a tool to completion, waiting at most two minutes; the result is the tool's standard error
// when it crashed or exited nonzero, and empty otherwise, so callers test isEmpty() and print the
// text on failure.
QString run(const QString &program, const QStringList &arguments, const QString &workingDirectory = {})
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    // Stdin is the null device, so a tool that asks for input reads end of file instead of
    // blocking until the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QString::fromLocal8Bit(process.readAllStandardError());
    }
    return {};
}

// The CRC-32 that zip headers carry, computed byte by byte through a 256-entry table.
quint32 crc32(const QByteArray &data)
{
    // The table is built once, on first call, and reused by every later archive.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    // The register starts with all bits set and is inverted again on return, as the zip checksum
    // requires.
    quint32 crc = 0xffffffffu;
    for (char byte : data) {
        crc = table[(crc ^ quint8(byte)) & 0xff] ^ (crc >> 8);
    }
    return crc ^ 0xffffffffu;
}

// Appends a value's bytes in little-endian order, the byte order of every zip field;
// put<quint16>(out, 10) appends 0x0a then 0x00.
template <typename T>
void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

} // namespace

const TestCertificate &testCertificate()
{
    // Made once per process and shared by every fixture; the temporary folder is deleted when the
    // lambda returns, after both PEM files have been read into memory.
    static const TestCertificate made = [] {
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString failure =
            run(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                 "-subj", "/CN=Mivolk test host", "-keyout", key, "-out", cert, "-addext",
                 "subjectAltName=DNS:github.test,DNS:raw.github.test,DNS:api.github.test,DNS:other.test,"
                 "DNS:evil.test,DNS:sneaky.example,IP:127.0.0.1"});
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        TestCertificate result;
        result.certificate = QSslCertificate(readFile(cert), QSsl::Pem);
        result.serverConfiguration = QSslConfiguration::defaultConfiguration();
        result.serverConfiguration.setLocalCertificate(result.certificate);
        result.serverConfiguration.setPrivateKey(QSslKey(readFile(key), QSsl::Ec, QSsl::Pem));
        // The server asks clients for no certificate of their own.
        result.serverConfiguration.setPeerVerifyMode(QSslSocket::VerifyNone);
        return result;
    }();
    return made;
}

HttpsFixture::HttpsFixture(LoopbackHttpServer::Handler handler)
    : m_server(std::make_unique<LoopbackHttpServer>(std::move(handler), QByteArrayLiteral("127.0.0.1"),
                                                    testCertificate().serverConfiguration))
{
}

InstallNetworkSettings HttpsFixture::settings()
{
    InstallNetworkSettings settings;
    settings.hosts = kTestHosts;
    // The lambda holds copies of the shared pointers, so it reads whatever setToken stored last,
    // under the same mutex, and keeps both alive even if the fixture is destroyed first.
    settings.accessToken = [mutex = m_mutex, token = m_token] {
        std::lock_guard lock(*mutex);
        return *token;
    };
    const QHostAddress server(QHostAddress::LocalHost);
    settings.resolver = [](const QString &host) {
        return QList<QHostAddress>{QHostAddress(host == QLatin1String("evil.test") ? QStringLiteral("127.0.0.2")
                                                                                   : QStringLiteral("127.0.0.1"))};
    };
    // Only the test server's own address is let through; any other local address is refused as in real use.
    settings.refuseAddress = [server](const QHostAddress &address) {
        return address != server && isPrivateNetworkAddress(address);
    };
    // The client connects to the server's ephemeral port whatever port a URL names.
    settings.connectPort = m_server->port();
    settings.caCertificates = QList<QSslCertificate>{testCertificate().certificate};
    return settings;
}

void HttpsFixture::setToken(const QString &token)
{
    std::lock_guard lock(*m_mutex);
    *m_token = token;
}

QByteArray buildZip(const QList<ZipEntry> &entries)
{
    QByteArray out;
    QByteArray directory;
    // Each entry goes out as a local header followed by its name and data, while its central
    // directory record is gathered in a separate buffer and appended after the last entry.
    for (const ZipEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        // The local header's offset is taken before it is written; the central record points back
        // to it.
        const quint32 offset = out.size();
        const quint32 crc = crc32(entry.data);
        // qCompress gives a 4-byte length, a 2-byte zlib header, the raw deflate data and a 4-byte checksum.
        const QByteArray packed = entry.deflate ? qCompress(entry.data).mid(6).chopped(4) : entry.data;
        const quint16 method = entry.deflate ? 8 : 0;
        // A declaredSize of 0 or more is written into both headers instead of the real length, so
        // a test can build an archive whose headers lie about the unpacked size.
        const quint32 unpacked = entry.declaredSize >= 0 ? quint32(entry.declaredSize) : quint32(entry.data.size());
        put<quint32>(out, 0x04034b50);
        put<quint16>(out, 10);
        put<quint16>(out, 0);
        put<quint16>(out, method);
        put<quint32>(out, 0);
        put<quint32>(out, crc);
        put<quint32>(out, packed.size());
        put<quint32>(out, unpacked);
        put<quint16>(out, name.size());
        put<quint16>(out, 0);
        out += name + packed;

        put<quint32>(directory, 0x02014b50);
        put<quint16>(directory, 0x031e); // made on Unix
        put<quint16>(directory, 10);
        put<quint16>(directory, 0);
        put<quint16>(directory, method);
        put<quint32>(directory, 0);
        put<quint32>(directory, crc);
        put<quint32>(directory, packed.size());
        put<quint32>(directory, unpacked);
        put<quint16>(directory, name.size());
        put<quint16>(directory, 0);
        put<quint16>(directory, 0);
        put<quint16>(directory, 0);
        put<quint16>(directory, 0);
        // The Unix mode goes into the upper 16 bits of the external attributes, where readers look
        // for it on an archive marked as made on Unix; 0100644 becomes 0x81a40000.
        put<quint32>(directory, entry.unixMode << 16);
        put<quint32>(directory, offset);
        directory += name;
    }
    const quint32 directoryOffset = out.size();
    out += directory;
    // End-of-central-directory record: entry counts for this disk and in total, the directory's
    // size and where it starts, and no comment.
    put<quint32>(out, 0x06054b50);
    put<quint16>(out, 0);
    put<quint16>(out, 0);
    put<quint16>(out, entries.size());
    put<quint16>(out, entries.size());
    put<quint32>(out, directory.size());
    put<quint32>(out, directoryOffset);
    put<quint16>(out, 0);
    return out;
}

QByteArray zipFolder(const QString &folder, const QString &topFolder)
{
    QTemporaryDir dir;
    // Copying the folder under topFolder first makes every path in the archive start with that
    // name; -a keeps links and modes.
    const QString copied = run(QStringLiteral("cp"), {"-a", folder, dir.filePath(topFolder)});
    EXPECT_TRUE(copied.isEmpty()) << copied.toStdString();
    const QString archive = dir.filePath(QStringLiteral("out.zip"));
    // Zip runs inside the temporary folder, so paths are stored relative to it; -y stores symbolic
    // links as links rather than following them.
    const QString failure = run(QStringLiteral("zip"), {"-q", "-r", "-y", archive, topFolder}, dir.path());
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    return readFile(archive);
}

QByteArray zipTree(const QList<TreeFile> &files, const QString &topFolder, const QString &password)
{
    QTemporaryDir dir;
    const QString top = dir.filePath(topFolder);
    QDir().mkpath(top);
    for (const TreeFile &file : files) {
        const QString path = top + u'/' + file.path;
        // Parent folders are made first; for a path ending in "/" this alone creates the empty
        // folder, and no file is written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!file.linkTarget.isEmpty()) {
            // QFile::link makes a symbolic link at path pointing to linkTarget, stored as given,
            // relative or absolute.
            EXPECT_TRUE(QFile::link(file.linkTarget, path));
        } else if (!file.path.endsWith(u'/')) {
            EXPECT_TRUE(writeFile(path, file.content));
        }
    }
    const QString archive = dir.filePath(QStringLiteral("out.zip"));
    QStringList arguments{"-q", "-r", "-y"};
    if (!password.isEmpty()) {
        // With a password, zip's -P option encrypts every entry.
        arguments << QStringLiteral("-P") << password;
    }
    arguments << archive << topFolder;
    const QString failure = run(QStringLiteral("zip"), arguments, dir.path());
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    return readFile(archive);
}

} // namespace mivolk::test
