#pragma once

#include "config/mivolk_settings.h"
#include "providers/install_command_result_provider.h"
#include "providers/model_actions.h"
#include "search/result_provider.h"
#include "search/tools_result_provider.h"

#include <functional>
#include <memory>

namespace mivolk {

class ProviderTargetPaths;
class ResultEventPublisher;
class ToolsManager;

// The long-lived services the launcher's providers are built over; the application fills it once.
struct SearchProviderServices {
    const ProviderTargetPaths *providerTargetPaths = nullptr; // none: the default path rules
    PasteActionFactory pasteActionFactory;                    // the tool rows' copy-and-paste action
    std::function<bool()> autoPasteEnabled;                   // the setting, read when the providers are made
    std::function<void()> showSettings;
    std::function<void()> terminate;
    InstallActionFactory installAction;                                         // the install preview row's action
    std::function<QList<MivolkSettings::ModelProviderConfig>()> modelEndpoints; // with their keys
    ModelActionServices modelActions;
};

// How the launcher's search is put together.
struct SearchProviderFactory {
    // The five built-in providers in search order: library, tools, system commands, install preview, language
    // models. Every call makes new providers (so a new, empty model-list cache); call it on the GUI thread, once per
    // search.
    static QList<std::shared_ptr<ResultProvider>>
    defaultProviders(std::function<void()> clearSearch, std::function<void()> onClose, const ToolsManager &toolsManager,
                     std::shared_ptr<ResultEventPublisher> eventPublisher, const SearchProviderServices &services);
};

} // namespace mivolk
