/*
 * Lists an OpenAI-compatible endpoint's models and tests one model with a tiny chat request, both
 * through the blocking sendHttpRequest with the client's limits. fetchModels checks the trimmed
 * address, sends a GET, and turns the reply into a list of ids or a ModelAPIError. pingModel
 * derives the chat address with chatCompletionsAddress and counts only a 200 status. Every failed
 * fetch sent to the network gets the "host:port" from endpointText, which localizedDescription
 * then puts into the sentence it shows.
 */
#include "system/model_api_client.h"

#include "base/http_client.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>

namespace mivolk {

namespace {

const QLoggingCategory &logger()
{
    static const QLoggingCategory category("com.Vellisto.pexil.ModelAPIClient");
    return category;
}

// An endpoint without a key gets no Authorization header at all: there is nothing to send, and an empty
// "Bearer " would still look like a credential to the server.
QList<HttpHeader> headers(const QString &apiKey)
{
    QList<HttpHeader> list{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    if (!apiKey.isEmpty()) {
        // prepend puts Authorization ahead of Content-Type in the header list.
        list.prepend({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + apiKey.toUtf8()});
    }
    return list;
}

ModelAPIError modelError(ModelAPIError::Kind kind, QString detail = {})
{
    // endpoint and statusCode start empty and 0; fetchModels fills in whichever of them the kind
    // uses.
    return ModelAPIError{kind, std::move(detail), {}, 0};
}

// "host:port" as a person writes it: the scheme's port when the address names none, IPv6 hosts in brackets.
QString endpointText(const QUrl &url)
{
    const QString host = url.host().contains(u':') ? u'[' + url.host() + u']' : url.host();
    const int defaultPort = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80;
    return host + u':' + QString::number(url.port(defaultPort));
}

// Why no answer came, as the end of a sentence: "connection refused", "the request timed out".
QString reasonInWords(const QString &networkText)
{
    QString text = networkText.trimmed();
    // Every trailing point goes, so "Connection refused." becomes "connection refused" and fits in
    // the middle of a sentence.
    while (text.endsWith(u'.')) {
        text.chop(1);
    }
    if (!text.isEmpty() && !(text.size() > 1 && text.at(1).isUpper())) { // keeps "TLS ..." and the like
        text[0] = text.at(0).toLower();
    }
    // An empty or all-dot text would leave "Cannot reach host:port: " with nothing after it.
    return text.isEmpty() ? QStringLiteral("no answer") : text;
}

std::expected<QStringList, ModelAPIError> decodeModels(const QByteArray &body, qsizetype maxModels)
{
    const auto malformed = [](const QString &why) {
        return std::unexpected(modelError(ModelAPIError::Kind::decodingError, why));
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return malformed(parseError.errorString());
    }
    if (!document.isObject()) {
        return malformed(QStringLiteral("The answer is not a JSON object."));
    }
    const QJsonValue data = document.object().value(QLatin1String("data"));
    if (!data.isArray()) {
        return malformed(QStringLiteral("The answer has no \"data\" list."));
    }
    const QJsonArray entries = data.toArray();
    // The count is checked before reserve, so an oversized list allocates nothing; with the
    // default of 5000, a list of 5001 is refused.
    if (entries.size() > maxModels) {
        return malformed(QStringLiteral("The answer lists more than %1 models.").arg(maxModels));
    }
    QStringList ids;
    ids.reserve(entries.size());
    for (const QJsonValue &entry : entries) {
        const QJsonValue id = entry.toObject().value(QLatin1String("id"));
        // A non-object entry turns into an empty object, so its id is undefined and it fails this
        // same check; one bad entry rejects the whole list.
        if (!entry.isObject() || !id.isString()) {
            return malformed(QStringLiteral("A model entry has no text \"id\"."));
        }
        ids.append(id.toString());
    }
    return ids;
}

} // namespace

QString ModelAPIError::localizedDescription() const
{
    switch (kind) {
    case Kind::networkError:
        return QStringLiteral("Cannot reach ") + endpoint + QStringLiteral(": ") + reasonInWords(detail);
    case Kind::invalidResponse: {
        const QString phrase = httpStatusPhrase(statusCode);
        return endpoint + QStringLiteral(" answered ") + QString::number(statusCode) +
               (phrase.isEmpty() ? QString() : u' ' + phrase);
    }
    case Kind::decodingError:
        return QStringLiteral("The answer is not a model list");
    case Kind::invalidURL:
        return endpoint.trimmed().isEmpty() ? QStringLiteral("The endpoint has no address")
                                            : QStringLiteral("Not an endpoint address: ") + endpoint.trimmed();
    }
    // Reached only for a kind value outside the four enumerators.
    return {};
}

std::expected<QStringList, ModelAPIError> ModelAPIClient::fetchModels(const QString &endpointURL,
                                                                      const QString &apiKey) const
{
    const QString address = endpointURL.trimmed();
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid()) {
        // The address as given goes into endpoint because an unparsable address has no host or
        // port to show.
        ModelAPIError error = modelError(ModelAPIError::Kind::invalidURL);
        error.endpoint = address;
        return std::unexpected(error);
    }
    HttpRequest request;
    request.url = url;
    request.headers = headers(apiKey);
    request.timeout = m_limits.timeout;
    request.stop = m_limits.stop;
    request.maxBodyBytes = m_limits.maxBodyBytes;
    const auto response = sendHttpRequest(request);
    // Starts holding an empty list; each of the three branches below replaces it.
    std::expected<QStringList, ModelAPIError> models;
    if (!response) {
        models = std::unexpected(modelError(ModelAPIError::Kind::networkError, response.error().text()));
    } else if (response->statusCode < 200 || response->statusCode > 299) {
        ModelAPIError error = modelError(ModelAPIError::Kind::invalidResponse);
        error.statusCode = response->statusCode;
        models = std::unexpected(error);
    } else {
        models = decodeModels(response->body, m_limits.maxModels);
    }
    if (!models) {
        // Only failures reach this line, so a successful list never pays for formatting;
        // invalidURL returned earlier and keeps its raw address.
        models.error().endpoint = endpointText(url);
    }
    return models;
}

QString ModelAPIClient::chatCompletionsAddress(const QString &endpointURL)
{
    QString address = endpointURL;
    if (address.endsWith(u"/models")) {
        address.chop(7);
    }
    if (!address.endsWith(u'/')) {
        address += u'/';
    }
    return address + QStringLiteral("chat/completions");
}

bool ModelAPIClient::pingModel(const QString &endpointURL, const QString &apiKey, const QString &modelId) const
{
    // Unlike fetchModels, the text is not trimmed, so surrounding white space can make the URL
    // invalid and the ping false.
    const QUrl url(chatCompletionsAddress(endpointURL), QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")},
                              {QStringLiteral("content"), QStringLiteral("Ping")}};
    const QJsonObject body{{QStringLiteral("model"), modelId},
                           {QStringLiteral("messages"), QJsonArray{message}},
                           {QStringLiteral("max_tokens"), 5}};
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = url;
    request.headers = headers(apiKey);
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = m_limits.timeout;
    request.stop = m_limits.stop;
    request.keepBody = false; // only the status counts
    const auto response = sendHttpRequest(request);
    if (!response) {
        // A failure with no answer is logged; a non-200 answer is only reported by the false
        // return.
        qCCritical(logger()).noquote() << QStringLiteral("Ping failed: ") + response.error().text();
        return false;
    }
    return response->statusCode == 200;
}

} // namespace mivolk
