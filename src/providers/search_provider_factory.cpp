/*
 * Assembles the launcher's five providers for one search from the long-lived services. The
 * auto-paste setting and the model endpoints are read once, at this moment.
 */
#include "providers/search_provider_factory.h"

#include "providers/global_library_result_provider.h"
#include "providers/model_result_provider.h"
#include "providers/system_command_provider.h"

namespace mivolk {

QList<std::shared_ptr<ResultProvider>> SearchProviderFactory::defaultProviders(
    std::function<void()> clearSearch, std::function<void()> onClose, const ToolsManager &toolsManager,
    std::shared_ptr<ResultEventPublisher> eventPublisher, const SearchProviderServices &services)
{
    // An unbound setting counts as off. The tools provider's lambda returns this captured value,
    // so toggling the setting mid-search changes nothing.
    const bool autoPaste = services.autoPasteEnabled && services.autoPasteEnabled();
    // Each call makes a fresh ModelAPIClient with the model actions' limits. An unbound
    // modelEndpoints gives an empty list, and then the model provider returns no rows.
    return {
        std::make_shared<GlobalLibraryResultProvider>(toolsManager, services.providerTargetPaths),
        std::make_shared<ToolsResultProvider>(toolsManager, services.pasteActionFactory,
                                              [autoPaste] { return autoPaste; }),
        std::make_shared<SystemCommandProvider>(SystemCommandProvider::Callbacks{
            std::move(clearSearch), std::move(onClose), services.showSettings, services.terminate}),
        std::make_shared<InstallCommandResultProvider>(services.installAction),
        std::make_shared<ModelResultProvider>(
            std::move(eventPublisher), std::make_shared<ModelAPIClient>(services.modelActions.clientLimits),
            services.modelEndpoints ? services.modelEndpoints() : QList<MivolkSettings::ModelProviderConfig>{},
            autoPaste, services.modelActions),
    };
}

} // namespace mivolk
