#pragma once

#include "config/mivolk_settings.h"
#include "system/model_api_client.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <expected>
#include <functional>
#include <optional>

class QThreadPool;

namespace mivolk {

class SettingsManager;

// The sheet that adds a language-model endpoint or edits one: four texts stored exactly as typed, and a test that
// fetches the endpoint's model list. The test runs on a worker thread; its outcome is dropped when the sheet is
// gone. GUI thread.
class ModelProviderSheetModel : public QObject {
    Q_OBJECT
public:
    using Record = MivolkSettings::ModelProviderConfig;
    // Blocking: the endpoint's model identifiers (ModelAPIClient::fetchModels by default).
    using FetchModels = std::function<std::expected<QStringList, ModelAPIError>(const QString &, const QString &)>;

    // editing: none to add a new endpoint. pool: none for the global pool.
    ModelProviderSheetModel(SettingsManager &settings, std::optional<Record> editing, FetchModels fetchModels = {},
                            QThreadPool *pool = nullptr, QObject *parent = nullptr);
    ~ModelProviderSheetModel() override;

    bool isEditing() const { return m_editing.has_value(); }
    QString title() const;        // "Add Model Provider" / "Edit Model Provider"
    QString confirmTitle() const; // "Add" / "Save"
    // What the empty "Endpoint URL" field shows: the client asks the address as typed for the model list, so the
    // example is a model list's own address, not the API's base.
    static QString endpointPlaceholder();

    QString name() const { return m_name; }
    QString triggerPrefix() const { return m_triggerPrefix; }
    QString endpointURL() const { return m_endpointURL; }
    QString apiKey() const { return m_apiKey; }
    void setName(const QString &text);
    void setTriggerPrefix(const QString &text);
    void setEndpointURL(const QString &text);
    void setApiKey(const QString &text);

    // Name, trigger prefix and address filled (spaces count); the key is not needed.
    bool canSave() const;
    // Not testing, and an address and a key to test with.
    bool canTest() const;

    bool isTestingConnection() const { return m_isTestingConnection; }
    std::optional<QString> testResult() const { return m_testResult; }
    bool testSuccess() const { return m_testSuccess; }
    // The line under the key: the keychain has not answered yet, has not taken the edited endpoint's key (and what
    // becomes of it), or no Secret Service keeps secrets; empty while they are kept.
    QString apiKeyNote() const;

    // Starts a test with the texts as they are; returns at once.
    void testConnection();
    // Adds the endpoint (with a new id) or replaces the edited one in place, and saves the settings; its key is then
    // entered (SettingsManager::secretEntryFinished).
    void saveProvider();

Q_SIGNALS:
    void changed();

private:
    void finishTest(const std::expected<QStringList, ModelAPIError> &outcome);
    void followStoredSecrets();

    SettingsManager &m_settings;
    std::optional<Record> m_editing;
    FetchModels m_fetchModels;
    QThreadPool *m_pool;
    QString m_name;
    QString m_triggerPrefix;
    QString m_endpointURL;
    QString m_apiKey;
    bool m_isTestingConnection = false;
    std::optional<QString> m_testResult;
    bool m_testSuccess = false;
};

} // namespace mivolk
