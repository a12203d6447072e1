#include "base/http_client.h"

#include "base/file_errors.h"
#include "base/pool_wait.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslConfiguration>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace mivolk {

namespace {

constexpr qint64 kReadChunkBytes = 64 * 1024;
// A body streamed to a sink may fill a larger buffer: fewer hand-overs from the network thread, still bounded.
constexpr qint64 kSinkBufferBytes = 1024 * 1024;
constexpr int kCancelPollMs = 50;
// How long one of several addresses may take to take the request before the next is tried: a path that drops
// packets (a broken IPv6 route) never refuses, and would hold the request to its deadline. Long enough for a first
// SYN lost and sent again (after a second) and a TLS handshake on a slow link.
constexpr std::chrono::milliseconds kAddressAttemptTime = std::chrono::seconds(2);

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameHost(const QUrl &a, const QUrl &b)
{
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

bool hasLineBreak(const QByteArray &value)
{
    return value.contains('\r') || value.contains('\n') || value.contains('\0');
}

HttpError error(HttpError::Kind kind, QString detail = {})
{
    HttpError made;
    made.kind = kind;
    made.detail = std::move(detail);
    return made;
}

bool cancelRequested(const HttpRequest &request)
{
    return request.stop.stop_requested() || (request.isCancelled && request.isCancelled());
}

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { delete reply; }
};

// How an attempt at one address ended when it got no answer there: refused (nothing was sent), or silent past its
// time (nothing was sent either). Either way the host's next address may be tried.
enum class Unreached { no, refused, silent };

// Whether a reply failed without reaching the server at its address (refused, no route, a proxy refusing), so that
// nothing was sent.
bool failedToConnect(const QNetworkReply &reply)
{
    return !reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
           (reply.error() == QNetworkReply::ConnectionRefusedError ||
            reply.error() == QNetworkReply::HostNotFoundError || reply.error() == QNetworkReply::UnknownNetworkError ||
            reply.error() == QNetworkReply::ProxyConnectionRefusedError);
}

// One exchange without redirects. attemptTime: set, the request must be taken (written to the connection) within
// it, or the attempt ends silent. unreached: how it ended when the server could not be reached at its address.
std::expected<HttpResponse, HttpError> exchange(QNetworkAccessManager &manager, const QNetworkRequest &netRequest,
                                                const QByteArray &method, const QByteArray &body,
                                                const QDeadlineTimer &deadline, const HttpRequest &request,
                                                std::optional<std::chrono::milliseconds> attemptTime,
                                                Unreached &unreached)
{
    unreached = Unreached::no;
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(manager.sendCustomRequest(netRequest, method, body));
    // A small read buffer makes the reply wait for us instead of holding a huge body in memory.
    reply->setReadBufferSize(request.bodySink ? kSinkBufferBytes : kReadChunkBytes);

    QByteArray received;
    qint64 receivedBytes = 0;
    std::optional<HttpError> failure;
    QEventLoop loop;
    const auto fail = [&](HttpError why) {
        if (!failure) {
            failure = std::move(why);
            reply->abort();
        }
        loop.quit();
    };
    const auto tooLarge = [&] {
        HttpError why = error(HttpError::Kind::bodyTooLarge, QString::number(request.maxBodyBytes));
        why.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        fail(std::move(why));
    };
    const auto drain = [&] {
        while (!failure && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(request.bodySink ? kSinkBufferBytes : kReadChunkBytes);
            if (!request.keepBody) {
                continue;
            }
            if (receivedBytes + chunk.size() > request.maxBodyBytes) {
                tooLarge();
                return;
            }
            receivedBytes += chunk.size();
            if (request.bodySink &&
                !isRedirectStatus(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())) {
                if (auto written = writeWhole(*request.bodySink, chunk); !written) {
                    fail(error(HttpError::Kind::sinkFailed, written.error()));
                    return;
                }
                continue;
            }
            if (!request.bodySink) {
                received += chunk;
            }
        }
    };

    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (request.keepBody && length.isValid() && length.toLongLong() > request.maxBodyBytes) {
            tooLarge();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] { fail(error(HttpError::Kind::timedOut)); });
    timeout.start(std::max<qint64>(0, deadline.remainingTime()));

