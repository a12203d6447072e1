#pragma once

#include "install/install_url_analyzer.h"
#include "install/network_client.h"
#include "install/remote_item_payload.h"
#include "install/zip_archive_extractor.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <expected>
#include <functional>
#include <memory>

namespace mivolk {

// Fetches what an install address points at: one file, or a folder of a code-host repository downloaded as the
// repository's archive. Blocking and stateless: run it on the pool; one instance serves any number of fetches.
class RemoteLibraryItemFetcher {
public:
    static constexpr qint64 kMaxFileBytes = 1'000'000;
    static constexpr qint64 kMaxFolderBytes = 10'000'000;
    static constexpr qint64 kMaxFolderFiles = 1000;
    static constexpr qint64 kMaxFolderDepth = 5;
    static constexpr qint64 kMaxArchiveBytes = 100'000'000;

    // tempRoot: where each folder fetch makes (and removes) its work folder (FetchWorkFolder); none: the temp folder.
    // An extraction the extractor's stop ends fails the fetch as cancelled.
    RemoteLibraryItemFetcher(std::shared_ptr<const NetworkClient> networkClient, CodeHostConfig hosts = {},
                             ZipArchiveExtractor extractor = {}, QString tempRoot = {});

    // addressText: the address as typed, for the access token's host test (the parsed URL folds the host's case).
    std::expected<RemoteItemFetchResult, FetchFailure> fetch(const QUrl &url, const QString &providerId,
                                                             const std::function<bool()> &isCancelled = {},
                                                             const QString &addressText = {}) const;

private:
    std::expected<RemoteItemPayload, FetchFailure>
    fetchRawFile(const QUrl &url, const std::function<bool()> &isCancelled, const QString &addressText) const;
    std::expected<RemoteItemPayload, FetchFailure> fetchGitHubTree(const QUrl &url,
                                                                   const std::function<bool()> &isCancelled) const;
    std::expected<RemoteItemPayload, FetchFailure> readFolder(const QString &baseFolder, const QUrl &url,
                                                              const GitHubRepoInfo &repo,
                                                              const std::function<bool()> &isCancelled) const;

    std::shared_ptr<const NetworkClient> m_networkClient;
    InstallUrlAnalyzer m_analyzer;
    ZipArchiveExtractor m_extractor;
    QString m_tempRoot;
};

} // namespace mivolk
