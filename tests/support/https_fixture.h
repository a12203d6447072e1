#pragma once

#include "install/network_client.h"
#include "support/loopback_http_server.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#include <memory>
#include <mutex>

namespace mivolk::test {

// The code host's names in tests. Every name resolves to the loopback server, but "evil.test", which resolves to
// another loopback address that the client must refuse.
inline const CodeHostConfig kTestHosts{QStringLiteral("github.test"), QStringLiteral("raw.github.test"),
                                       QStringLiteral("api.github.test")};

// A key and certificate for the test hosts, made with the openssl tool once per run. Trusted only by clients built
// with httpsSettings(); the system's trust store never sees it.
struct TestCertificate {
    QSslCertificate certificate;
    QSslConfiguration serverConfiguration;
};
const TestCertificate &testCertificate();

// A real HTTPS server on 127.0.0.1 and a client set up to reach it under the test names.
class HttpsFixture {
public:
    explicit HttpsFixture(LoopbackHttpServer::Handler handler);

    LoopbackHttpServer &server() { return *m_server; }
    // Settings that reach the server; the token is read through `token` at every request.
    InstallNetworkSettings settings();
    std::shared_ptr<InstallNetworkClient> client() { return std::make_shared<InstallNetworkClient>(settings()); }

    void setToken(const QString &token);

private:
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::shared_ptr<std::mutex> m_mutex = std::make_shared<std::mutex>();
    std::shared_ptr<QString> m_token = std::make_shared<QString>();
};

// A hand-built zip archive (entries stored, not compressed), for archives the zip tool would refuse to write.
struct ZipEntry {
    QString name;
    QByteArray data;            // a link's target for a link
    quint32 unixMode = 0100644; // S_IFREG | 0644; 0120777 for a link, 0010644 for a pipe
    bool deflate = false;       // store the data deflated
    qint64 declaredSize = -1;   // >= 0: the unpacked size the headers claim, true or not
};
QByteArray buildZip(const QList<ZipEntry> &entries);

// Files under one top folder "owner-repo-sha", packed with the zip tool (links stored as links), encrypted with
// `password` when one is given.
struct TreeFile {
    QString path;
    QByteArray content;
    QString linkTarget; // set: a symbolic link instead of a file
};
QByteArray zipTree(const QList<TreeFile> &files, const QString &topFolder = QStringLiteral("owner-repo-abc123"),
                   const QString &password = {});
// Packs an existing folder under the given top folder name.
QByteArray zipFolder(const QString &folder, const QString &topFolder = QStringLiteral("owner-repo-abc123"));

} // namespace mivolk::test
