/*
 * Fetches a remote file or folder into memory for classification and install. fetch has the
 * analyzer check and classify the address. It then sends blob pages, raw files and direct files to
 * fetchRawFile, and tree folders to fetchGitHubTree. A folder comes as an archive, streamed to a
 * temporary work folder and unpacked there by the extractor. readFolder then reads it back and
 * applies the size, count and depth limits. Failures come back as FetchFailure values rather than
 * exceptions, and cancellation is polled between steps.
 */
#include "install/remote_library_item_fetcher.h"

#include "base/file_errors.h"
#include "base/path_utils.h"
#include "install/fetch_work_folder.h"
#include "install/web_page_sniffer.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>

namespace mivolk {

namespace {

using Kind = RemoteLibraryItemFetchError::Kind;

// Wrap a fetch error, or a bare kind through of(), as the FetchFailure alternative the fetcher
// returns.
std::unexpected<FetchFailure> fail(Kind kind)
{
    return std::unexpected<FetchFailure>(RemoteLibraryItemFetchError::of(kind));
}

std::unexpected<FetchFailure> fail(const RemoteLibraryItemFetchError &error)
{
    return std::unexpected<FetchFailure>(error);
}

std::unexpected<FetchFailure> fileSystemFailure(const QString &what)
{
    // File-system problems use the network error alternative with code -1, and what carries the
    // readable text.
    return std::unexpected<FetchFailure>(NetworkLoadError{-1, what});
}

bool cancelled(const std::function<bool()> &isCancelled)
{
    // An empty callback means the fetch cannot be cancelled.
    return isCancelled && isCancelled();
}

bool isSuccess(int status)
{
    // Any 2xx status counts as success; every other code becomes invalidResponse carrying that
    // code.
    return status >= 200 && status <= 299;
}

} // namespace

// An empty tempRoot falls back to FetchWorkFolder::defaultRoot().
RemoteLibraryItemFetcher::RemoteLibraryItemFetcher(std::shared_ptr<const NetworkClient> networkClient,
                                                   CodeHostConfig hosts, ZipArchiveExtractor extractor,
                                                   QString tempRoot)
    : m_networkClient(std::move(networkClient)), m_analyzer(std::move(hosts)), m_extractor(std::move(extractor)),
      m_tempRoot(tempRoot.isEmpty() ? FetchWorkFolder::defaultRoot() : std::move(tempRoot))
{
}

std::expected<RemoteItemFetchResult, FetchFailure>
RemoteLibraryItemFetcher::fetch(const QUrl &url, const QString &providerId, const std::function<bool()> &isCancelled,
                                const QString &addressText) const
{
    if (auto valid = m_analyzer.checkAddress(url); !valid) {
        return fail(valid.error());
    }
    const AnalyzedURLType type = m_analyzer.analyzeURLType(url);
    const QUrl converted = m_analyzer.convertToContentsAPIURL(url, type);
    // Starts as unsupportedURLType, so the unsupported case, which fetches nothing, returns that
    // error.
    std::expected<RemoteItemPayload, FetchFailure> payload = fail(Kind::unsupportedURLType);
    switch (type) {
    case AnalyzedURLType::blobPage:
        // A blob page is first mapped to its raw file address, and no addressText is passed for
        // it.
        payload = fetchRawFile(m_analyzer.convertBlobToRawURL(converted), isCancelled, {});
        break;
    case AnalyzedURLType::rawFile:
    case AnalyzedURLType::directFile:
        payload = fetchRawFile(converted, isCancelled, addressText);
        break;
    case AnalyzedURLType::treeFolder:
        payload = fetchGitHubTree(converted, isCancelled);
        break;
    case AnalyzedURLType::unsupported:
        break;
    }
    if (!payload) {
        return std::unexpected(payload.error());
    }
    // The timestamp is taken in UTC, and only after a successful fetch.
    return RemoteItemFetchResult{std::move(*payload), providerId, QDateTime::currentDateTimeUtc()};
}

std::expected<RemoteItemPayload, FetchFailure>
RemoteLibraryItemFetcher::fetchRawFile(const QUrl &url, const std::function<bool()> &isCancelled,
                                       const QString &addressText) const
{
    // Checked before the request so a cancelled fetch sends nothing, and again afterwards in case
    // cancellation came while the request ran.
    if (cancelled(isCancelled)) {
        return fail(Kind::cancelled);
    }
    NetworkFetchOptions options;
    options.addressText = addressText;
    // The client gets the same byte limit; the size test below still checks the body it returns.
    options.maxBodyBytes = kMaxFileBytes;
    options.isCancelled = isCancelled;
    auto response = m_networkClient->fetch(url, options);
    if (!response) {
        return std::unexpected(response.error());
    }
    if (cancelled(isCancelled)) {
        return fail(Kind::cancelled);
    }
    if (!isSuccess(response->statusCode)) {
        return fail(RemoteLibraryItemFetchError::invalidResponse(response->statusCode));
    }
    const qint64 size = response->body.size();
    // A body even one byte over kMaxFileBytes is refused, and the error carries both numbers,
    // which errorDescription shows in KB.
    if (size > kMaxFileBytes) {
        return fail(RemoteLibraryItemFetchError::fileTooLarge(size, kMaxFileBytes));
    }
    // The sniff runs after the size test, so an oversized page reports fileTooLarge rather than
    // webPage.
    if (WebPageSniffer::isWebPage(response->mimeType, response->body)) {
        return fail(Kind::webPage);
    }
    // The relative path comes from the address, and contentType keeps the server's media type.
    return RemoteFilePayload{InstallUrlAnalyzer::extractRelativePath(url), std::move(response->body), size,
                             response->mimeType, url};
}

std::expected<RemoteItemPayload, FetchFailure>
RemoteLibraryItemFetcher::fetchGitHubTree(const QUrl &url, const std::function<bool()> &isCancelled) const
{
    // The folder is downloaded as one archive. An address the analyzer cannot turn into an archive
    // address fails here, before any disk work.
    const std::expected<QUrl, RemoteLibraryItemFetchError> archiveAddress = m_analyzer.folderArchiveURL(url);
    if (!archiveAddress) {
        return fail(archiveAddress.error());
    }
    const QUrl &archiveURL = *archiveAddress;
    const std::optional<GitHubRepoInfo> repo = m_analyzer.parseGitHubRepoInfo(url);

    // The archive streams straight to disk, so its body is never held in memory. The work folder goes when the
    // fetch ends, whatever the outcome; one a killed run left goes at the next start.
    const std::expected<FetchWorkFolder, int> work = FetchWorkFolder::create(m_tempRoot);
    if (!work) {
        return fileSystemFailure(QStringLiteral("Could not create a folder in ") + m_tempRoot + QStringLiteral(": ") +
                                 describeFileError(work.error(), m_tempRoot));
    }
    const QString &base = work->path();
    QFile archive(base + QStringLiteral("/archive.zip"));
    // Unbuffered: a chunk the disk has no room for fails its own write, rather than a flush on close that nobody sees.
    if (!archive.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return fileSystemFailure(archive.errorString());
    }
    NetworkFetchOptions options;
    options.maxBodyBytes = kMaxArchiveBytes;
    options.bodySink = &archive;
    options.isCancelled = isCancelled;
    auto response = m_networkClient->fetch(archiveURL, options);
    // Closed before any result is checked, so everything written is on disk before the extractor
    // opens the file.
    archive.close();
    if (!response) {
        FetchFailure failure = response.error();
        // Reaching the body limit on the archive is reported as folderTooLarge with the same size
        // and limit, since the item asked for was a folder.
        if (auto *own = std::get_if<RemoteLibraryItemFetchError>(&failure); own && own->kind == Kind::fileTooLarge) {
            failure = RemoteLibraryItemFetchError::folderTooLarge(own->size, own->limit);
        }
        return std::unexpected(failure);
    }
    if (!isSuccess(response->statusCode)) {
        return fail(RemoteLibraryItemFetchError::invalidResponse(response->statusCode));
    }
    if (auto extracted = m_extractor.extract(archive.fileName(), base + QStringLiteral("/extracted")); !extracted) {
        // An extraction stopped part way is reported as a cancellation; every other extraction
        // error is passed through unchanged.
        if (extracted.error().kind == ZipArchiveError::Kind::stopped) {
            return fail(Kind::cancelled);
        }
        return std::unexpected<FetchFailure>(extracted.error());
    }
    return readFolder(base, url, *repo, isCancelled);
}

std::expected<RemoteItemPayload, FetchFailure>
RemoteLibraryItemFetcher::readFolder(const QString &base, const QUrl &url, const GitHubRepoInfo &repo,
                                     const std::function<bool()> &isCancelled) const
{
    // Walked with names as bytes, so that no entry is passed over, whatever its name.
    const QByteArray extracted = QFile::encodeName(base + QStringLiteral("/extracted"));
    QByteArray rootPath;
    // This walk ends at the first directory it meets, which is taken as the archive's top folder.
    // An archive with no directory is a decoding error.
    walkUnpackedTree(extracted, [&rootPath](const UnpackedEntry &entry) {
        if (S_ISDIR(entry.status.st_mode)) {
            rootPath = entry.path;
        }
        return rootPath.isEmpty(); // the walk goes into no folder before it
    });
    if (rootPath.isEmpty()) {
        return fail(RemoteLibraryItemFetchError::decodingError(QStringLiteral("Invalid zip structure")));
    }
    // What the install carries are names as text: one that does not read back the same would be left out.
    const auto notCarried = [&extracted](const QByteArray &path) {
        ZipArchiveError error;
        error.kind = ZipArchiveError::Kind::nameNotUtf8;
        error.message = readableName(path.sliced(extracted.size() + 1));
        return std::unexpected<FetchFailure>(error);
    };
    if (!isCarriedName(rootPath)) {
        return notCarried(rootPath);
    }
    const QString root = QFile::decodeName(rootPath);

    // The selected subfolder is joined under the top folder and standardized. If it exists, its
    // canonical path, with links resolved, must lie inside the canonical root; otherwise the
    // result is pathOutsideSelectedRoot.
    const QString start = repo.selectedPath.isEmpty() ? root : standardizedPath(root + u'/' + repo.selectedPath);
    const QString resolvedStart = QFileInfo(start).exists() ? QFileInfo(start).canonicalFilePath() : start;
    if (!isPathInsideRoot(resolvedStart, QFileInfo(root).canonicalFilePath())) {
        return fail(RemoteLibraryItemFetchError::pathOutsideSelectedRoot(repo.selectedPath, root));
    }
    // A start inside the root that is missing, or is a file rather than a folder, gives notFound.
    if (!QFileInfo(start).isDir()) {
        return fail(Kind::notFound);
    }

    RemoteFolderPayload folder;
    folder.sourceURL = url;
    const QByteArray startPath = QFile::encodeName(start);
    std::optional<std::unexpected<FetchFailure>> failed;
    // Each entry is checked in this order: cancellation, read error, folders and links (skipped),
    // names that do not read back unchanged, the size limit, then the read. The first failure is
    // kept, and from then on the callback returns false.
    walkUnpackedTree(startPath, [&](const UnpackedEntry &entry) {
        if (cancelled(isCancelled)) {
            failed = fail(Kind::cancelled);
        } else if (entry.error != 0) {
            failed = fileSystemFailure(QStringLiteral("Could not read ") + readableName(entry.path) +
                                       QStringLiteral(": ") + systemErrorText(entry.error));
        } else if (S_ISDIR(entry.status.st_mode) || S_ISLNK(entry.status.st_mode)) {
            return true; // links are never followed, their targets never read
        } else if (!isCarriedName(entry.path)) {
            failed = notCarried(entry.path);
        } else if (folder.totalSize + entry.status.st_size > kMaxFolderBytes) {
            // The size test comes before the read, so a file that crosses the limit is never loaded.
            failed = fail(
                RemoteLibraryItemFetchError::folderTooLarge(folder.totalSize + entry.status.st_size, kMaxFolderBytes));
        } else {
            QFile file(QFile::decodeName(entry.path));
            if (!file.open(QIODevice::ReadOnly)) {
                failed = fileSystemFailure(file.errorString());
                return false;
            }
            QByteArray content = file.readAll();
            // The relative path is what follows startPath and its slash, so a file directly in the
            // start folder has one piece.
            folder.totalSize += content.size();
            const qint64 size = content.size();
            folder.files.append(RemoteFilePayload{QFile::decodeName(entry.path.sliced(startPath.size() + 1)),
                                                  std::move(content), size, std::nullopt, url});
            // The count is tested after the append, so the error reports one more than
            // kMaxFolderFiles.
            if (folder.files.size() > kMaxFolderFiles) {
                failed = fail(RemoteLibraryItemFetchError::tooManyFiles(folder.files.size(), kMaxFolderFiles));
            }
        }
        return !failed;
    });
    if (failed) {
        return *failed;
    }
    folder.fileCount = folder.files.size();
    // Depth is computed from the relative paths only after the walk, so a folder that is too deep
    // is refused after all its files are read.
    folder.maxDepth = InstallUrlAnalyzer::calculateMaxDepth(folder.files);
    if (folder.maxDepth > kMaxFolderDepth) {
        return fail(RemoteLibraryItemFetchError::excessiveDepth(folder.maxDepth, kMaxFolderDepth));
    }
    return folder;
}

} // namespace mivolk
