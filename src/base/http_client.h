#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <utility>

namespace mivolk {

using HttpHeader = std::pair<QByteArray, QByteArray>;

struct HttpRequest {
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url; // http or https with a host
    // Sent as given, except "Authorization", which goes only to the original host and is dropped for good at the
    // first redirect that leaves it.
    QList<HttpHeader> headers;
    QByteArray body;
    std::chrono::milliseconds timeout = std::chrono::seconds(30); // the whole exchange, redirects included
    qint64 maxBodyBytes = 10'000'000; // a longer body fails the request as soon as it is seen to be longer
    bool keepBody = true;             // false: the body is read and dropped, and no cap applies
    int maxRedirects = 5;
    std::function<bool()> isCancelled; // polled while waiting; may be empty
};

struct HttpResponse {
    int statusCode = 0;
    QUrl url; // the address that answered, after redirects
    QList<HttpHeader> headers;
    QByteArray body;

    // The first header of that name, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
};

struct HttpError {
    enum class Kind {
        invalidUrl,       // not http(s), or no host
        invalidHeader,    // a line break or NUL in a header name or value
        transport,        // no connection, refused, reset, TLS failure...: detail holds the network layer's text
        timedOut,         //
        cancelled,        //
        tooManyRedirects, //
        insecureRedirect, // https to http
        bodyTooLarge      // detail holds the cap
    };

    Kind kind = Kind::transport;
    QString detail;

    QString text() const;
    bool operator==(const HttpError &) const = default;
};

// Where a redirect answer of `from` with that Location leads, or why it must not be followed.
std::expected<QUrl, HttpError> redirectTarget(const QUrl &from, const QByteArray &location);

// Blocking: sends the request and waits for the whole answer, following redirects by hand. For worker threads (it
// runs its own event loop and its own network manager, so it also works on a thread with none). Any HTTP status is
// a response; only failures to get one are errors.
std::expected<HttpResponse, HttpError> sendHttpRequest(const HttpRequest &request);

} // namespace mivolk
