/*
 * Builds the default install stages (fetch, classify, resolve targets, install, refresh) by
 * wrapping the remote fetcher, the classifier, the target resolver and the install service in
 * small callable objects. defaultInstallFlowStages fills in any service left unset: a network
 * client built from the given hosts and token, the shared local file operations, a process-wide Qt
 * trash, and an empty project loader when there is no registry. Each wrapper forwards its call to
 * the service it holds. The resolver reloads projects on every call, so registry changes between
 * resolutions are seen. InstallFlowCoordinator::create hands the assembled stages to a new
 * coordinator.
 */
#include "install/install_flow_stages.h"

#include "platform/qt_trash.h"
#include "projects/local_file_operations.h"
#include "projects/project_registry_store.h"

namespace mivolk {

DefaultInstallFlowFetcher::DefaultInstallFlowFetcher(std::shared_ptr<const NetworkClient> networkClient,
                                                     CodeHostConfig hosts, ZipArchiveExtractor extractor)
    : m_fetcher(std::make_shared<const RemoteLibraryItemFetcher>(std::move(networkClient), std::move(hosts),
                                                                 std::move(extractor)))
{
}

std::expected<RemoteItemFetchResult, FetchFailure>
DefaultInstallFlowFetcher::operator()(const QUrl &url, const QString &providerId, const QString &addressText,
                                      const std::function<bool()> &isCancelled) const
{
    // The fetcher takes the cancel check before the address text, the reverse of this operator's
    // parameter order.
    return m_fetcher->fetch(url, providerId, isCancelled, addressText);
}

ClassificationResult DefaultInstallFlowClassifier::operator()(const RemoteItemPayload &payload,
                                                              const QString &providerId,
                                                              std::optional<ToolCategory> forcedCategory) const
{
    // A fresh classifier is made for each call; this struct holds no state.
    return RemoteLibraryItemClassifier().classify(payload, providerId, forcedCategory);
}

RegistryBackedInstallFlowResolver::RegistryBackedInstallFlowResolver(QList<ProviderConfig> providerConfigs,
                                                                     LoadProjects loadProjects,
                                                                     ProviderTargetPaths paths)
    : m_providerConfigs(std::move(providerConfigs)), m_loadProjects(std::move(loadProjects)), m_paths(std::move(paths))
{
}

RegistryBackedInstallFlowResolver::LoadProjects
RegistryBackedInstallFlowResolver::validProjectsOf(const ProjectRegistryStore &registry)
{
    // The registry is captured by reference, so it must outlive the resolver and every stage set
    // that copies this loader.
    return [&registry] {
        QList<Project> projects = registry.validateAllProjectStatuses();
        // Statuses are revalidated first; removeIf drops every project that is not valid and keeps
        // the registry order of the rest.
        projects.removeIf([](const Project &project) { return project.status != ProjectStatus::valid; });
        return projects;
    };
}

QList<InstallTargetOption> RegistryBackedInstallFlowResolver::operator()(const TargetResolutionInput &input) const
{
    // With no loader (no registry was given), the resolver receives an empty project list.
    const QList<Project> projects = m_loadProjects ? m_loadProjects() : QList<Project>{};
    // A new resolver is built on every call from the fixed provider configs and the freshly loaded
    // projects.
    return ProviderInstallTargetResolver::create(m_providerConfigs, projects, m_paths).resolveTargets(input);
}

DefaultInstallFlowInstaller::DefaultInstallFlowInstaller(FileOperations &fileOps, Trash &trash)
    : m_service(std::make_shared<const LibraryItemInstallService>(fileOps, trash))
{
}

LibraryInstallSummary DefaultInstallFlowInstaller::operator()(const RemoteItemPayload &payload,
                                                              const QList<InstallTargetOption> &targets,
                                                              InstallConflictPolicy policy) const
{
    return m_service->install(payload, targets, policy);
}

InstallFlowStages defaultInstallFlowStages(const QList<ProviderConfig> &providerConfigs,
                                           const InstallFlowServices &services)
{
    std::shared_ptr<const NetworkClient> client = services.networkClient;
    // Only when no client was supplied; the accessToken function is then handed to the new client.
    if (!client) {
        InstallNetworkSettings settings;
        settings.hosts = services.hosts;
        settings.accessToken = services.accessToken;
        client = std::make_shared<InstallNetworkClient>(std::move(settings));
    }
    // A function-local static, created on the first call and shared by every stage set that was
    // not given its own trash.
    static QtTrash systemTrash; // keeps no state
    FileOperations &fileOps = services.fileOps ? *services.fileOps : LocalFileOperations::shared();
    Trash &trash = services.trash ? *services.trash : systemTrash;
    // An empty std::function here is what makes the resolver fall back to no projects.
    RegistryBackedInstallFlowResolver::LoadProjects loadProjects =
        services.registry ? RegistryBackedInstallFlowResolver::validProjectsOf(*services.registry)
                          : RegistryBackedInstallFlowResolver::LoadProjects{};

    InstallFlowStages stages;
    stages.fetch = DefaultInstallFlowFetcher(std::move(client), services.hosts, services.extractor);
    stages.classify = DefaultInstallFlowClassifier();
    stages.resolveTargets = RegistryBackedInstallFlowResolver(providerConfigs, std::move(loadProjects), services.paths);
    stages.install = DefaultInstallFlowInstaller(fileOps, trash);
    // The refresh function is copied into the lambda; if it is empty the stage does nothing, so
    // callers can invoke it unconditionally.
    stages.refreshDiscoveryState = [refresh = services.refreshInstallStatus] {
        if (refresh) {
            refresh();
        }
    };
    return stages;
}

std::unique_ptr<InstallFlowCoordinator> InstallFlowCoordinator::create(const QList<ProviderConfig> &providerConfigs,
                                                                       const InstallFlowServices &services)
{
    return std::make_unique<InstallFlowCoordinator>(defaultInstallFlowStages(providerConfigs, services));
}

} // namespace mivolk
