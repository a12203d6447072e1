#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QUrl>
#include <QtNetwork/QSslConfiguration>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace mivolk::test {

struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const; // case-insensitive name; empty when absent
};

struct CannedResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;               // wait this long before answering
    qint64 fillerBytes = -1;       // >= 0: stream that many bytes of filler as the body instead of `body`
    bool withContentLength = true; // false: the body ends when the connection closes
    // Set: the answer to a proxy's CONNECT: once this port on 127.0.0.1 takes a connection, "200" and then the bytes
    // both ways, until either side closes.
    std::optional<quint16> tunnelPort = std::nullopt;

    static CannedResponse json(const QByteArray &body, int status = 200);
    static CannedResponse redirect(int status, const QByteArray &location);
    static CannedResponse tunnel(quint16 port);
};

// A small HTTP/1.1 server on a loopback address, on a thread of its own, so the code under test may block the
// calling thread. Every answer closes its connection. Given a TLS configuration it speaks HTTPS.
class LoopbackHttpServer {
public:
    using Handler = std::function<CannedResponse(const RecordedRequest &)>;

    explicit LoopbackHttpServer(Handler handler, const QByteArray &address = QByteArrayLiteral("127.0.0.1"),
                                std::optional<QSslConfiguration> tls = std::nullopt);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;
    QList<RecordedRequest> requests() const;
    quint16 port() const;

    // A loopback port on which nothing listens.
    static quint16 closedPort();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace mivolk::test