    QTimer attempt;
    bool silent = false;
    if (attemptTime && *attemptTime < std::chrono::milliseconds(deadline.remainingTime())) {
        attempt.setSingleShot(true);
        QObject::connect(&attempt, &QTimer::timeout, &loop, [&] {
            silent = true;
            fail(error(HttpError::Kind::transport, QStringLiteral("No answer from ") + netRequest.url().host()));
        });
        // Once the request is on its way the address answers: the deadline alone bounds the rest.
        QObject::connect(reply.get(), &QNetworkReply::requestSent, &attempt, &QTimer::stop);
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &attempt, &QTimer::stop);
        attempt.start(*attemptTime);
    }

    QTimer cancelPoll;
    if (request.isCancelled || request.stop.stop_possible()) {
        QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
            if (cancelRequested(request)) {
                fail(error(HttpError::Kind::cancelled));
            }
        });
        cancelPoll.start(kCancelPollMs);
    }

    while (!failure && !reply->isFinished()) {
        loop.exec();
    }
    if (!failure) {
        drain();
    }
    if (failure) {
        unreached = silent ? Unreached::silent : Unreached::no;
        return std::unexpected(*failure);
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        unreached = failedToConnect(*reply) ? Unreached::refused : Unreached::no;
        const QString text =
            reply->error() != QNetworkReply::NoError ? reply->errorString() : QStringLiteral("No HTTP response");
        return std::unexpected(error(HttpError::Kind::transport, text));
    }
    HttpResponse response;
    response.statusCode = status.toInt();
    response.url = reply->url();
    const QList<QNetworkReply::RawHeaderPair> &pairs = reply->rawHeaderPairs();
    response.headers = QList<HttpHeader>(pairs.cbegin(), pairs.cend());
    response.body = std::move(received);
    return response;
}

// Where a request for a url connects: the host's own addresses, or a proxy's, which then gets the host by name.
struct Route {
    std::optional<QNetworkProxy> proxy; // set: the addresses are the proxy's
    QString host;                       // whose addresses they are
    QList<QHostAddress> addresses;      // in the resolver's order
    // With a rule on addresses: the url host's own addresses, judged, and, through a proxy, the one the request is
    // sent to (the proxy gets the address, not the name, so that what was judged is what it connects to).
    QList<QHostAddress> judged;
    std::optional<QHostAddress> pinned;
};

// The proxy the environment or the desktop names for url, picked as the network layer picks one; none for a direct
// connection.
std::optional<QNetworkProxy> proxyFor(const QUrl &url)
{
    const bool tls = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    for (const QNetworkProxy &proxy : QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url))) {
        // Plain http may go to a caching proxy; anything else needs one that tunnels, or none.
        const bool caching =
            (proxy.capabilities() & QNetworkProxy::CachingCapability) &&
            (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy);
        if ((!tls && caching) || (proxy.capabilities() & QNetworkProxy::TunnelingCapability)) {
            return proxy.type() == QNetworkProxy::NoProxy ? std::nullopt : std::optional(proxy);
        }
    }
    return std::nullopt;
}

