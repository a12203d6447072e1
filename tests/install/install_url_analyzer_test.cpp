/*
 * Exercises the install address analyzer. Validation should accept HTTPS addresses to public hosts
 * and refuse loopback, private and link-local hosts in many spellings. Code-host addresses are
 * sorted into blob, tree, raw, direct or unsupported kinds, and folder pages become contents API
 * addresses while file pages become raw addresses. The tests also read owner, repo, ref and
 * folder, and check the relative path and nesting depth of fetched files and the text of each
 * fetch error. Cases sit in tables traced per address, so a failure names its input.
 */
#include "install/install_url_analyzer.h"
#include "install_test_support.h"

#include <gtest/gtest.h>

namespace mivolk {
namespace {

using Kind = RemoteLibraryItemFetchError::Kind;

QUrl url(const QString &text)
{
    return QUrl(text);
}

// Returns empty when the address validates and the error kind when it fails, so one table can hold
// both outcomes.
std::optional<Kind> validation(const QString &address)
{
    const auto result = InstallUrlAnalyzer().validateURL(url(address));
    return result ? std::nullopt : std::optional<Kind>(result.error().kind);
}

TEST(InstallUrlAnalyzerTest, ValidationAcceptsPublicHttpsAddressesOnly)
{
    // A default optional means the address is expected to pass.
    const std::optional<Kind> passes;
    const std::optional<Kind> scheme = Kind::invalidScheme;
    const std::optional<Kind> local = Kind::localhostOrPrivateNetwork;
    const struct {
        QString address;
        std::optional<Kind> error;
    } cases[] = {
        {"HTTPS://example.com/a.md", passes},
        {"http://example.com/a.md", scheme},
        {"example.com/a.md", scheme},
        {"ftp://example.com/a.md", scheme},
        {"https:", passes},
        {"https:///only/path", passes},
        {"https://LOCALHOST/x", local},
        {"https://127.0.0.1/x", local},
        {"https://[::1]/x", local},
        {"https://10.1.2.3/x", local},
        {"https://192.168.0.10/x", local},
        {"https://169.254.1.1/x", local},
        {"https://0.0.0.0/x", local},
        {"https://[fd12::1]/x", local},
        {"https://[fe80::1]/x", local},
        {"https://[fd00::]/x", local},
        {"https://172.16.0.1/x", local},
        {"https://172.31.255.255/x", local},
        {"https://172.15.0.1/x", passes},
        {"https://172.32.0.1/x", passes},
        {"https://172.abc/x", passes},
        {"https://fdroid.example/x", local},
        {"https://localhost.example/x", local},
        // The same machine written otherwise.
        {"https://2130706433/x", local},
        {"https://0x7f.1/x", local},
        {"https://017700000001/x", local},
        {"https://127.1/x", local},
        {"https://127.8.9.10/x", local},
        {"https://[::ffff:127.0.0.1]/x", local},
        {"https://[::ffff:10.0.0.1]/x", local},
        {"https://[::ffff:7f00:1]/x", local},
        {"https://[::]/x", local},
        {"https://localhost./x", local},
        {"https://LocalHost./x", local},
        {"https://api.localhost/x", local},
        {"https://[fc00::1]/x", local},
        {"https://[FE80::1%25eth0]/x", local},
        {"https://１２７.０.０.１/x", local},
        {"https://１０.０.０.１/x", local},
        // Hostile but public.
        {"https://a@example.com/x", passes},
        {"https://user:pw@127.0.0.1/x", local},
        {"https://example.com:8443/x", passes},
        {"https://127.0.0.1:8443/x", local},
        {"https://example.com/a%2Fb/%2e%2e/c", passes},
        {"https://bücher.example/x", passes},
        {"https://8.8.8.8/x", passes},
        {"https://[2001:db8::1]/x", passes},
    };
    for (const auto &c : cases) {
        // The trace carries the address, so a failing row shows which spelling went wrong.
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(validation(c.address), c.error);
    }
}

TEST(InstallUrlAnalyzerTest, HostileAddressesNeverCrashTheRules)
{
    const InstallUrlAnalyzer analyzer;
    // Ten thousand letters exceed the length DNS allows for a host name, while the long path below
    // stays a valid tree address.
    const QString longHost = QStringLiteral("https://") + QString(10000, QLatin1Char('a')) + QStringLiteral("/x");
    const QString longPath = QStringLiteral("https://github.com/o/r/tree/main/") + QString(10000, QLatin1Char('p'));
    // Besides the long inputs: an unclosed IPv6 bracket, an encoded NUL as host, and encoded bytes
    // that are not valid UTF-8 mixed with encoded traversal. Each call only has to return.
    for (const QString &address : {longHost, longPath, QStringLiteral("https://[::1"), QStringLiteral("https://%00/"),
                                   QStringLiteral("https://h/%ff%fe/%00/..%2F..%2Fetc")}) {
        SCOPED_TRACE(address.left(60).toStdString());
        const QUrl u = url(address);
        (void)analyzer.validateURL(u);
        const AnalyzedURLType type = analyzer.analyzeURLType(u);
        (void)analyzer.convertToContentsAPIURL(u, type);
        (void)analyzer.parseGitHubRepoInfo(u);
        (void)InstallUrlAnalyzer::extractRelativePath(u);
    }
    // A host too long to be one is no host: the address passes validation and is found unsupported.
    EXPECT_TRUE(analyzer.validateURL(url(longHost)).has_value());
    EXPECT_EQ(analyzer.analyzeURLType(url(longHost)), AnalyzedURLType::unsupported);
    // The contents path is /repos/o/r/contents/ (20 characters) plus the 10,000 p's, giving 10020;
    // the long folder is copied whole and the ref main moves into the query.
    EXPECT_EQ(analyzer.convertToContentsAPIURL(url(longPath), AnalyzedURLType::treeFolder).path().size(), 10020);
}

TEST(InstallUrlAnalyzerTest, SortsAddressesIntoTheirDownloadPath)
{
    // Host matching ignores case, and the decoded path is what counts. A blob segment after the
    // repo makes a blob page even when tree comes first. A bare raw host is still raw, an API repo
    // root without contents or trees is a direct file, and so is any page on another host. A
    // non-HTTPS address or one without a host is unsupported.
    const struct {
        QString address;
        AnalyzedURLType type;
    } cases[] = {
        {"https://github.com/o/r/blob/main/a.md", AnalyzedURLType::blobPage},
        {"https://GitHub.com/o/r/tree/main/x/blob/y.md", AnalyzedURLType::blobPage},
        {"https://github.com/o/r/tree/main/skills", AnalyzedURLType::treeFolder},
        {"https://raw.githubusercontent.com/o/r/main/a.md", AnalyzedURLType::rawFile},
        {"https://raw.githubusercontent.com", AnalyzedURLType::rawFile},
        {"https://github.com/o/r/raw/main/a.md", AnalyzedURLType::rawFile},
        {"https://api.github.com/repos/o/r/contents/skills", AnalyzedURLType::treeFolder},
        {"https://api.github.com/repos/o/r/git/trees/abc", AnalyzedURLType::treeFolder},
        {"https://api.github.com/repos/o/r", AnalyzedURLType::directFile},
        {"https://github.com/o/r", AnalyzedURLType::directFile},
        {"https://example.com/o/r/tree/main/a", AnalyzedURLType::directFile},
        {"https://github.com/o/r/%74ree/main/a", AnalyzedURLType::treeFolder}, // the decoded path counts
        {"https:///no-host", AnalyzedURLType::unsupported},
        {"http://example.com/a.md", AnalyzedURLType::unsupported},
    };
    const InstallUrlAnalyzer analyzer;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(analyzer.analyzeURLType(url(c.address)), c.type);
    }
}

TEST(InstallUrlAnalyzerTest, FolderPagesBecomeApiContentsAddresses)
{
    // The first segment after tree is taken as the ref, so feature/x/skills yields ref feature and
    // folder x/skills. A missing ref becomes main, and credentials, port, query and fragment are
    // dropped. Reserved characters stay percent-encoded, a contents API address comes back as is,
    // and an address too short to name a repo comes back unchanged.
    const struct {
        QString address;
        QString converted;
    } cases[] = {
        {"https://github.com/o/r/tree/main/skills/pdf",
         "https://api.github.com/repos/o/r/contents/skills/pdf?ref=main"},
        {"https://github.com/o/r/tree/main", "https://api.github.com/repos/o/r/contents/?ref=main"},
        {"https://github.com/o/r/tree/feature/x/skills",
         "https://api.github.com/repos/o/r/contents/x/skills?ref=feature"},
        {"https://github.com/o/r/tree", "https://api.github.com/repos/o/r/contents/?ref=main"},
        {"https://u:p@github.com:444/o/r/tree/dev/a?q=1#f", "https://api.github.com/repos/o/r/contents/a?ref=dev"},
        {"https://github.com/o/r/tree/a%26b/x%3Fy", "https://api.github.com/repos/o/r/contents/x%3Fy?ref=a%26b"},
        {"https://api.github.com/repos/o/r/contents/a?ref=x", "https://api.github.com/repos/o/r/contents/a?ref=x"},
        {"https://github.com/o", "https://github.com/o"},
    };
    const InstallUrlAnalyzer analyzer;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(
            analyzer.convertToContentsAPIURL(url(c.address), AnalyzedURLType::treeFolder).toString(QUrl::FullyEncoded),
            c.converted);
    }
    const QUrl file = url(QStringLiteral("https://github.com/o/r/tree/main/a"));
    // Conversion applies only for treeFolder; passed blobPage, the same address returns untouched.
    EXPECT_EQ(analyzer.convertToContentsAPIURL(file, AnalyzedURLType::blobPage), file);
}

