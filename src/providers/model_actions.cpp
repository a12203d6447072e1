/*
 * Runs the two actions of a model row: copying the model identifier, which may be handed on for an
 * automatic paste, and test-pinging the model's endpoint. The copy reaches the desktop only
 * through the bound ModelActionServices callbacks. The ping publishes progress under the row's
 * command id before it returns its outcome.
 */
#include "providers/model_actions.h"

#include "base/pasted_text.h"
#include "base/toast_manager.h"
#include "search/result_event_publisher.h"

namespace mivolk {

ModelCopyAction::ModelCopyAction(Fields fields, ModelActionServices services)
    : m_fields(std::move(fields)), m_services(std::move(services))
{
}

ActionResult ModelCopyAction::execute()
{
    // This cleaned text is what the clipboard, the success message and the paste data all receive,
    // so the three always match.
    const QString text = withoutControlCharacters(m_fields.modelId);
    if (m_services.copyToClipboard) {
        m_services.copyToClipboard(text);
    }
    if (!m_fields.autoPaste) {
        return ActionResult::success(QStringLiteral("Copied ") + text);
    }
    if (m_services.isAccessibilityTrusted && m_services.isAccessibilityTrusted()) {
        // No message and the text as data: the caller does the paste with this text, and the
        // executor's successNeedsPaste branch shows no toast.
        return ActionResult::successNeedsPaste(std::nullopt, ActionData::text(text));
    }
    // No paste possible: say how to paste, instead of a success toast.
    if (m_services.toasts) {
        m_services.toasts->showInfo(QStringLiteral("Copied! Paste manually with Ctrl+V"));
    }
    // A success without a message, so the executor adds no success toast on top of the info toast
    // just shown.
    return ActionResult::success();
}

ModelPingAction::ModelPingAction(QString id, QString displayName, QString modelId, QString endpointURL, QString apiKey,
                                 QString commandId, std::shared_ptr<ResultEventPublisher> eventPublisher,
                                 ModelAPIClient::Limits clientLimits)
    : m_id(std::move(id)), m_displayName(std::move(displayName)), m_modelId(std::move(modelId)),
      m_endpointURL(std::move(endpointURL)), m_apiKey(std::move(apiKey)), m_commandId(std::move(commandId)),
      m_eventPublisher(std::move(eventPublisher)), m_clientLimits(clientLimits)
{
}

ActionResult ModelPingAction::execute()
{
    const auto publish = [this](const ResultUpdateEvent &event) {
        if (m_eventPublisher) {
            m_eventPublisher->publishUpdate(event);
        }
    };
    // The loading event goes out first so the row shows progress during the blocking pingModel
    // call. Exactly one completed or failed event follows under the same command id.
    publish(ResultUpdateEvent::loading(m_commandId));
    // Only the limits are shared between tests, so one ping's connection state cannot affect the
    // next.
    const ModelAPIClient client(m_clientLimits); // a fresh client per test: nothing carries over
    if (client.pingModel(m_endpointURL, m_apiKey, m_modelId)) {
        publish(ResultUpdateEvent::completed(
            m_commandId, m_displayName, QStringLiteral("✅ Model is working"),
            SearchResultAccessory::status(QStringLiteral("Working"), QStringLiteral("green"))));
        return ActionResult::success(m_modelId + QStringLiteral(" is working correctly."));
    }
    publish(ResultUpdateEvent::failed(m_commandId, QStringLiteral("❌ Model ping failed")));
    return ActionResult::failure(QStringLiteral("Failed to ping ") + m_modelId + QStringLiteral("."));
}

} // namespace mivolk
