#pragma once

#include "config/mivolk_settings.h"
#include "providers/model_actions.h"
#include "search/result_provider.h"

#include <QtCore/QHash>

#include <memory>
#include <mutex>
#include <optional>

namespace mivolk {

// Fetched model lists by endpoint id, in the endpoint's order. Lives as long as one search; nothing expires.
class ModelCache {
public:
    std::optional<QStringList> getModels(const QString &providerId) const;
    void setModels(const QStringList &models, const QString &providerId);

private:
    mutable std::mutex m_mutex;
    QHash<QString, QStringList> m_cachedModels;
};

// The language-model mode: when the query starts with an endpoint's trigger prefix, that endpoint's models,
// filtered by the rest of the query.
class ModelResultProvider : public ResultProvider {
public:
    // endpoints and autoPasteEnabled: the settings as of the search's start (they belong to the GUI thread).
    ModelResultProvider(std::shared_ptr<ResultEventPublisher> eventPublisher,
                        std::shared_ptr<const ModelAPIClient> apiClient,
                        QList<MivolkSettings::ModelProviderConfig> endpoints, bool autoPasteEnabled,
                        ModelActionServices services);

    // Blocks while the model list is fetched.
    QList<ScoredResult> getResults(const QString &query, const SearchContext &context) override;

    const ModelCache &cache() const { return m_cache; }

private:
    ScoredResult createModelResult(const QString &modelId, const MivolkSettings::ModelProviderConfig &endpoint,
                                   double score) const;
    static ScoredResult createErrorResult(const QString &error, const MivolkSettings::ModelProviderConfig &endpoint);

    std::shared_ptr<ResultEventPublisher> m_eventPublisher;
    ModelCache m_cache;
    std::shared_ptr<const ModelAPIClient> m_apiClient;
    QList<MivolkSettings::ModelProviderConfig> m_endpoints;
    bool m_autoPasteEnabled;
    ModelActionServices m_services;
};

} // namespace mivolk
