/*
 * Judges an install address and rewrites it into the form a download uses, reading nothing but its
 * arguments and the configured host names. validateURL requires https and refuses local and
 * private hosts. checkAddress adds analyzeURLType's verdict and, for a folder, builds the archive
 * address that folderArchiveURL makes from convertToContentsAPIURL's output, so a folder that
 * cannot be named as an archive is refused before anything is downloaded. Web folder pages become
 * the API contents form, which parseGitHubRepoInfo splits into owner, repository, ref and folder.
 */
#include "install/install_url_analyzer.h"

#include "base/private_address.h"

namespace mivolk {

namespace {

// Splits on "/" and drops empty pieces, so "/a//b/" gives ["a", "b"].
QStringList pieces(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool startsWithAny(const QString &text, std::initializer_list<const char *> prefixes)
{
    // A plain, case-sensitive prefix test; the caller lower-cases the text first.
    for (const char *prefix : prefixes) {
        if (text.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

// The value of the first query item named exactly "ref"; none when there is no such item or it has no "=".
std::optional<QString> refQueryValue(const QUrl &url)
{
    if (!url.hasQuery()) {
        return std::nullopt;
    }
    // The query is split while still encoded, so an encoded "&" or "=" inside a value cannot end
    // an item; name and value are decoded only after the split.
    const QStringList items = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (const QString &item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        // Example: "?a=1&ref=v%2F2" checks "a", then "ref", and returns "v/2".
        const QString name = QUrl::fromPercentEncoding((equals < 0 ? item : item.left(equals)).toUtf8());
        if (name != QLatin1String("ref")) {
            continue;
        }
        if (equals < 0) {
            return std::nullopt;
        }
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

// Owner, repository and ref go into the archive's path as they are: a piece that would climb to another path of the
// API host, where the access token is sent, is refused.
bool isSafePathPiece(const QString &piece, bool mayHoldSlashes)
{
    if (piece.isEmpty()) {
        return false;
    }
    for (QChar c : piece) {
        // Control characters and the delimiters "?", "#", "%" and "\\" are refused in any piece;
        // "/" is refused only where the piece may not hold slashes, which is the case for owner
        // and repository but not the ref.
        if (c.unicode() < 0x20 || c == u'?' || c == u'#' || c == u'%' || c == u'\\' || (!mayHoldSlashes && c == u'/')) {
            return false;
        }
    }
    // After the split on "/", an empty part (from a leading, trailing or doubled slash), "." or
    // ".." is refused: "release/1" passes, while "a/../b" and "a//b" do not.
    const QStringList parts = piece.split(QLatin1Char('/'));
    return !parts.contains(QString()) && !parts.contains(QStringLiteral(".")) && !parts.contains(QStringLiteral(".."));
}

} // namespace

const QStringList &RemoteLibraryItemFetcherConfig::localhostHostnames()
{
    // Compared with the lower-cased host in validateURL.
    static const QStringList names = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                                      QStringLiteral("::1"),       QStringLiteral("[::1]"),
                                      QStringLiteral("[fd00::]"),  QStringLiteral("[fe80::]")};
    return names;
}

QStringList RemoteLibraryItemFetcherConfig::supportedFolderHosts(const CodeHostConfig &hosts)
{
    return {hosts.webHost, hosts.rawContentHost, hosts.apiHost};
}

QString decodedPath(const QUrl &url)
{
    return url.path(QUrl::FullyDecoded);
}

QString lastPathComponent(QString path)
{
    // Example: "a/b//" is trimmed to "a/b" and gives "b"; a path with no "/" comes back whole,
    // because lastIndexOf returns -1 and mid(0) keeps everything.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path == QLatin1String("/") ? path : path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

std::expected<void, RemoteLibraryItemFetchError> InstallUrlAnalyzer::validateURL(const QUrl &url) const
{
    // The scheme is checked first, so an http address is reported as a scheme error even when its
    // host is also private.
    if (url.scheme().toLower() != QLatin1String("https")) {
        return std::unexpected(RemoteLibraryItemFetchError::of(RemoteLibraryItemFetchError::Kind::invalidScheme));
    }
    // An address with an empty host passes here; checkAddress then gets unsupported from
    // analyzeURLType and refuses it there.
    if (url.host().isEmpty()) {
        return {}; // found unsupported by the analysis
    }
    // Either the literal name list or the prefix rules of isPrivateNetworkURL is enough to refuse
    // the address.
    if (RemoteLibraryItemFetcherConfig::localhostHostnames().contains(url.host().toLower()) ||
        isPrivateNetworkURL(url)) {
        return std::unexpected(
            RemoteLibraryItemFetchError::of(RemoteLibraryItemFetchError::Kind::localhostOrPrivateNetwork));
    }
    return {};
}

std::expected<void, RemoteLibraryItemFetchError> InstallUrlAnalyzer::checkAddress(const QUrl &url) const
{
    if (auto valid = validateURL(url); !valid) {
        return valid;
    }
    const AnalyzedURLType type = analyzeURLType(url);
    if (type == AnalyzedURLType::unsupported) {
        return std::unexpected(RemoteLibraryItemFetchError::of(RemoteLibraryItemFetchError::Kind::unsupportedURLType));
    }
    // Only a folder needs the archive check, and it runs the same conversion and parsing a fetch
    // would run.
    if (type == AnalyzedURLType::treeFolder) {
        if (auto archive = folderArchiveURL(convertToContentsAPIURL(url, type)); !archive) {
            return std::unexpected(archive.error());
        }
    }
    return {};
}

std::expected<QUrl, RemoteLibraryItemFetchError> InstallUrlAnalyzer::folderArchiveURL(const QUrl &contentsURL) const
{
    using Kind = RemoteLibraryItemFetchError::Kind;
    // The lower-cased host must equal one of the configured web, raw-content or API hosts.
    if (contentsURL.host().isEmpty() ||
        !RemoteLibraryItemFetcherConfig::supportedFolderHosts(m_hosts).contains(contentsURL.host().toLower())) {
        return std::unexpected(RemoteLibraryItemFetchError::of(Kind::unsupportedHost));
    }
    const std::optional<GitHubRepoInfo> repo = parseGitHubRepoInfo(contentsURL);
    // Owner and repository may not hold "/"; the ref may, but none of the three may hold an empty,
    // "." or ".." segment.
    if (!repo || !isSafePathPiece(repo->owner, false) || !isSafePathPiece(repo->repo, false) ||
        !isSafePathPiece(repo->ref, true)) {
        return std::unexpected(RemoteLibraryItemFetchError::of(Kind::unsupportedURLType));
    }
    const QUrl archive(QStringLiteral("https://") + m_hosts.apiHost + QStringLiteral("/repos/") + repo->owner + u'/' +
                       repo->repo + QStringLiteral("/zipball/") + repo->ref);
    if (!archive.isValid() || archive.host().isEmpty()) {
        return std::unexpected(RemoteLibraryItemFetchError::of(Kind::unsupportedURLType));
    }
    return archive;
}

bool InstallUrlAnalyzer::isPrivateNetworkURL(const QUrl &url)
{
    QString host = url.host().toLower();
    if (host.isEmpty()) {
        return false;
    }
    // Brackets are stripped, so an IPv6 literal is tested with the same prefixes as its bare form.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    // The IPv4 prefixes cover the 10/8 and 192.168/16 private ranges and link-local 169.254; "fc",
    // "fd" and "fe80" cover IPv6 unique-local and link-local forms.
    if (startsWithAny(host, {"10.", "192.168.", "169.254.", "0.0.0.", "fc", "fd", "fe80", "localhost"}) ||
        host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("0.0.0.0")) {
        return true;
    }
    if (host.startsWith(QLatin1String("172."))) {
        const QStringList parts = pieces(host.replace(QLatin1Char('.'), QLatin1Char('/')));
        bool isNumber = false;
        const int second = parts.size() >= 2 ? parts.at(1).toInt(&isNumber, 10) : 0;
        if (isNumber) {
            return second >= 16 && second <= 31;
        }
    }
    // The same hosts written otherwise: other loopback addresses, mapped IPv6, a trailing dot, subdomains of
    // localhost.
    return isPrivateNetworkHost(url.host());
}

AnalyzedURLType InstallUrlAnalyzer::analyzeURLType(const QUrl &url) const
{
    const QString host = url.host().toLower();
    if (host.isEmpty()) {
        return AnalyzedURLType::unsupported;
    }
    const QString path = decodedPath(url);
    const bool onWeb = host == m_hosts.webHost;
    // The first match wins: on the web host "/blob/" comes before "/tree/", and "/tree/" before
    // "/raw/"; any path on the raw-content host is a raw file.
    if (onWeb && path.contains(QLatin1String("/blob/"))) {
        return AnalyzedURLType::blobPage;
    }
    if (onWeb && path.contains(QLatin1String("/tree/"))) {
        return AnalyzedURLType::treeFolder;
    }
    if (host == m_hosts.rawContentHost || (onWeb && path.contains(QLatin1String("/raw/")))) {
        return AnalyzedURLType::rawFile;
    }
    // On the API host only contents and git-tree paths count as folders; other API paths fall
    // through to directFile like any other https address.
    if (host == m_hosts.apiHost &&
        (path.contains(QLatin1String("/contents/")) || path.contains(QLatin1String("/git/trees/")))) {
        return AnalyzedURLType::treeFolder;
    }
    return url.scheme().toLower() == QLatin1String("https") ? AnalyzedURLType::directFile
                                                            : AnalyzedURLType::unsupported;
}

QUrl InstallUrlAnalyzer::convertToContentsAPIURL(const QUrl &url, AnalyzedURLType type) const
{
    // An address already in API form, one that is not a folder, or one QUrl cannot parse is
    // returned unchanged.
    if (type != AnalyzedURLType::treeFolder || url.host().toLower() == m_hosts.apiHost || !url.isValid()) {
        return url;
    }
    const QStringList parts = pieces(decodedPath(url));
    if (parts.size() < 2) {
        return url;
    }
    // Without a "tree" piece, or with "tree" as the last piece, the ref stays "main" and the
    // folder stays empty. Example: "/o/r/tree/dev/skills/x" gives the path
    // "/repos/o/r/contents/skills/x" and the query "ref=dev".
    QString ref = QStringLiteral("main");
    QString folder;
    const qsizetype tree = parts.indexOf(QStringLiteral("tree"));
    if (tree >= 0 && tree + 1 < parts.size()) {
        ref = parts.at(tree + 1);
        folder = parts.mid(tree + 2).join(QLatin1Char('/'));
    }
    QUrl converted;
    converted.setScheme(QStringLiteral("https"));
    converted.setHost(m_hosts.apiHost);
    converted.setPath(QStringLiteral("/repos/") + parts.at(0) + QLatin1Char('/') + parts.at(1) +
                          QStringLiteral("/contents/") + folder,
                      QUrl::DecodedMode);
    // The ref is percent-encoded before it goes into the query, so a "&" or "=" inside it cannot
    // add query items; refQueryValue decodes it back.
    converted.setQuery(QStringLiteral("ref=") + QString::fromLatin1(QUrl::toPercentEncoding(ref)), QUrl::StrictMode);
    return converted.isValid() ? converted : url;
}

std::optional<GitHubRepoInfo> InstallUrlAnalyzer::parseGitHubRepoInfo(const QUrl &url) const
{
    // Two layouts are read. On the API host the path is "/repos/owner/repo[/contents/folder…]" and
    // the ref comes from "?ref=" or defaults to "main", so a "/git/trees/…" path parses with an
    // empty folder. Any other host is read as "/owner/repo/tree/ref/folder…".
    const QStringList p = pieces(decodedPath(url));
    if (!url.host().isEmpty() && url.host().toLower() == m_hosts.apiHost) {
        if (p.size() < 3 || p.at(0) != QLatin1String("repos")) {
            return std::nullopt;
        }
        const bool hasFolder = p.size() >= 5 && p.at(3) == QLatin1String("contents");
        return GitHubRepoInfo{p.at(1), p.at(2), refQueryValue(url).value_or(QStringLiteral("main")),
                              hasFolder ? p.mid(4).join(QLatin1Char('/')) : QString()};
    }
    if (p.size() < 4 || p.at(2) != QLatin1String("tree")) {
        return std::nullopt;
    }
    // Example: "/o/r/tree/main/a/b" gives owner o, repository r, ref main and folder "a/b"; "/o/r"
    // alone gives none.
    return GitHubRepoInfo{p.at(0), p.at(1), p.at(3), p.mid(4).join(QLatin1Char('/'))};
}

QUrl InstallUrlAnalyzer::convertBlobToRawURL(const QUrl &url) const
{
    if (!url.isValid()) {
        return url;
    }
    QUrl raw = url;
    QString path = decodedPath(url);
    const qsizetype blob = path.indexOf(QLatin1String("/blob/"));
    if (blob >= 0) {
        // The six characters of "/blob/" become one "/": "/o/r/blob/main/f.md" becomes
        // "/o/r/main/f.md". A path without "/blob/" keeps its path and only changes host.
        path.replace(blob, 6, QStringLiteral("/"));
    }
    raw.setPath(path, QUrl::DecodedMode);
    raw.setHost(m_hosts.rawContentHost);
    return raw.isValid() ? raw : url;
}

QString InstallUrlAnalyzer::extractRelativePath(const QUrl &url)
{
    QString path = decodedPath(url);
    if (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    if (!path.isEmpty()) {
        return path;
    }
    return url.host().isEmpty() ? QStringLiteral("file") : url.host();
}

qint64 InstallUrlAnalyzer::calculateMaxDepth(const QList<RemoteFilePayload> &files)
{
    qint64 deepest = 0;
    for (const RemoteFilePayload &file : files) {
        // Example: "a.md" has depth 0 and "x/y/z.md" has depth 2.
        deepest = std::max<qint64>(deepest, file.relativePath.count(QLatin1Char('/')));
    }
    return deepest;
}

} // namespace mivolk