// The route to url's host, found on a thread of its own so that the request's stop, cancellation and deadline end
// the wait: neither the system's resolver nor the desktop's proxy configuration can be interrupted, and a quit must
// not wait for their time-outs. A search given up finishes on its thread, which owns all it touches.
// Without a rule on addresses, a proxy named for the url is used and gets the host by name (it may be the only one
// that can resolve it); with one, the host is looked up here and its addresses judged, and a proxy named for the
// address gets the address.
std::expected<Route, HttpError> findRoute(const QUrl &url, const HttpRequest &request, const QDeadlineTimer &deadline)
{
    struct Search {
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<Route> route;
    };
    const auto search = std::make_shared<Search>();
    std::function<QList<QHostAddress>(const QString &)> resolve = request.resolver;
    if (!resolve) {
        resolve = [](const QString &name) { return QHostInfo::fromName(name).addresses(); };
    }
    std::thread([search, resolve = std::move(resolve), url, judging = bool(request.refuseAddress)] {
        const auto addressesOf = [&resolve](const QString &name) {
            QHostAddress literal;
            return literal.setAddress(name) ? QList<QHostAddress>{literal} : resolve(name);
        };
        Route route;
        if (!judging) {
            route.proxy = proxyFor(url);
            route.host = route.proxy ? route.proxy->hostName() : url.host();
            route.addresses = addressesOf(route.host);
        } else if (route.judged = addressesOf(url.host()); !route.judged.isEmpty()) {
            // The proxy is the one the network layer would pick for the address; its name is looked up here too,
            // where a stop and the deadline reach the wait, and never by the network layer.
            QUrl pinned = url;
            pinned.setHost(route.judged.first().toString());
            route.proxy = proxyFor(pinned);
            route.pinned = route.proxy ? std::optional(route.judged.first()) : std::nullopt;
            route.host = route.proxy ? route.proxy->hostName() : url.host();
            route.addresses = route.proxy ? addressesOf(route.host) : route.judged;
        }
        const std::lock_guard lock(search->mutex);
        search->route = std::move(route);
        search->answered.notify_all();
    }).detach();
    std::unique_lock lock(search->mutex);
    while (!search->route) {
        if (cancelRequested(request)) {
            return std::unexpected(error(HttpError::Kind::cancelled));
        }
        if (deadline.hasExpired()) {
            return std::unexpected(error(HttpError::Kind::timedOut));
        }
        search->answered.wait_for(lock, std::chrono::milliseconds(kCancelPollMs));
    }
    Route route = std::move(*search->route);
    lock.unlock();
    if (request.refuseAddress) {
        if (route.judged.isEmpty()) {
            return std::unexpected(error(HttpError::Kind::hostNotFound, url.host()));
        }
        if (std::any_of(route.judged.cbegin(), route.judged.cend(),
                        [&](const QHostAddress &a) { return request.refuseAddress(a); })) {
            return std::unexpected(error(HttpError::Kind::refusedAddress, url.host()));
        }
    }
    if (route.addresses.isEmpty()) {
        return std::unexpected(error(HttpError::Kind::hostNotFound, route.host));
    }
    return route;
}

// The request for url by way of one address of its route. Through a proxy, the url goes as it is (the proxy is set on
// the manager), but for a judged address. To one of the host's own addresses, the host's name stays in the Host
// header and in the TLS name check.
QNetworkRequest routedRequest(const QUrl &url, const Route &route, const QHostAddress &connected,
                              const HttpRequest &request)
{
    QNetworkRequest netRequest(url);
    if (!route.proxy || route.pinned) {
        const QHostAddress &address = route.pinned ? *route.pinned : connected;
        const int defaultPort = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80;
        QUrl target = url;
        target.setHost(address.toString());
        target.setPort(request.connectPort ? int(*request.connectPort) : url.port(defaultPort));
        netRequest.setUrl(target);
        // As the address names it: an IPv6 address in brackets, a name in its ASCII form.
        QString named = url.host(QUrl::FullyEncoded);
        if (named.contains(u':')) {
            named = u'[' + named + u']';
        }
        const bool defaultPortWritten = url.port(defaultPort) == defaultPort;
        netRequest.setRawHeader("Host",
                                (defaultPortWritten ? named : named + u':' + QString::number(url.port())).toUtf8());
        netRequest.setPeerVerifyName(url.host());
    }
    // The Host header above is an HTTP/1.1 notion; keep to it either way.
    netRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (request.caCertificates) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(*request.caCertificates);
        netRequest.setSslConfiguration(tls);
    }
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return netRequest;
}

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const HttpHeader &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            return pair.second;
        }
    }
    return {};
}

QString HttpError::text() const
{
    switch (kind) {
    case Kind::invalidUrl:
        return QStringLiteral("Invalid address: ") + detail;
    case Kind::invalidHeader:
        return QStringLiteral("Invalid value for the header ") + detail;
    case Kind::transport:
        return detail;
    case Kind::timedOut:
        return QStringLiteral("The request timed out.");
    case Kind::cancelled:
        return QStringLiteral("The request was cancelled.");
    case Kind::tooManyRedirects:
        return QStringLiteral("Too many redirects.");
    case Kind::insecureRedirect:
        return QStringLiteral("Refused a redirect from https to http: ") + detail;
    case Kind::bodyTooLarge:
        return QStringLiteral("The response is larger than ") + detail + QStringLiteral(" bytes.");
    case Kind::hostNotFound:
        return QStringLiteral("A server with the name ") + detail + QStringLiteral(" could not be found.");
    case Kind::refusedAddress:
        return QStringLiteral("Refused to connect to ") + detail + QStringLiteral(": a local or private address.");
    case Kind::sinkFailed:
        return QStringLiteral("Could not store the response: ") + detail;
    }
    return {};
}

