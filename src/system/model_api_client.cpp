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

QList<HttpHeader> headers(const QString &apiKey)
{
    return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + apiKey.toUtf8()},
            {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
}

ModelAPIError modelError(ModelAPIError::Kind kind, QString detail = {})
{
    return ModelAPIError{kind, std::move(detail)};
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
    if (entries.size() > maxModels) {
        return malformed(QStringLiteral("The answer lists more than %1 models.").arg(maxModels));
    }
    QStringList ids;
    ids.reserve(entries.size());
    for (const QJsonValue &entry : entries) {
        const QJsonValue id = entry.toObject().value(QLatin1String("id"));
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
    return QStringLiteral("The operation couldn’t be completed. (Mivolk.ModelAPIError error %1.)")
        .arg(static_cast<int>(kind));
}

std::expected<QStringList, ModelAPIError> ModelAPIClient::fetchModels(const QString &endpointURL,
                                                                      const QString &apiKey) const
{
    const QString address = endpointURL.trimmed();
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid()) {
        return std::unexpected(modelError(ModelAPIError::Kind::invalidURL));
    }
    HttpRequest request;
    request.url = url;
    request.headers = headers(apiKey);
    request.timeout = m_limits.timeout;
    request.maxBodyBytes = m_limits.maxBodyBytes;
    const auto response = sendHttpRequest(request);
    if (!response) {
        return std::unexpected(modelError(ModelAPIError::Kind::networkError, response.error().text()));
    }
    if (response->statusCode < 200 || response->statusCode > 299) {
        return std::unexpected(modelError(ModelAPIError::Kind::invalidResponse));
    }
    return decodeModels(response->body, m_limits.maxModels);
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
    request.keepBody = false; // only the status counts
    const auto response = sendHttpRequest(request);
    if (!response) {
        qCCritical(logger()).noquote() << QStringLiteral("Ping failed: ") + response.error().text();
        return false;
    }
    return response->statusCode == 200;
}

} // namespace mivolk
