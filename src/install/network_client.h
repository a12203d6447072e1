#pragma once

#include "base/http_client.h"
#include "install/code_host.h"
#include "install/remote_fetch_error.h"
#include "install/zip_archive_extractor.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslCertificate>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <variant>

class QIODevice;

namespace mivolk {

// A failure of the loading layer itself (no connection, time-out, TLS, ...), with the code and fixed English text
// that the install error presentation reads: -1001 timed out, -999 cancelled, -1003 host not found, -1004 could not
// connect, -1007 too many redirects, -1022 insecure redirect, -1000 bad address, -1 anything else.
struct NetworkLoadError {
    int code = -1;
    QString description;

    bool operator==(const NetworkLoadError &) const = default;
};

// Whatever can end a fetch: the fetcher's own errors, the loading layer's, the archive tool's.
using FetchFailure = std::variant<RemoteLibraryItemFetchError, NetworkLoadError, ZipArchiveError>;
QString errorDescription(const FetchFailure &failure);

struct NetworkResponse {
    int statusCode = 0;
    QList<HttpHeader> headers;
    QByteArray body;                 // empty when the body went to a sink
    std::optional<QString> mimeType; // Content-Type without parameters
};

struct NetworkFetchOptions {
    QString addressText;               // the address as the user wrote it, for the token's host test; may be empty
    qint64 maxBodyBytes = 1'000'000;   // a longer body is aborted, never downloaded whole
    QIODevice *bodySink = nullptr;     // set: the body is streamed here
    std::function<bool()> isCancelled; // may be empty
};

// The seam every download of the install flow goes through. Returns any HTTP status as a response.
class NetworkClient {
public:
    virtual ~NetworkClient() = default;
    virtual std::expected<NetworkResponse, FetchFailure> fetch(const QUrl &url,
                                                               const NetworkFetchOptions &options) const = 0;
};

struct InstallNetworkSettings {
    CodeHostConfig hosts;
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
    std::function<QString()> accessToken; // read afresh for every request to the API host; may be empty
    // Every host, the first and each redirect's, is resolved and refused when an address is local or private.
    std::function<bool(const QHostAddress &)> refuseAddress;
    std::stop_token stop{}; // the application's quit: a download under way is aborted, a later one fails as cancelled
    // Tests only: the names' addresses, one port for every host, and the only trusted certificate authorities.
    std::function<QList<QHostAddress>(const QString &host)> resolver;
    std::optional<quint16> connectPort;
    std::optional<QList<QSslCertificate>> caCertificates;
};

// HTTPS GET with a time-out, redirects by hand (at most 5, never to http, the token dropped at any change of host),
// the body streamed under a hard cap. The token goes only to the API host as written, trimmed, when not empty.
class InstallNetworkClient final : public NetworkClient {
public:
    // Without a refuseAddress rule, local and private addresses are refused.
    explicit InstallNetworkClient(InstallNetworkSettings settings);

    std::expected<NetworkResponse, FetchFailure> fetch(const QUrl &url,
                                                       const NetworkFetchOptions &options) const override;

    // The host of an address text exactly as written (no case folding), without user information or port.
    static QString hostAsWritten(const QString &addressText);

private:
    InstallNetworkSettings m_settings;
};

} // namespace mivolk