TEST(InstallUrlAnalyzerTest, ReadsRepositoryRefAndFolder)
{
    // An empty optional marks an address that yields no repository info.
    const std::optional<GitHubRepoInfo> none;
    // The ref comes from the first ref value in the query and is main only when the key is missing
    // or has no '=', so '?ref=' gives an empty ref. Trees addresses give an empty folder, tree
    // pages are read on any host, and folders come back percent-decoded, with encoded slashes
    // turned into real ones.
    const struct {
        QString address;
        std::optional<GitHubRepoInfo> info;
    } cases[] = {
        {"https://api.github.com/repos/o/r/contents/skills/review?ref=dev",
         GitHubRepoInfo{"o", "r", "dev", "skills/review"}},
        {"https://api.github.com/repos/o/r/contents?ref=dev", GitHubRepoInfo{"o", "r", "dev", ""}},
        {"https://api.github.com/repos/o/r/contents/", GitHubRepoInfo{"o", "r", "main", ""}},
        {"https://api.github.com/repos/o/r/git/trees/abc?ref=v1", GitHubRepoInfo{"o", "r", "v1", ""}},
        {"https://api.github.com/repos/o/r/git/trees/abc", GitHubRepoInfo{"o", "r", "main", ""}},
        {"https://api.github.com/repos/o/r/contents/a?ref", GitHubRepoInfo{"o", "r", "main", "a"}},
        {"https://api.github.com/repos/o/r/contents/a?ref=", GitHubRepoInfo{"o", "r", "", "a"}},
        {"https://api.github.com/repos/o/r/contents/a?x=1&ref=b&ref=c", GitHubRepoInfo{"o", "r", "b", "a"}},
        {"https://API.GITHUB.COM/repos/o/r/contents/a", GitHubRepoInfo{"o", "r", "main", "a"}},
        {"https://api.github.com/repos/o", none},
        {"https://api.github.com/o/r/tree/main", none}, // an API address is never read as a page
        {"https://github.com/o/r/tree/main", GitHubRepoInfo{"o", "r", "main", ""}},
        {"https://example.com/o/r/tree/main/a/b", GitHubRepoInfo{"o", "r", "main", "a/b"}},
        {"https://github.com/o/r/tree/main/../../x", GitHubRepoInfo{"o", "r", "main", "../../x"}},
        {"https://github.com/o/r/tree/main/a%2F..%2F..%2Fx", GitHubRepoInfo{"o", "r", "main", "a/../../x"}},
        {"https://github.com/o/r/blob/main/a", none},
    };
    const InstallUrlAnalyzer analyzer;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(analyzer.parseGitHubRepoInfo(url(c.address)), c.info);
    }
}

