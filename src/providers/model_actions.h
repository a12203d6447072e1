#pragma once

#include "search/command_action.h"
#include "system/model_api_client.h"

#include <functional>
#include <memory>

namespace mivolk {

class ResultEventPublisher;
class ToastManager;

// What the model rows use of the desktop; the application binds them.
struct ModelActionServices {
    std::function<void(const QString &)> copyToClipboard; // clears the clipboard, then sets the text; any thread
    std::function<bool()> isAccessibilityTrusted;         // any thread
    ToastManager *toasts = nullptr;
    ModelAPIClient::Limits clientLimits; // each model test makes a new client with these
};

// Copies a model identifier; with automatic paste on (and paste possible) the launcher pastes it after hiding.
class ModelCopyAction final : public DisplayableCommandAction {
public:
    struct Fields {
        QString id;
        QString displayName;
        std::optional<QString> iconName;
        std::optional<QString> keyboardShortcut;
        std::optional<QString> description;
        QString modelId;
        bool autoPaste = false;
        bool showsLoadingState = false;
    };

    ModelCopyAction(Fields fields, ModelActionServices services);

    QString id() const override { return m_fields.id; }
    bool showsLoadingState() const override { return m_fields.showsLoadingState; }
    ActionResult execute() override;
    QString displayName() const override { return m_fields.displayName; }
    std::optional<QString> iconName() const override { return m_fields.iconName; }
    std::optional<QString> keyboardShortcut() const override { return m_fields.keyboardShortcut; }
    std::optional<QString> description() const override { return m_fields.description; }

    const QString &modelId() const { return m_fields.modelId; }
    bool autoPaste() const { return m_fields.autoPaste; }

private:
    Fields m_fields;
    ModelActionServices m_services;
};

// Sends a test request to the model's endpoint and reports the answer on the row (through the event publisher,
// under the row's command id) and as the action's outcome.
class ModelPingAction final : public DisplayableCommandAction {
public:
    ModelPingAction(QString id, QString displayName, QString modelId, QString endpointURL, QString apiKey,
                    QString commandId, std::shared_ptr<ResultEventPublisher> eventPublisher,
                    ModelAPIClient::Limits clientLimits = {});

    QString id() const override { return m_id; }
    bool showsLoadingState() const override { return true; }
    ActionResult execute() override;
    QString displayName() const override { return m_displayName; }
    std::optional<QString> iconName() const override { return QStringLiteral("network"); }
    std::optional<QString> keyboardShortcut() const override { return QStringLiteral("Ctrl+T"); }
    std::optional<QString> description() const override { return QStringLiteral("Test model connection"); }

    const QString &modelId() const { return m_modelId; }
    const QString &endpointURL() const { return m_endpointURL; }
    const QString &commandId() const { return m_commandId; }

private:
    QString m_id;
    QString m_displayName;
    QString m_modelId;
    QString m_endpointURL;
    QString m_apiKey; // a secret: never logged or shown
    QString m_commandId;
    std::shared_ptr<ResultEventPublisher> m_eventPublisher;
    ModelAPIClient::Limits m_clientLimits;
};

} // namespace mivolk
