#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <expected>
#include <stop_token>

namespace mivolk {

struct ModelAPIError {
    enum class Kind { networkError, decodingError, invalidURL, invalidResponse }; // case numbers 0..3

    Kind kind = Kind::networkError;
    QString detail;     // networkError: why no answer came, as the network layer says it; decodingError: what is wrong
    QString endpoint;   // the endpoint as "host:port"; invalidURL: the address as given
    int statusCode = 0; // invalidResponse: the HTTP status of the answer

    // The reason in words, with the endpoint: "Cannot reach 127.0.0.1:18080: connection refused",
    // "127.0.0.1:18080 answered 401 Unauthorized", "The answer is not a model list". The one description of a failed
    // model list: the launcher's error row and the provider sheet's test line both show it.
    QString localizedDescription() const;

    bool operator==(const ModelAPIError &) const = default;
};

// Talks to an OpenAI-compatible endpoint. Both calls block: run them on a worker thread. Keeps nothing between
// calls, so one client may serve several threads at once.
class ModelAPIClient {
public:
    struct Limits {
        std::chrono::milliseconds timeout = std::chrono::seconds(60);
        qint64 maxBodyBytes = 8'000'000; // a models list past this is refused, not read whole
        qsizetype maxModels = 5000;      // a longer list is refused as malformed
        std::stop_token stop{};          // the application's quit: a request under way ends then, as unanswered
    };

    ModelAPIClient() = default;
    explicit ModelAPIClient(Limits limits) : m_limits(limits) {}
    virtual ~ModelAPIClient() = default;

    // GET of the trimmed endpoint address; the "data"[]."id" values in order, duplicates kept.
    virtual std::expected<QStringList, ModelAPIError> fetchModels(const QString &endpointURL,
                                                                  const QString &apiKey) const;
    // POST of a one-message chat to "chat/completions" beside the endpoint; true only for status 200.
    virtual bool pingModel(const QString &endpointURL, const QString &apiKey, const QString &modelId) const;

    // The test address derived from the endpoint text as given (not trimmed).
    static QString chatCompletionsAddress(const QString &endpointURL);

private:
    Limits m_limits;
};

} // namespace mivolk
