/*
 * Turns one install download into a single call. fetch builds an HttpRequest from the client's
 * settings and the per-call options, strips credentials from the URL, and adds a bearer token only
 * when the host as the user typed it is the API host. It then hands the request to
 * sendHttpRequest. mapHttpError converts transport errors into either a NetworkLoadError with a
 * fixed code and English text, or a fetcher error. The constructor falls back to
 * isPrivateNetworkAddress when no refuseAddress rule is given.
 */
#include "install/network_client.h"

#include "base/private_address.h"

#include <QtCore/QRegularExpression>

namespace mivolk {

namespace {

using Kind = RemoteLibraryItemFetchError::Kind;

FetchFailure loadError(int code, const QString &description)
{
    return NetworkLoadError{code, description};
}

// refusedAddress and bodyTooLarge become fetcher errors rather than load errors. invalidHeader and
// sinkFailed keep the HttpError's own text under code -1.
FetchFailure mapHttpError(const HttpError &error, qint64 maxBodyBytes)
{
    switch (error.kind) {
    case HttpError::Kind::timedOut:
        return loadError(-1001, QStringLiteral("The request timed out."));
    case HttpError::Kind::cancelled:
        return loadError(-999, QStringLiteral("The request was cancelled."));
    case HttpError::Kind::hostNotFound:
        return loadError(-1003, QStringLiteral("A server with the specified hostname could not be found."));
    case HttpError::Kind::transport:
        return loadError(-1004, QStringLiteral("Could not reach the server: ") + error.detail);
    case HttpError::Kind::tooManyRedirects:
        return loadError(-1007, QStringLiteral("Too many HTTP redirects."));
    case HttpError::Kind::insecureRedirect:
        return loadError(-1022, QStringLiteral("Refused a redirect from HTTPS to plain HTTP."));
    case HttpError::Kind::invalidUrl:
        return loadError(-1000, QStringLiteral("Bad address: ") + error.detail);
    case HttpError::Kind::refusedAddress:
        return RemoteLibraryItemFetchError::of(Kind::localhostOrPrivateNetwork);
    case HttpError::Kind::bodyTooLarge:
        // Aborted as soon as it was seen to be longer: its whole size is never known.
        return RemoteLibraryItemFetchError::fileTooLarge(maxBodyBytes + 1, maxBodyBytes);
    case HttpError::Kind::invalidHeader:
    case HttpError::Kind::sinkFailed:
        return loadError(-1, error.text());
    }
    // Reached only for a kind value outside the listed enumerators, such as an integer cast to the
    // enum.
    return loadError(-1, error.text());
}

// Keeps the part before the first ';', trimmed and lower-cased: "Text/HTML; charset=utf-8" gives
// "text/html". An empty or missing header gives nullopt.
std::optional<QString> mimeType(const QByteArray &contentType)
{
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromLatin1(type));
}

} // namespace

QString errorDescription(const FetchFailure &failure)
{
    // A NetworkLoadError carries its own text. The other two alternatives go to the
    // errorDescription overload for their own type.
    return std::visit(
        [](const auto &error) -> QString {
            if constexpr (std::is_same_v<std::decay_t<decltype(error)>, NetworkLoadError>) {
                return error.description;
            } else {
                return errorDescription(error);
            }
        },
        failure);
}

InstallNetworkClient::InstallNetworkClient(InstallNetworkSettings settings) : m_settings(std::move(settings))
{
    if (!m_settings.refuseAddress) {
        m_settings.refuseAddress = [](const QHostAddress &address) { return isPrivateNetworkAddress(address); };
    }
}

QString InstallNetworkClient::hostAsWritten(const QString &addressText)
{
    const qsizetype schemeEnd = addressText.indexOf(QLatin1String("://"));
    if (schemeEnd < 0) {
        return {};
    }
    QString authority = addressText.mid(schemeEnd + 3);
    const qsizetype authorityEnd = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (authorityEnd >= 0) {
        authority.truncate(authorityEnd);
    }
    // With no '@', lastIndexOf returns -1, so +1 keeps the whole authority.
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    if (authority.startsWith(QLatin1Char('['))) {
        return authority.left(authority.indexOf(QLatin1Char(']')) + 1);
    }
    return authority.left(authority.indexOf(QLatin1Char(':')) >= 0 ? authority.indexOf(QLatin1Char(':'))
                                                                   : authority.size());
}

std::expected<NetworkResponse, FetchFailure> InstallNetworkClient::fetch(const QUrl &url,
                                                                         const NetworkFetchOptions &options) const
{
    HttpRequest request;
    request.url = url;
    request.url.setUserInfo({}); // credentials in an address are never sent
    request.timeout = m_settings.timeout;
    request.maxBodyBytes = options.maxBodyBytes;
    request.bodySink = options.bodySink;
    request.isCancelled = options.isCancelled;
    request.stop = m_settings.stop;
    request.refuseAddress = m_settings.refuseAddress;
    request.resolver = m_settings.resolver;
    request.connectPort = m_settings.connectPort;
    request.caCertificates = m_settings.caCertificates;

    // Comparing the host as typed means case is not folded, so "API.host" does not match
    // "api.host". Without address text, the URL's encoded host is used instead.
    const QString writtenHost =
        options.addressText.isEmpty() ? url.host(QUrl::FullyEncoded) : hostAsWritten(options.addressText);
    // accessToken is called afresh for each request, and a token of only whitespace adds no
    // header.
    if (!url.host().isEmpty() && writtenHost == m_settings.hosts.apiHost && m_settings.accessToken) {
        const QString token = m_settings.accessToken().trimmed();
        if (!token.isEmpty()) {
            request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()});
        }
    }

    auto response = sendHttpRequest(request);
    // A 2xx answer whose body overflowed still falls through to the fileTooLarge failure below.
    if (!response && response.error().kind == HttpError::Kind::bodyTooLarge &&
        (response.error().statusCode < 200 || response.error().statusCode > 299)) {
        // A failed answer is reported by its status, not by the size of its (dropped) body.
        NetworkResponse failed;
        failed.statusCode = response.error().statusCode;
        return failed;
    }
    if (!response) {
        return std::unexpected(mapHttpError(response.error(), options.maxBodyBytes));
    }
    NetworkResponse result;
    result.statusCode = response->statusCode;
    // The Content-Type header must be read here, before the next line moves the headers out of the
    // response.
    result.mimeType = mimeType(response->header("Content-Type"));
    result.headers = std::move(response->headers);
    result.body = std::move(response->body);
    return result;
}

} // namespace mivolk
