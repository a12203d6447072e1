/*
 * Owns the coordinator the factory makes and mirrors its address in an atomic, which other threads
 * read.
 */
#include "install/install_flow_coordinator_holder.h"

namespace mivolk {

InstallFlowCoordinatorHolder::InstallFlowCoordinatorHolder(Factory factory) : m_factory(std::move(factory)) {}

InstallFlowCoordinatorHolder::~InstallFlowCoordinatorHolder()
{
    // Cleared in the body, before the members are destroyed, so readers see null before the
    // coordinator goes.
    m_current = nullptr;
}

void InstallFlowCoordinatorHolder::initialize(const QList<ProviderConfig> &providerConfigs)
{
    std::unique_ptr<InstallFlowCoordinator> made = m_factory ? m_factory(providerConfigs) : nullptr;
    m_current = made.get();
    m_coordinator = std::move(made);
}

} // namespace mivolk
