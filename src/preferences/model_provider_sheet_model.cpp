/*
 * Implements the sheet for adding or editing a model endpoint. The constructor copies the edited
 * record's texts into the fields, and each setter emits changed() only when its text really
 * changes. testConnection sends the current address and key to the fetch function on the pool, and
 * finishTest stores the outcome on the GUI thread through a watcher owned by the model. Settings
 * changes reach followStoredSecrets, which takes in a key the keychain answers with late.
 * saveProvider writes the record through the settings store and then marks its key as entered.
 */
#include "preferences/model_provider_sheet_model.h"

#include "config/settings_manager.h"
#include "preferences/secrets_note.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>
#include <QtCore/QThreadPool>

namespace mivolk {

ModelProviderSheetModel::ModelProviderSheetModel(SettingsManager &settings, std::optional<Record> editing,
                                                 FetchModels fetchModels, QThreadPool *pool, QObject *parent)
    : QObject(parent), m_settings(settings), m_editing(std::move(editing)), m_fetchModels(std::move(fetchModels)),
      m_pool(pool ? pool : QThreadPool::globalInstance())
{
    // With no fetch function given, each test builds a new ModelAPIClient and asks it for the
    // model list.
    if (!m_fetchModels) {
        m_fetchModels = [](const QString &endpointURL, const QString &apiKey) {
            return ModelAPIClient().fetchModels(endpointURL, apiKey);
        };
    }
    if (m_editing) {
        m_name = m_editing->name;
        m_triggerPrefix = m_editing->triggerPrefix;
        m_endpointURL = m_editing->endpointURL;
        m_apiKey = m_editing->apiKey;
    }
    // Every settings change reaches followStoredSecrets, and that includes a key the keychain
    // delivers after the sheet opened.
    connect(&m_settings, &SettingsManager::settingsChanged, this, &ModelProviderSheetModel::followStoredSecrets);
}

ModelProviderSheetModel::~ModelProviderSheetModel() = default;

QString ModelProviderSheetModel::title() const
{
    return isEditing() ? QStringLiteral("Edit Model Provider") : QStringLiteral("Add Model Provider");
}

QString ModelProviderSheetModel::confirmTitle() const
{
    return isEditing() ? QStringLiteral("Save") : QStringLiteral("Add");
}

QString ModelProviderSheetModel::endpointPlaceholder()
{
    return QStringLiteral("https://host/v1/models");
}

void ModelProviderSheetModel::setName(const QString &text)
{
    if (m_name != text) {
        m_name = text;
        Q_EMIT changed();
    }
}

void ModelProviderSheetModel::setTriggerPrefix(const QString &text)
{
    if (m_triggerPrefix != text) {
        m_triggerPrefix = text;
        Q_EMIT changed();
    }
}

void ModelProviderSheetModel::setEndpointURL(const QString &text)
{
    if (m_endpointURL != text) {
        m_endpointURL = text;
        Q_EMIT changed();
    }
}

void ModelProviderSheetModel::setApiKey(const QString &text)
{
    if (m_apiKey != text) {
        m_apiKey = text;
        Q_EMIT changed();
    }
}

bool ModelProviderSheetModel::canSave() const
{
    return !m_name.isEmpty() && !m_triggerPrefix.isEmpty() && !m_endpointURL.isEmpty();
}

bool ModelProviderSheetModel::canTest() const
{
    return !m_isTestingConnection && !m_endpointURL.isEmpty() && !m_apiKey.isEmpty();
}

QString ModelProviderSheetModel::apiKeyNote() const
{
    // When adding there is no id yet, so no stored account is named.
    return secretsNote(m_settings.secretKeeping(m_editing ? SettingsManager::apiKeyAccount(m_editing->id) : QString()));
}

void ModelProviderSheetModel::followStoredSecrets()
{
    if (m_editing) {
        for (const Record &stored : m_settings.settings().modelProviders) {
            if (stored.id != m_editing->id) {
                continue;
            }
            // A key the keychain answered with after the sheet opened shows, unless another was typed here, or
            // the address was changed here: the key was stored for the address the endpoint has.
            if (stored.apiKey != m_editing->apiKey) {
                // Example: the sheet opened with key "a" for endpoint E, and the keychain later
                // answers "k". If the field still reads "a" and the address is still E, the field
                // becomes "k". If "x" was typed, the field keeps "x".
                if (m_apiKey == m_editing->apiKey && m_endpointURL == stored.endpointURL) {
                    m_apiKey = stored.apiKey;
                }
                // The baseline follows the store either way, so later changes are compared with
                // what the store now holds.
                m_editing->apiKey = stored.apiKey;
            }
            break;
        }
    }
    Q_EMIT changed(); // the note may have changed too
}

void ModelProviderSheetModel::testConnection()
{
    if (!canTest()) {
        return;
    }
    // canTest is false until finishTest runs, so pressing the button again during a test does
    // nothing.
    m_isTestingConnection = true;
    m_testResult.reset();
    m_testSuccess = false;
    Q_EMIT changed();

    // The watcher goes with the sheet: a test that ends after the sheet closed touches nothing.
    auto *watcher = new QFutureWatcher<std::expected<QStringList, ModelAPIError>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        finishTest(watcher->result());
    });
    // QtConcurrent::run copies the address and key when the test starts, so edits made during the
    // test do not change what is fetched.
    watcher->setFuture(QtConcurrent::run(m_pool, m_fetchModels, m_endpointURL, m_apiKey));
}

void ModelProviderSheetModel::finishTest(const std::expected<QStringList, ModelAPIError> &outcome)
{
    if (outcome) {
        m_testSuccess = true;
        // Three identifiers give "Success: Fetched 3 models.".
        m_testResult =
            QStringLiteral("Success: Fetched ") + QString::number(outcome->size()) + QStringLiteral(" models.");
    } else {
        m_testSuccess = false;
        // The launcher's error row says the same of the same endpoint.
        m_testResult = QStringLiteral("Error: ") + outcome.error().localizedDescription();
    }
    m_isTestingConnection = false;
    Q_EMIT changed();
}

void ModelProviderSheetModel::saveProvider()
{
    // Editing keeps the record's id, so updateModelProvider replaces it in place. Adding gets a
    // new id from Record::make.
    const Record record = m_editing ? Record{m_editing->id, m_name, m_triggerPrefix, m_endpointURL, m_apiKey}
                                    : Record::make(m_name, m_triggerPrefix, m_endpointURL, m_apiKey);
    if (m_editing) {
        m_settings.updateModelProvider(record);
    } else {
        m_settings.addModelProvider(record);
    }
    // Saved, the key is entered: one the keychain refuses is asked for once.
    m_settings.secretEntryFinished(SettingsManager::apiKeyAccount(record.id));
}

} // namespace mivolk
