/*
 * Builds the factory for the settings window's Providers tab. Each call fills the model's
 * dependencies from the container, gives it a model fetcher bound to the quit token and a hook
 * that passes stored providers on, and wraps the view in a page with shown and hidden hooks.
 */
#include "app/providers_tab_assembly.h"

#include "app/service_container.h"
#include "preferences/providers_tab_model.h"
#include "system/model_api_client.h"
#include "ui/preferences/providers/providers_tab_view.h"

#include <QtCore/QDir>

namespace mivolk {

SettingsTabFactory makeProvidersTabFactory(ServiceContainer &container)
{
    return [&container] {
        ProvidersTabModel::Dependencies deps;
        deps.store = &container.providerConfigStore();
        deps.settings = &container.settingsManager();
        deps.toasts = &container.toastManager();
        deps.fileRevealer = &container.fileRevealer();
        // An empty homeDirectory option means the user's real home folder.
        deps.homeDirectory =
            container.options().homeDirectory.isEmpty() ? QDir::homePath() : container.options().homeDirectory;
        ModelAPIClient::Limits limits;
        // Each fetch builds a fresh client from these limits, whose stop is the container's quit
        // token.
        limits.stop = container.quitToken();
        deps.fetchModels = [limits](const QString &endpointURL, const QString &apiKey) {
            return ModelAPIClient(limits).fetchModels(endpointURL, apiKey);
        };
        deps.onProvidersStored = [&container](const QList<ProviderConfig> &providers) {
            // The holder is checked because the container's destructor clears the start-up
            // services; with none, the stored list goes nowhere.
            if (InstallFlowHolder *holder = container.startupServices().installFlow.get()) {
                holder->initialize(providers);
            }
        };
        // Kept raw for the shown and hidden hooks below; page.widget takes ownership on the next
        // lines.
        auto *view = new ProvidersTabView(std::make_unique<ProvidersTabModel>(std::move(deps)));
        SettingsTabPage page;
        page.widget.reset(view);
        page.shown = [view] { view->tabShown(); };
        page.hidden = [view] { view->tabHidden(); };
        return page;
    };
}

} // namespace mivolk
