// The Providers tab's model over a real providers.json and settings.json in a temp home, with recorded toasts and
// folders shown. Shared by the model tests and the tab's widget tests.
#pragma once

#include "config/provider_config_store.h"
#include "config/settings_manager.h"
#include "platform/memory_secret_store.h"
#include "preferences/providers_tab_model.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "support/recording_file_revealer.h"
#include "support/secret_answers.h"
#include "support/temp_home.h"
#include "support/toast_recorder.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>

#include <memory>

namespace mivolk::test {

// A test base whose store, settings and models are all built over the same temp home, clock and
// recorders, so a test can check what a model wrote to disk and what it showed.
class ProvidersTabFixture : public TempHomeTest {
protected:
    QString providersFile() const { return m_home.configHome() + QStringLiteral("/Pexil/providers.json"); }

    void writeProviders(const QList<ProviderConfig> &providers)
    {
        QJsonArray array;
        for (const ProviderConfig &provider : providers) {
            array.append(provider.toJson());
        }
        // A failed write ends only this helper, not the test that called it.
        ASSERT_TRUE(writeFile(providersFile(), QJsonDocument(array).toJson()));
    }

    QList<ProviderConfig> storedProviders() const
    {
        QList<ProviderConfig> providers;
        // An unreadable file or one that is not a JSON array yields an empty list; entries that
        // fromJson rejects are dropped silently.
        for (const QJsonValue &value : QJsonDocument::fromJson(readFile(providersFile())).array()) {
            if (auto provider = ProviderConfig::fromJson(value.toObject())) {
                providers.append(*provider);
            }
        }
        return providers;
    }

    // Built on the first call and kept: the secrets argument counts only then, and later calls
    // return the same manager whatever they pass.
    SettingsManager &settings(SecretStore *secrets = nullptr)
    {
        if (!m_settings) {
            m_settings = std::make_unique<SettingsManager>(
                SettingsManager::Locations{m_home.configHome() + QStringLiteral("/Mivolk/"),
                                           m_home.path(QStringLiteral("Documents"))},
                secrets ? *secrets : m_secrets, m_clock);
        }
        return *m_settings;
    }

    // Shares m_clock with the settings, so advancing that one clock drives the timed work of both.
    ProviderConfigStore &store()
    {
        if (!m_store) {
            m_store = std::make_unique<ProviderConfigStore>(providersFile(), m_clock, m_home.home());
        }
        return *m_store;
    }

    ProvidersTabModel::Dependencies dependencies()
    {
        ProvidersTabModel::Dependencies deps;
        // Calling store() and settings() here creates them if needed, so every model made by this
        // fixture shares one store and one settings manager.
        deps.store = &store();
        deps.settings = &settings();
        deps.toasts = &m_toasts.manager();
        deps.fileRevealer = &m_revealer;
        deps.homeDirectory = m_home.home();
        // Each stored list is appended, so m_storedLists.size() counts how many times the model
        // stored providers.
        deps.onProvidersStored = [this](const QList<ProviderConfig> &providers) { m_storedLists.append(providers); };
        return deps;
    }

    std::unique_ptr<ProvidersTabModel> makeModel() { return std::make_unique<ProvidersTabModel>(dependencies()); }

    // The tab shown, and its first load done.
    std::unique_ptr<ProvidersTabModel> shownModel()
    {
        auto model = makeModel();
        model->tabShown();
        // A non-fatal check, so the model is still returned when the first load does not finish in
        // time.
        EXPECT_TRUE(waitForStore(*model));
        return model;
    }

    static bool waitForStore(const ProvidersTabModel &model)
    {
        // False when pending store work remains after the wait.
        return runEventsUntil([&] { return !model.hasPendingStoreWork(); });
    }

    QStringList toastMessages()
    {
        QStringList messages;
        for (const ToastContent &toast : m_toasts.shown()) {
            messages.append(toast.message);
        }
        return messages;
    }

    QString home(const QString &relative) const { return m_home.path(relative); }

    // Moves only when a test calls advance(), so nothing the store or settings schedule runs
    // before then.
    ManualScheduler m_clock;
    MemorySecretStore m_secrets;
    ToastRecorder m_toasts;
    RecordingFileRevealer m_revealer;
    QList<QList<ProviderConfig>> m_storedLists;
    std::unique_ptr<SettingsManager> m_settings;
    std::unique_ptr<ProviderConfigStore> m_store;
};

inline ProviderConfig provider(const QString &id, QMap<ToolCategory, QStringList> paths = {}, bool enabled = true,
                               const QString &name = {})
{
    // The name falls back to the id: provider("a") gives id "a", name "a", enabled, with no paths.
    return {id, name.isEmpty() ? id : name, enabled, std::move(paths)};
}

} // namespace mivolk::test