TEST(InstallUrlAnalyzerTest, FilePagesBecomeRawContentAddresses)
{
    const InstallUrlAnalyzer analyzer;
    // Only the blob marker after the repo is removed; a later blob folder and the query survive
    // into the raw address.
    EXPECT_EQ(analyzer.convertBlobToRawURL(url("https://github.com/o/r/blob/main/x/blob/a.md?plain=1")),
              url("https://raw.githubusercontent.com/o/r/main/x/blob/a.md?plain=1"));
    // A custom host config replaces the web, raw and API hosts. Conversion and analysis follow
    // them, and the fetcher's supported folder hosts list them in that order.
    const InstallUrlAnalyzer loopback(CodeHostConfig{"web.test", "raw.test", "api.test"});
    EXPECT_EQ(loopback.convertBlobToRawURL(url("https://web.test/o/r/blob/v1/SKILL.md")),
              url("https://raw.test/o/r/v1/SKILL.md"));
    EXPECT_EQ(loopback.analyzeURLType(url("https://web.test/o/r/tree/v1")), AnalyzedURLType::treeFolder);
    EXPECT_EQ(RemoteLibraryItemFetcherConfig::supportedFolderHosts(loopback.hosts()),
              QStringList({"web.test", "raw.test", "api.test"}));
}

