#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslCertificate>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

class QIODevice;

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
    // A stop request (the application's quit) ends the request as cancelled: one under way is aborted, a later one is
    // not sent.
    std::stop_token stop{};
    // Set: the body is written here as it arrives (the cap still applies) and the response's body stays empty.
    QIODevice *bodySink = nullptr;

    // Connecting. Every host (the first and each redirect's) is found on a thread that the stop and the deadline stop
    // waiting for (a name server that does not answer holds up neither a request past its time-out nor the quit, as a
    // lookup of the network layer's own would). Without refuseAddress, the proxy the environment or the desktop names
    // for the address is asked first; when there is one, the request goes through it by name, for the proxy to
    // resolve, and only the proxy's own name is looked up here. Otherwise the host is looked up here, its addresses
    // judged, and the connection made to a checked address itself, so that a second lookup cannot lead elsewhere (with
    // refuseAddress, through the proxy named for that address, if any, which gets the address; its own name is looked
    // up here too); TLS still verifies the host name. The addresses (the host's or the proxy's) are tried in turn:
    // the next when one refuses, or when it has not taken the request within a couple of seconds.
    std::function<bool(const QHostAddress &)> refuseAddress; // true: the host is refused, nothing is sent
    // empty: the system's resolver. Called on a thread of its own, which a stop or the deadline stops waiting for: it
    // may still run after the request ended, so it owns what it uses.
    std::function<QList<QHostAddress>(const QString &host)> resolver;
    std::optional<quint16> connectPort; // tests: one loopback port for every host reached without a proxy
    // Set: the only certificate authorities trusted for https (tests trust their own); unset: the system's.
    std::optional<QList<QSslCertificate>> caCertificates;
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
        bodyTooLarge,     // detail holds the cap
        hostNotFound,     // detail holds the host
        refusedAddress,   // the host resolves to an address the request refuses: detail holds the host
        sinkFailed        // the body could not be written to its sink
    };

    Kind kind = Kind::transport;
    QString detail;
    int statusCode = 0; // bodyTooLarge: the status of the answer whose body was cut off

    QString text() const;
    bool operator==(const HttpError &) const = default;
};

// The standard reason phrase of an HTTP status ("Unauthorized" for 401); empty for a status without one here.
QString httpStatusPhrase(int statusCode);

// Where a redirect answer of `from` with that Location leads, or why it must not be followed.
std::expected<QUrl, HttpError> redirectTarget(const QUrl &from, const QByteArray &location);

// Blocking: sends the request and waits for the whole answer, following redirects by hand. For worker threads (it
// runs its own event loop and its own network manager, so it also works on a thread with none). Any HTTP status is
// a response; only failures to get one are errors.
std::expected<HttpResponse, HttpError> sendHttpRequest(const HttpRequest &request);

} // namespace mivolk