QString httpStatusPhrase(int statusCode)
{
    static const std::pair<int, const char *> phrases[] = {
        {200, "OK"},
        {201, "Created"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {413, "Content Too Large"},
        {415, "Unsupported Media Type"},
        {422, "Unprocessable Content"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    for (const auto &[code, phrase] : phrases) {
        if (code == statusCode) {
            return QString::fromLatin1(phrase);
        }
    }
    return {};
}

std::expected<QUrl, HttpError> redirectTarget(const QUrl &from, const QByteArray &location)
{
    const QUrl target = from.resolved(QUrl::fromEncoded(location.trimmed()));
    if (!isWebAddress(target)) {
        return std::unexpected(error(HttpError::Kind::invalidUrl, target.toString()));
    }
    if (from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && target.scheme().toLower() == u"http") {
        return std::unexpected(error(HttpError::Kind::insecureRedirect, target.toString()));
    }
    return target;
}

std::expected<HttpResponse, HttpError> sendHttpRequest(const HttpRequest &request)
{
    if (!isWebAddress(request.url)) {
        return std::unexpected(error(HttpError::Kind::invalidUrl, request.url.toString()));
    }
    const PoolWait waiting; // for the network
    for (const HttpHeader &header : request.headers) {
        // A line break in a value (say, a pasted key) would smuggle in headers of its own.
        if (hasLineBreak(header.first) || hasLineBreak(header.second)) {
            return std::unexpected(error(HttpError::Kind::invalidHeader, QString::fromLatin1(header.first)));
        }
    }

    // A manager per call: it belongs to this thread, and redirects stay in our hands.
    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const QDeadlineTimer deadline(request.timeout);

    QUrl url = request.url;
    QByteArray method = request.method;
    QByteArray body = request.body;
    bool sendAuthorization = true;
    for (int redirects = 0;; ++redirects) {
        if (cancelRequested(request)) {
            return std::unexpected(error(HttpError::Kind::cancelled));
        }
        sendAuthorization = sendAuthorization && sameHost(url, request.url);
        const auto route = findRoute(url, request, deadline);
        if (!route) {
            return std::unexpected(route.error());
        }
        // The route's addresses in turn, as far as one refuses or does not take the request in its time: a name such
        // as "localhost" lists ::1 before 127.0.0.1 and a server may listen on one of them only, and a path may drop
        // packets (a broken IPv6 route). One that was only slow is tried again, without a limit, once none of the
        // others took the request; the last gets what is left of the deadline.
        QList<QHostAddress> attempts = route->addresses;
        const qsizetype firstRound = attempts.size();
        std::expected<HttpResponse, HttpError> response;
        for (qsizetype i = 0; i < attempts.size(); ++i) {
            if (route->proxy) {
                QNetworkProxy proxy = *route->proxy;
                proxy.setHostName(attempts.at(i).toString());
                manager.setProxy(proxy);
            } else {
                // The proxy configuration was asked here and named none.
                manager.setProxy(QNetworkProxy::NoProxy);
            }
            QNetworkRequest netRequest = routedRequest(url, *route, attempts.at(i), request);
            for (const HttpHeader &header : request.headers) {
                if (!sendAuthorization && header.first.compare("Authorization", Qt::CaseInsensitive) == 0) {
                    continue;
                }
                netRequest.setRawHeader(header.first, header.second);
            }
            const bool limited = i < firstRound && i + 1 < attempts.size();
            Unreached unreached = Unreached::no;
            response = exchange(manager, netRequest, method, body, deadline, request,
                                limited ? std::optional(kAddressAttemptTime) : std::nullopt, unreached);
            if (unreached == Unreached::no) {
                break;
            }
            if (unreached == Unreached::silent) {
                attempts.append(attempts.at(i));
            }
        }
        if (response) {
            response->url = url; // the address asked for, not the address connected to
        }
        if (!response || !isRedirectStatus(response->statusCode) || response->header("Location").isEmpty()) {
            return response;
        }
        if (redirects == request.maxRedirects) {
            return std::unexpected(error(HttpError::Kind::tooManyRedirects));
        }
        auto next = redirectTarget(url, response->header("Location"));
        if (!next) {
            return std::unexpected(next.error());
        }
        // As browsers do: 303 always, and 301/302 after a POST, continue as a GET without the body.
        const int status = response->statusCode;
        if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
            method = QByteArrayLiteral("GET");
            body.clear();
        }
        url = *next;
    }
}

} // namespace mivolk
