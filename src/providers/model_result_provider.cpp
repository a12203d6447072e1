/*
 * Serves the model-mode rows. It picks the first configured endpoint whose trigger prefix starts
 * the query and fetches that endpoint's model list once, keeping it in a mutex-guarded ModelCache
 * under the endpoint id. Each model that matches the rest of the query becomes a scored row, and a
 * failed fetch gives a single error row instead. A row's action is a MultiCommandAction: copying
 * is the primary action and a ping action is the secondary one, reachable by its id.
 */
#include "providers/model_result_provider.h"

namespace mivolk {

namespace {

// Unlike QString::trimmed, only spaces and tabs are removed, and only at the ends. For example, "
// gpt 4\t" becomes "gpt 4", and an all-blank text becomes empty because start meets end.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start))) {
        ++start;
    }
    while (end > start && blank(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

} // namespace

std::optional<QStringList> ModelCache::getModels(const QString &providerId) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_cachedModels.constFind(providerId);
    // Returns a copy of the cached list, so the caller uses it after the lock is released.
    return found == m_cachedModels.cend() ? std::nullopt : std::optional<QStringList>(*found);
}

void ModelCache::setModels(const QStringList &models, const QString &providerId)
{
    std::lock_guard lock(m_mutex);
    // An existing list under the same id is replaced.
    m_cachedModels.insert(providerId, models);
}

ModelResultProvider::ModelResultProvider(std::shared_ptr<ResultEventPublisher> eventPublisher,
                                         std::shared_ptr<const ModelAPIClient> apiClient,
                                         QList<MivolkSettings::ModelProviderConfig> endpoints, bool autoPasteEnabled,
                                         ModelActionServices services)
    : m_eventPublisher(std::move(eventPublisher)), m_apiClient(std::move(apiClient)), m_endpoints(std::move(endpoints)),
      m_autoPasteEnabled(autoPasteEnabled), m_services(std::move(services))
{
}

QList<ScoredResult> ModelResultProvider::getResults(const QString &query, const SearchContext &)
{
    // The query arrives lower-cased, so the prefix is compared without regard to case: a prefix typed with a
    // capital letter in the settings must still match.
    const auto endpoint = std::find_if(m_endpoints.cbegin(), m_endpoints.cend(), [&](const auto &candidate) {
        // find_if takes the first match in settings order. With prefixes "m" and "mo" listed in
        // that order, the query "mo gpt" goes to "m". An empty prefix matches every query.
        return query.startsWith(candidate.triggerPrefix, Qt::CaseInsensitive);
    });
    if (endpoint == m_endpoints.cend()) {
        return {};
    }
    // The filter is what follows the prefix. For example, prefix "llm" and query "llm  gpt " give
    // the filter "gpt".
    const QString filter = trimSpacesAndTabs(query.mid(endpoint->triggerPrefix.size()));

    std::optional<QStringList> models = m_cache.getModels(endpoint->id);
    if (!models) {
        // Only the first query for an endpoint reaches the network; later keystrokes in the same
        // search read the cache. A failed fetch stores nothing, so the next query tries again.
        const auto fetched = m_apiClient->fetchModels(endpoint->endpointURL, endpoint->apiKey);
        if (!fetched) {
            return {createErrorResult(fetched.error().localizedDescription(), *endpoint)};
        }
        m_cache.setModels(*fetched, endpoint->id);
        models = *fetched;
    }

    QList<ScoredResult> results;
    qsizetype position = 0;
    for (const QString &model : std::as_const(*models)) {
        // An empty filter keeps every model.
        if (!filter.isEmpty() && !model.contains(filter, Qt::CaseInsensitive)) {
            continue;
        }
        // A case-insensitive exact match scores 1.0. Other models score 0.9 minus 0.001 per model
        // kept before them, so they keep the endpoint's order. For example, with an empty filter,
        // models a, b and c score 0.9, 0.899 and 0.898. An exact match also advances position.
        const double score = model.compare(filter, Qt::CaseInsensitive) == 0 ? 1.0 : 0.9 - 0.001 * position;
        results.append(createModelResult(model, *endpoint, score));
        ++position;
    }
    return results;
}

ScoredResult ModelResultProvider::createModelResult(const QString &modelId,
                                                    const MivolkSettings::ModelProviderConfig &endpoint,
                                                    double score) const
{
    // The ping action publishes its updates under this id, and the row below carries the same id,
    // so the updates land on this row.
    const QString commandId = QStringLiteral("model.") + modelId;
    auto copy = std::make_shared<ModelCopyAction>(
        ModelCopyAction::Fields{QStringLiteral("copy.") + modelId, QStringLiteral("Copy ") + modelId,
                                QStringLiteral("doc.on.doc"), std::nullopt, QStringLiteral("Copy model ID"), modelId,
                                m_autoPasteEnabled, false},
        m_services);
    auto ping = std::make_shared<ModelPingAction>(QStringLiteral("ping.") + modelId, QStringLiteral("Test ") + modelId,
                                                  modelId, endpoint.endpointURL, endpoint.apiKey, commandId,
                                                  m_eventPublisher, m_services.clientLimits);
    // Copy is the primary action. The ping is the secondary one: the executor's executeAction runs
    // it when it is asked for the id "ping." plus the model id.
    auto action = std::make_shared<MultiCommandAction>(QStringLiteral("model.action.") + modelId, std::move(copy),
                                                       QList<std::shared_ptr<DisplayableCommandAction>>{ping});
    SearchResult result(modelId, QStringLiteral("Model from ") + endpoint.name,
                        SearchIcon::system(QStringLiteral("cpu")), SearchResultType::command, std::nullopt,
                        std::nullopt, std::nullopt, commandId, SearchResultAccessory::badge(endpoint.name),
                        std::move(action), endpoint.name);
    return {std::move(result), score};
}

ScoredResult ModelResultProvider::createErrorResult(const QString &error,
                                                    const MivolkSettings::ModelProviderConfig &endpoint)
{
    auto action = std::make_shared<InstantCommandAction>(QStringLiteral("error"), QStringLiteral("Error"), std::nullopt,
                                                         std::nullopt, std::nullopt, nullptr);
    SearchResult result(QStringLiteral("Error fetching models"), error,
                        SearchIcon::system(QStringLiteral("exclamationmark.triangle.fill")), SearchResultType::command,
                        std::nullopt, std::nullopt, std::nullopt, QStringLiteral("model.error.") + endpoint.id,
                        SearchResultAccessory::badge(QStringLiteral("Error")), std::move(action), endpoint.name);
    // Scored 1.0 so the error ranks like an exact match. Its command id comes from the endpoint
    // id, so each endpoint has at most one error row.
    return {std::move(result), 1.0};
}

} // namespace mivolk