TEST(InstallUrlAnalyzerTest, RelativePathAndDepth)
{
    EXPECT_EQ(InstallUrlAnalyzer::extractRelativePath(url("https://h.example/dir/file.md")), "dir/file.md");
    // Without a path the host name is returned, and without a host as well the fallback is file.
    EXPECT_EQ(InstallUrlAnalyzer::extractRelativePath(url("https://h.example/")), "h.example");
    EXPECT_EQ(InstallUrlAnalyzer::extractRelativePath(url("https://h.example")), "h.example");
    EXPECT_EQ(InstallUrlAnalyzer::extractRelativePath(url("https:")), "file");

    using test::remoteFile;
    // The expected depths equal the number of slashes: 0 for a.md and 2 for a/b/c.md. Empty
    // segments are not collapsed, so a//b gives 2 and a/ gives 1, and an empty list gives 0.
    EXPECT_EQ(InstallUrlAnalyzer::calculateMaxDepth({}), 0);
    EXPECT_EQ(InstallUrlAnalyzer::calculateMaxDepth({remoteFile("a.md")}), 0);
    EXPECT_EQ(InstallUrlAnalyzer::calculateMaxDepth({remoteFile("a.md"), remoteFile("a/b/c.md")}), 2);
    EXPECT_EQ(InstallUrlAnalyzer::calculateMaxDepth({remoteFile("a//b")}), 2);
    EXPECT_EQ(InstallUrlAnalyzer::calculateMaxDepth({remoteFile("a/")}), 1);
}

TEST(RemoteLibraryItemFetchErrorTest, Texts)
{
    using E = RemoteLibraryItemFetchError;
    // Sizes print in kilobytes of 1024 bytes with the fraction dropped: 1500000 / 1024 = 1464.8
    // shows 1464KB, and the 1000000 limit shows 976KB. 10000001 and 10000000 both show 9765KB, so
    // a folder just over its limit prints equal numbers. Counts and depths print as given.
    const struct {
        E error;
        QString text;
    } cases[] = {
        {E::fileTooLarge(1500000, 1000000), "File too large: 1464KB exceeds 976KB limit"},
        {E::folderTooLarge(10000001, 10000000), "Folder too large: 9765KB exceeds 9765KB limit"},
        {E::tooManyFiles(1001, 1000), "Too many files: 1001 exceeds 1000 limit"},
        {E::excessiveDepth(6, 5), "Excessive nesting: depth 6 exceeds 5 limit"},
        {E::networkError("offline"), "Network error: offline"},
        {E::invalidResponse(0), "Invalid response: HTTP 0"},
        {E::decodingError("Invalid zip structure"), "Failed to decode: Invalid zip structure"},
        {E::pathOutsideSelectedRoot("a/b", "c"), "Path outside selected root: 'a/b' is not within 'c'"},
        {E::of(Kind::invalidScheme), "Only HTTPS URLs are supported"},
        {E::of(Kind::unsupportedHost), "Folder traversal not supported for this host"},
        {E::of(Kind::localhostOrPrivateNetwork), "Localhost and private network URLs are not allowed"},
        {E::of(Kind::cancelled), "Fetch was cancelled"},
        {E::of(Kind::timeout), "Request timed out"},
        {E::of(Kind::unsupportedURLType), "Unsupported URL type for fetch"},
        {E::of(Kind::notFound), "Resource not found"},
    };
    for (const auto &c : cases) {
        // Each row checks the text for a single error value, and the kinds without fields are
        // built with of.
        EXPECT_EQ(errorDescription(c.error), c.text);
    }
}

} // namespace
} // namespace mivolk
