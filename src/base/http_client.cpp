#include "base/http_client.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <memory>
#include <optional>

namespace mivolk {

namespace {

constexpr qint64 kReadChunkBytes = 64 * 1024;
constexpr int kCancelPollMs = 50;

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
    return HttpError{kind, std::move(detail)};
}

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { delete reply; }
};

// One exchange without redirects.
std::expected<HttpResponse, HttpError> exchange(QNetworkAccessManager &manager, const QNetworkRequest &netRequest,
                                                const QByteArray &method, const QByteArray &body,
                                                const QDeadlineTimer &deadline, const HttpRequest &request)
{
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(manager.sendCustomRequest(netRequest, method, body));
    // A small read buffer makes the reply wait for us instead of holding a huge body in memory.
    reply->setReadBufferSize(kReadChunkBytes);

    QByteArray received;
    std::optional<HttpError> failure;
    QEventLoop loop;
    const auto fail = [&](HttpError why) {
        if (!failure) {
            failure = std::move(why);
            reply->abort();
        }
        loop.quit();
    };
    const auto tooLarge = [&] { fail(error(HttpError::Kind::bodyTooLarge, QString::number(request.maxBodyBytes))); };
    const auto drain = [&] {
        while (!failure && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kReadChunkBytes);
            if (!request.keepBody) {
                continue;
            }
            if (received.size() + chunk.size() > request.maxBodyBytes) {
                tooLarge();
                return;
            }
            received += chunk;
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

    QTimer cancelPoll;
    if (request.isCancelled) {
        QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
            if (request.isCancelled()) {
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
        return std::unexpected(*failure);
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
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
        sendAuthorization = sendAuthorization && sameHost(url, request.url);
        QNetworkRequest netRequest(url);
        netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const HttpHeader &header : request.headers) {
            if (!sendAuthorization && header.first.compare("Authorization", Qt::CaseInsensitive) == 0) {
                continue;
            }
            netRequest.setRawHeader(header.first, header.second);
        }

        auto response = exchange(manager, netRequest, method, body, deadline, request);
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
