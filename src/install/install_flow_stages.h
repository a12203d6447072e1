#pragma once

#include "install/install_flow_coordinator.h"
#include "install/network_client.h"
#include "install/remote_library_item_fetcher.h"
#include "projects/project.h"
#include "projects/provider_target_paths.h"

#include <QtCore/QList>

#include <functional>
#include <memory>

namespace mivolk {

class FileOperations;
class ProjectRegistryStore;
class Trash;

// What the application's install stages are built over. The application hands in its services; tests hand in a
// client and hosts that reach a loopback server, and a registry in a temp home.
struct InstallFlowServices {
    // Downloads go through this client; none: one with the standard hosts, a 30-second time-out and the token below.
    std::shared_ptr<const NetworkClient> networkClient;
    CodeHostConfig hosts;                 // the hosts the fetcher tells addresses apart by
    ZipArchiveExtractor extractor;        // unpacks a fetched folder's archive; the application's ends at its quit
    std::function<QString()> accessToken; // read at every request to the API host (only for the default client)
    FileOperations *fileOps = nullptr;    // none: the local file system
    Trash *trash = nullptr;               // where a replaced item goes when it cannot be removed in place
    const ProjectRegistryStore *registry = nullptr;
    ProviderTargetPaths paths;
    std::function<void()> refreshInstallStatus; // rebuilds the install-status index; may be empty
};

// Fetches through the remote fetcher; result and error unchanged.
class DefaultInstallFlowFetcher {
public:
    DefaultInstallFlowFetcher(std::shared_ptr<const NetworkClient> networkClient, CodeHostConfig hosts,
                              ZipArchiveExtractor extractor = {});

    std::expected<RemoteItemFetchResult, FetchFailure> operator()(const QUrl &url, const QString &providerId,
                                                                  const QString &addressText,
                                                                  const std::function<bool()> &isCancelled) const;

private:
    std::shared_ptr<const RemoteLibraryItemFetcher> m_fetcher;
};

struct DefaultInstallFlowClassifier {
    ClassificationResult operator()(const RemoteItemPayload &payload, const QString &providerId,
                                    std::optional<ToolCategory> forcedCategory) const;
};

// The targets of one install: the configured providers' global folders and every project of the registry that is
// there now. The provider list is fixed at creation; the projects are read again for every resolution.
class RegistryBackedInstallFlowResolver {
public:
    using LoadProjects = std::function<QList<Project>()>;

    RegistryBackedInstallFlowResolver(QList<ProviderConfig> providerConfigs, LoadProjects loadProjects,
                                      ProviderTargetPaths paths);

    // The registered projects whose folder exists, in registry order.
    static LoadProjects validProjectsOf(const ProjectRegistryStore &registry);

    QList<InstallTargetOption> operator()(const TargetResolutionInput &input) const;

private:
    QList<ProviderConfig> m_providerConfigs;
    LoadProjects m_loadProjects;
    ProviderTargetPaths m_paths;
};

class DefaultInstallFlowInstaller {
public:
    DefaultInstallFlowInstaller(FileOperations &fileOps, Trash &trash);

    LibraryInstallSummary operator()(const RemoteItemPayload &payload, const QList<InstallTargetOption> &targets,
                                     InstallConflictPolicy policy) const;

private:
    std::shared_ptr<const LibraryItemInstallService> m_service;
};

// The five stages over the application's fetcher, classifier, registry, install service and install-status index.
InstallFlowStages defaultInstallFlowStages(const QList<ProviderConfig> &providerConfigs,
                                           const InstallFlowServices &services);

} // namespace mivolk
