/*
 * Runs a small HTTP or HTTPS server on its own thread for tests, answering each request with what
 * a test-supplied handler returns. The constructor starts the thread and creates the listening
 * server on it, blocking until the port is known; accept buffers each connection until a full
 * request has arrived, records it under a mutex, asks the handler for a CannedResponse and passes
 * it to answer. answer either writes a status line, headers and a body paced by the socket's
 * drain, or turns the connection into a tunnel to another local port through relay. Tests read the
 * recorded requests from any thread through requests().
 */
#include "support/loopback_http_server.h"

#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <mutex>

namespace mivolk::test {

namespace {

// Returns the value of the first header whose name matches without regard to case, or an empty
// array when none does.
QByteArray findHeader(const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

} // namespace

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&](const auto &pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

CannedResponse CannedResponse::json(const QByteArray &body, int status)
{
    CannedResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = body;
    return response;
}

CannedResponse CannedResponse::redirect(int status, const QByteArray &location)
{
    CannedResponse response;
    response.status = status;
    response.headers = {{"Location", location}};
    return response;
}

CannedResponse CannedResponse::tunnel(quint16 port)
{
    CannedResponse response;
    response.tunnelPort = port;
    return response;
}

// Everything the server thread touches; the mutex guards only the recorded requests, which the
// test thread reads.
struct LoopbackHttpServer::State {
    Handler handler;
    QThread thread;
    QObject context;              // lives on `thread`; runs the setup and teardown there
    QTcpServer *server = nullptr; // lives on `thread`
    quint16 port = 0;
    QByteArray address;
    std::optional<QSslConfiguration> tls;
    mutable std::mutex mutex;
    QList<RecordedRequest> requests;

    void accept(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const CannedResponse &response);
    static void relay(QTcpSocket *socket, quint16 port);
};

void LoopbackHttpServer::State::accept(QTcpSocket *socket)
{
    // One buffer per connection, shared by every readyRead call on it, collects the bytes until a
    // whole request is in.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        // After a request has been answered, later bytes belong to a tunnel or are ignored, never
        // parsed as a second request.
        if (socket->property("answered").toBool()) {
            return; // a tunnel's bytes are its own
        }
        buffer->append(socket->readAll());
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        RecordedRequest request;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
        }
        // A missing or unparsable Content-Length reads as 0, so the request is complete once the
        // blank line has arrived.
        const qsizetype length = findHeader(request.headers, "Content-Length").toLongLong();
        // For example, with the blank line ending at byte 104 of a 110-byte buffer and a
        // Content-Length of 20, only 6 body bytes are in, so parsing waits for more.
        if (buffer->size() - (headerEnd + 4) < length) {
            return; // wait for the rest of the body
        }
        request.body = buffer->mid(headerEnd + 4, length);
        socket->setProperty("answered", true);
        {
            std::lock_guard lock(mutex);
            requests.append(request);
        }
        // The handler runs on the server thread, once per connection.
        const CannedResponse response = handler(request);
        if (response.delayMs > 0) {
            // The socket is the timer's context, so a delayed answer is dropped when the client
            // has gone and the socket was deleted.
            QTimer::singleShot(response.delayMs, socket, [this, socket, response] { answer(socket, response); });
        } else {
            answer(socket, response);
        }
    });
}

