#pragma once

#include "install/install_flow_coordinator.h"

#include <QtCore/QList>

#include <atomic>
#include <functional>
#include <memory>

namespace mivolk {

// Keeps the application's one install-flow coordinator. Empty until start-up has initialised it; the launcher and the
// install action read it at every use.
class InstallFlowCoordinatorHolder {
public:
    using Factory = std::function<std::unique_ptr<InstallFlowCoordinator>(const QList<ProviderConfig> &)>;

    explicit InstallFlowCoordinatorHolder(Factory factory);
    ~InstallFlowCoordinatorHolder();
    InstallFlowCoordinatorHolder(const InstallFlowCoordinatorHolder &) = delete;
    InstallFlowCoordinatorHolder &operator=(const InstallFlowCoordinatorHolder &) = delete;

    // GUI thread. The provider list is the coordinator's for its whole life; a later call replaces the coordinator.
    void initialize(const QList<ProviderConfig> &providerConfigs);
    // Any thread may ask whether there is one; only the GUI thread may use it.
    InstallFlowCoordinator *coordinator() const { return m_current.load(); }

private:
    Factory m_factory;
    std::unique_ptr<InstallFlowCoordinator> m_coordinator;
    std::atomic<InstallFlowCoordinator *> m_current = nullptr;
};

} // namespace mivolk
