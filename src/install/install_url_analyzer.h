#pragma once

#include "install/code_host.h"
#include "install/remote_fetch_error.h"
#include "install/remote_item_payload.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <expected>
#include <optional>

namespace mivolk {

// Which download path an install address takes.
enum class AnalyzedURLType { blobPage, rawFile, treeFolder, directFile, unsupported };

struct RemoteLibraryItemFetcherConfig {
    static const QStringList &localhostHostnames();
    // The code host's web, raw-content and API hosts, in that order: the only hosts a folder is fetched from.
    static QStringList supportedFolderHosts(const CodeHostConfig &hosts);
};

// The repository, ref and folder a folder address names.
struct GitHubRepoInfo {
    QString owner;
    QString repo;
    QString ref;          // "main" when the address names none
    QString selectedPath; // "/"-joined, no leading or trailing "/"; empty for the repository's top

    bool operator==(const GitHubRepoInfo &) const = default;
};

// The rules that judge and take apart an install address before anything is downloaded. Reads nothing but its
// arguments and the code host's names: no network, no disk.
class InstallUrlAnalyzer {
public:
    explicit InstallUrlAnalyzer(CodeHostConfig hosts = {}) : m_hosts(std::move(hosts)) {}

    const CodeHostConfig &hosts() const { return m_hosts; }

    // https only, and no host of the local machine or a private network, however the host is written.
    std::expected<void, RemoteLibraryItemFetchError> validateURL(const QUrl &url) const;
    // Every check a fetch makes of its address before anything is downloaded: validateURL, a kind of address it can
    // download, and for a folder an archive it can name. The install preview shows the same verdict.
    std::expected<void, RemoteLibraryItemFetchError> checkAddress(const QUrl &url) const;
    // The repository archive a folder address (in the API contents form) is downloaded as: only from the code host's
    // own hosts, and with owner, repository and ref that cannot climb to another path of the API host.
    std::expected<QUrl, RemoteLibraryItemFetchError> folderArchiveURL(const QUrl &contentsURL) const;
    static bool isPrivateNetworkURL(const QUrl &url);

    AnalyzedURLType analyzeURLType(const QUrl &url) const;
    // A folder page of the web host becomes the API contents form; anything else is returned unchanged.
    QUrl convertToContentsAPIURL(const QUrl &url, AnalyzedURLType type) const;
    std::optional<GitHubRepoInfo> parseGitHubRepoInfo(const QUrl &url) const;
    // A file page's raw-content address: its first "/blob/" becomes "/", its host the raw-content host.
    QUrl convertBlobToRawURL(const QUrl &url) const;

    static QString extractRelativePath(const QUrl &url);
    // The largest number of "/" in a relative path (empty pieces count); 0 without files.
    static qint64 calculateMaxDepth(const QList<RemoteFilePayload> &files);

private:
    CodeHostConfig m_hosts;
};

// The percent-decoded path of an address, without query or fragment.
QString decodedPath(const QUrl &url);

// The text after the last "/" of a path whose trailing "/" are dropped; "/" for "/" itself.
QString lastPathComponent(QString path);

} // namespace mivolk