void LoopbackHttpServer::State::relay(QTcpSocket *socket, quint16 port)
{
    // The upstream socket is a child of the client socket and is deleted with it.
    auto *upstream = new QTcpSocket(socket);
    QObject::connect(upstream, &QTcpSocket::connected, socket, [socket, upstream] {
        // The client receives the 200 line only once the upstream connection is up; any bytes it
        // sent early are forwarded right after.
        socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
        QObject::connect(socket, &QTcpSocket::readyRead, upstream,
                         [socket, upstream] { upstream->write(socket->readAll()); });
        upstream->write(socket->readAll());
    });
    QObject::connect(upstream, &QTcpSocket::readyRead, socket,
                     [socket, upstream] { socket->write(upstream->readAll()); });
    QObject::connect(upstream, &QTcpSocket::disconnected, socket, &QTcpSocket::disconnectFromHost);
    QObject::connect(upstream, &QTcpSocket::errorOccurred, socket, &QTcpSocket::disconnectFromHost);
    QObject::connect(socket, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
    upstream->connectToHost(QHostAddress::LocalHost, port);
}

void LoopbackHttpServer::State::answer(QTcpSocket *socket, const CannedResponse &response)
{
    if (response.tunnelPort) {
        relay(socket, *response.tunnelPort);
        return;
    }
    // A fillerBytes of 0 or more replaces the body with that many 'x' bytes, generated as they are
    // sent.
    const qint64 bodySize = response.fillerBytes >= 0 ? response.fillerBytes : response.body.size();
    // Every response closes the connection, and its reason phrase is always "Status" whatever the
    // code.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\nConnection: close\r\n";
    for (const auto &[key, value] : response.headers) {
        head += key + ": " + value + "\r\n";
    }
    // Without withContentLength the client can only find the body's end by the connection closing.
    if (response.withContentLength) {
        head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    }
    head += "\r\n";
    socket->write(head);
    // The body goes out as the socket drains, so a huge one is never copied whole into the socket's buffers, and a
    // TLS socket encrypts it piece by piece.
    auto sent = std::make_shared<qint64>(0);
    const auto writeMore = [socket, sent, bodySize, response] {
        // Nothing is added while more than 1 MiB is still queued; the next bytesWritten call tries
        // again.
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 1024 * 1024) {
            return;
        }
        // Sends at most 256 KiB per call; a 600 KiB body goes out as 256, 256 and 88 KiB, and the
        // next call, with nothing left, closes the connection.
        const qint64 chunk = std::min<qint64>(bodySize - *sent, 256 * 1024);
        if (chunk > 0) {
            socket->write(response.fillerBytes >= 0 ? QByteArray(chunk, 'x') : response.body.mid(*sent, chunk));
            *sent += chunk;
        } else {
            socket->disconnectFromHost();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, writeMore);
    // The first call starts the chain; with an empty body it disconnects right away.
    writeMore();
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, const QByteArray &address, std::optional<QSslConfiguration> tls)
    : m_state(std::make_unique<State>())
{
    m_state->handler = std::move(handler);
    m_state->address = address;
    m_state->tls = std::move(tls);
    // The context object lives on the server thread, so the lambda below and the one in the
    // destructor run there, and so do the listening server and every socket it creates.
    m_state->context.moveToThread(&m_state->thread);
    m_state->thread.start();
    // Blocking until the lambda has run guarantees that port() and url() already hold the chosen
    // port when the constructor returns.
    QMetaObject::invokeMethod(
        &m_state->context,
        [this] {
            State *state = m_state.get();
            if (state->tls) {
                auto *server = new QSslServer();
                server->setSslConfiguration(*state->tls);
                state->server = server;
            } else {
                state->server = new QTcpServer();
            }
            const auto acceptAll = [state] {
                while (QTcpSocket *socket = state->server->nextPendingConnection()) {
                    state->accept(socket);
                }
            };
            // A TLS connection is pending only once its handshake is done, after newConnection has been sent.
            QObject::connect(state->server, &QTcpServer::newConnection, state->server, acceptAll);
            // Both signals run the same drain loop, so a plain connection and a TLS one whose
            // handshake finishes later are each accepted once.
            QObject::connect(state->server, &QTcpServer::pendingConnectionAvailable, state->server, acceptAll);
            // Port 0 lets the system pick a free port.
            state->server->listen(QHostAddress(QString::fromLatin1(state->address)), 0);
            state->port = state->server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The server is deleted on its own thread before the thread stops, since its objects belong to
    // that thread.
    QMetaObject::invokeMethod(
        &m_state->context, [this] { delete m_state->server; }, Qt::BlockingQueuedConnection);
    m_state->thread.quit();
    m_state->thread.wait();
}

QUrl LoopbackHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl((m_state->tls ? QStringLiteral("https://") : QStringLiteral("http://")) +
                QString::fromLatin1(m_state->address) + u':' + QString::number(m_state->port) + pathAndQuery);
}

quint16 LoopbackHttpServer::port() const
{
    return m_state->port;
}

QList<RecordedRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

quint16 LoopbackHttpServer::closedPort()
{
    // Listens on an ephemeral local port and closes it at once, giving a port that had no listener
    // a moment ago, for tests of refused connections.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace mivolk::test
