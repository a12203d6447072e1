/*
 * Checks the fetcher that turns a remote address into either one file or a folder of files: each
 * test serves canned HTTPS answers through a Routes table, calls fetch, and compares the payload
 * or the failure. The Routes object is shared between the test body and the server's handler, so
 * routes set after the fixture is built are still answered. Folder fetches are expected to ask the
 * API host for a zipball, unpack it in the fixture's temporary folder, and leave that folder empty
 * whether they succeed or fail. The cases cover status and size limits, refused addresses,
 * cancellation, tokens across redirects, folder limits, full disks, and archives that are damaged,
 * unsafe or hold names that are not UTF-8.
 */
#include "hanging_tool.h"
#include "install/install_flow_error_presenter.h"
#include "install/remote_library_item_fetcher.h"
#include "install_test_support.h"
#include "support/https_fixture.h"
#include "support/published_components.h"
#include "support/small_volume.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace mivolk {
namespace {

using test::CannedResponse;
using test::HttpsFixture;
using test::RecordedRequest;
using test::TreeFile;
using test::zipTree;
using Kind = RemoteLibraryItemFetchError::Kind;
using E = RemoteLibraryItemFetchError;

// Serves canned answers by request target; anything else is a 404.
class Routes {
public:
    // Replaces any earlier answer for the same target, which lets a test serve a different archive
    // at one path on each pass of a loop.
    void set(const QByteArray &target, CannedResponse response)
    {
        // The mutex keeps set and answer from touching the map at the same moment, since answer is
        // reached through the server's handler.
        std::lock_guard lock(m_mutex);
        m_routes[target] = std::move(response);
    }
    // Matches the whole target, query included, so "/o/r/main/x/blob/a.md?plain=1" must be set
    // with its query; the answer is copied out before the lock is released.
    CannedResponse answer(const RecordedRequest &request)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_routes.find(request.target);
        return found == m_routes.end() ? CannedResponse{404, {}, "not found"} : found->second;
    }

private:
    std::mutex m_mutex;
    std::map<QByteArray, CannedResponse> m_routes;
};

// The body is sent as given with a zip content type, even when it is not a zip, as the "not a zip"
// case relies on.
CannedResponse zipResponse(const QByteArray &archive)
{
    return CannedResponse{200, {{"Content-Type", "application/zip"}}, archive};
}

// Members are built in declaration order: m_routes before the handler that captures it, and
// m_https and m_temp before m_fetcher, which takes the client and the work folder path.
class RemoteLibraryItemFetcherTest : public ::testing::Test {
protected:
    std::shared_ptr<Routes> m_routes = std::make_shared<Routes>();
    // The lambda holds its own copy of the shared pointer, so the route table outlives neither
    // side's use of it.
    HttpsFixture m_https{[routes = m_routes](const RecordedRequest &request) { return routes->answer(request); }};
    QTemporaryDir m_temp;
    // The third argument is left at its default here; tests that need a configured
    // ZipArchiveExtractor build their own fetcher.
    RemoteLibraryItemFetcher m_fetcher{m_https.client(), test::kTestHosts, {}, m_temp.path()};

    // Every fetch through this helper uses the provider id "claude"; tests that need another id or
    // a cancel callback call m_fetcher directly.
    std::expected<RemoteItemFetchResult, FetchFailure> fetch(const QString &address)
    {
        return m_fetcher.fetch(QUrl(address), QStringLiteral("claude"));
    }
    // On failure this records a non-fatal expectation with the error's text and returns an empty
    // payload so the test can go on; a folder payload here would make std::get throw.
    RemoteFilePayload fetchedFile(const QString &address)
    {
        const auto result = fetch(address);
        EXPECT_TRUE(result) << (result ? "" : errorDescription(result.error()).toStdString());
        return result ? std::get<RemoteFilePayload>(result->payload) : RemoteFilePayload{};
    }
    RemoteFolderPayload fetchedFolder(const QString &address)
    {
        const auto result = fetch(address);
        EXPECT_TRUE(result) << (result ? "" : errorDescription(result.error()).toStdString());
        return result ? std::get<RemoteFolderPayload>(result->payload) : RemoteFolderPayload{};
    }
    // Turns the result inside out: nullopt means the fetch succeeded, so table cases can compare
    // against an empty optional.
    std::optional<FetchFailure> failure(const QString &address)
    {
        const auto result = fetch(address);
        return result ? std::nullopt : std::optional<FetchFailure>(result.error());
    }
    // Hidden entries count too, so a leftover dot-file or a half-unpacked folder fails the check.
    bool tempIsEmpty() const
    {
        return QDir(m_temp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Folder fetches ask for this zipball path on the API host; ref defaults to "main" to match
    // the "tree/main" addresses.
    void serveArchive(const QByteArray &archive, const QByteArray &ref = "main")
    {
        m_routes->set("/repos/o/r/zipball/" + ref, zipResponse(archive));
    }
};

TEST_F(RemoteLibraryItemFetcherTest, SingleFilesArriveWhole)
{
    m_routes->set("/o/r/main/skills/pdf/SKILL.md",
                  CannedResponse{200, {{"Content-Type", "text/markdown; charset=utf-8"}}, "# PDF\n"});
    // An unknown provider id such as "nosuch" is passed through into the result unchanged.
    const auto result = m_fetcher.fetch(QUrl("https://raw.github.test/o/r/main/skills/pdf/SKILL.md"), "nosuch");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->providerId, "nosuch");
    // Size 6 is the byte count of "# PDF\n"; the content type keeps only the media type and drops
    // the charset parameter, and the relative path is the URL path without its leading slash.
    EXPECT_EQ(std::get<RemoteFilePayload>(result->payload),
              (RemoteFilePayload{"o/r/main/skills/pdf/SKILL.md", "# PDF\n", 6, QStringLiteral("text/markdown"),
                                 QUrl("https://raw.github.test/o/r/main/skills/pdf/SKILL.md")}));

    // A file page is fetched from the raw-content host: its first "/blob/" goes, the query stays.
    m_routes->set("/o/r/main/x/blob/a.md?plain=1", CannedResponse{200, {}, "page"});
    const RemoteFilePayload page = fetchedFile("https://github.test/o/r/blob/main/x/blob/a.md?plain=1");
    EXPECT_EQ(page.content, "page");
    EXPECT_EQ(page.relativePath, "o/r/main/x/blob/a.md");
    EXPECT_EQ(page.contentType, std::nullopt);
    // The Host header shows the request went to the raw-content host, not to the page host in the
    // address.
    EXPECT_EQ(m_https.server().requests().last().header("Host"), "raw.github.test");

    // With an empty path the relative path falls back to the host name, and an empty body gives
    // size 0.
    m_routes->set("/", CannedResponse{200, {}, ""});
    const RemoteFilePayload root = fetchedFile("https://other.test/");
    EXPECT_EQ(root.relativePath, "other.test");
    EXPECT_EQ(root.size, 0);
}

// Statuses 200 to 299 are taken and 300 is not; the 1,000,000-byte limit is inclusive, and
// failures report the size found, then the limit.
TEST_F(RemoteLibraryItemFetcherTest, StatusAndSizeLimits)
{
    const QByteArray exact(1'000'000, 'a');
    m_routes->set("/s200", CannedResponse{200, {}, "ok"});
    m_routes->set("/s299", CannedResponse{299, {}, "ok"});
    m_routes->set("/s300", CannedResponse{300, {}, "ok"});
    m_routes->set("/exact", CannedResponse{200, {}, exact});
    m_routes->set("/over", CannedResponse{200, {}, exact + "b"});
    // The body is over the limit, but the status is expected to be reported, so the status is
    // judged ahead of the size.
    m_routes->set("/over404", CannedResponse{404, {}, exact + "b"});
    const std::optional<FetchFailure> none;
    const struct {
        const char *path;
        std::optional<FetchFailure> failure;
    } cases[] = {
        {"/s200", none},
        {"/s299", none},
        {"/s300", E::invalidResponse(300)},
        {"/s404", E::invalidResponse(404)},
        {"/exact", none},
        {"/over", E::fileTooLarge(1'000'001, 1'000'000)},
        {"/over404", E::invalidResponse(404)},
    };
    // "/s404" has no route, so it gets the table's default 404 answer.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(failure(QStringLiteral("https://raw.github.test") + c.path), c.failure);
    }
    // A file exactly at the limit arrives with its full size.
    EXPECT_EQ(fetchedFile("https://raw.github.test/exact").size, 1'000'000);
}

// Each address is refused before anything is sent: the wrong scheme, an empty host, a loopback
// address in dotted or hex form, a host outside the allowed set, a ref carrying ".." or an encoded
// "?", and a path that climbs above the owner.
TEST_F(RemoteLibraryItemFetcherTest, RefusedAddressesSendNothing)
{
    const struct {
        QString address;
        FetchFailure failure;
    } cases[] = {
        {"http://raw.github.test/a.md", E::of(Kind::invalidScheme)},
        {"https:///a.md", E::of(Kind::unsupportedURLType)},
        {"https://127.0.0.1/a.md", E::of(Kind::localhostOrPrivateNetwork)},
        {"https://0x7f.1/a.md", E::of(Kind::localhostOrPrivateNetwork)},
        {"https://evil.test/a.md", E::of(Kind::localhostOrPrivateNetwork)},
        {"https://api.github.test/repos/o/r/contents/a?ref=../../../user", E::of(Kind::unsupportedURLType)},
        {"https://api.github.test/repos/o/r/contents/a?ref=main%3Fx=1", E::of(Kind::unsupportedURLType)},
        {"https://github.test/o/../tree/main/a", E::of(Kind::unsupportedURLType)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(failure(c.address), c.failure);
    }
    // Checked once after the loop, so it covers every case in the table.
    EXPECT_TRUE(m_https.server().requests().isEmpty());

    // The third argument reports cancellation; returning true at once gives a cancelled failure
    // with no request made.
    const auto cancelled = m_fetcher.fetch(QUrl("https://raw.github.test/a.md"), "claude", [] { return true; });
    EXPECT_EQ(cancelled.error(), FetchFailure(E::of(Kind::cancelled)));
    EXPECT_TRUE(m_https.server().requests().isEmpty());
}

// A hidden file and a nested script are kept; link.md, the empty folder entry and the other folder
// bring nothing into the result.
TEST_F(RemoteLibraryItemFetcherTest, AFolderPageFetchesTheSelectedFolderOfTheArchive)
{
    m_https.setToken(QStringLiteral("secret-token"));
    serveArchive(zipTree({{"README.md", "top", {}},
                          {"skills/pdf/SKILL.md", "# PDF\n", {}},
                          {"skills/pdf/scripts/run.sh", "echo\n", {}},
                          {"skills/pdf/.env.example", "K=V\n", {}},
                          {"skills/pdf/link.md", {}, "SKILL.md"},
                          {"skills/pdf/empty/", {}, {}},
                          {"skills/other/SKILL.md", "other", {}}}));

    const RemoteFolderPayload folder = fetchedFolder("https://github.test/o/r/tree/main/skills/pdf");
    QStringList paths = test::relativePaths(folder.files);
    paths.sort();
    EXPECT_EQ(paths, QStringList({".env.example", "SKILL.md", "scripts/run.sh"}));
    EXPECT_EQ(folder.fileCount, 3);
    // The sizes are "# PDF\n" (6), "echo\n" (5) and "K=V\n" (4), so 15 bytes; scripts/run.sh gives
    // a depth of 1.
    EXPECT_EQ(folder.totalSize, 6 + 5 + 4);
    EXPECT_EQ(folder.maxDepth, 1);
    EXPECT_FALSE(folder.wasTruncated);
    // The source URL is the API contents address of the folder with the ref as a query, not the
    // page address, and every file carries that same URL.
    const QUrl api("https://api.github.test/repos/o/r/contents/skills/pdf?ref=main");
    EXPECT_EQ(folder.sourceURL, api);
    for (const RemoteFilePayload &file : folder.files) {
        EXPECT_EQ(file.sourceURL, api);
        EXPECT_EQ(file.contentType, std::nullopt);
    }
    const RecordedRequest request = m_https.server().requests().last();
    EXPECT_EQ(request.target, "/repos/o/r/zipball/main");
    EXPECT_EQ(request.header("Host"), "api.github.test");
    // The token set on the client is sent as a bearer header to the API host.
    EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
    // The work folder is gone after a successful fetch as well.
    EXPECT_TRUE(tempIsEmpty());

    // ".." that stays inside the repository is accepted; the whole repository at a ref from the API form too.
    EXPECT_EQ(fetchedFolder("https://github.test/o/r/tree/main/skills/other/../pdf").fileCount, 3);
    serveArchive(zipTree({{"a.md", "a", {}}}), "v1");
    // The "main" archive is still served and would give more than one file, so a count of 1 shows
    // the ref query, not the tree name, selects the archive.
    EXPECT_EQ(fetchedFolder("https://api.github.test/repos/o/r/git/trees/abc?ref=v1").fileCount, 1);
}

// The first request carries Authorization; the redirected one to another host must not, and
// exactly two requests are expected.
TEST_F(RemoteLibraryItemFetcherTest, TheArchiveMayComeFromAnotherHostWhichGetsNoToken)
{
    m_https.setToken(QStringLiteral("secret-token"));
    m_routes->set("/repos/o/r/zipball/main", CannedResponse::redirect(302, "https://other.test/archive/o-r.zip"));
    m_routes->set("/archive/o-r.zip", zipResponse(zipTree({{"SKILL.md", "# S\n", {}}})));

    EXPECT_EQ(fetchedFolder("https://github.test/o/r/tree/main").fileCount, 1);
    const QList<RecordedRequest> requests = m_https.server().requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(requests[1].header("Host"), "other.test");
    EXPECT_FALSE(requests[1].hasHeader("Authorization"));
}

// Names files f/0.md, f/1.md and on, each eachSize bytes of 'x'; at the default of 1 byte, 1000
// files total only 1000 bytes, well under the folder limit.
QList<TreeFile> manyFiles(int count, qint64 eachSize = 1)
{
    QList<TreeFile> files;
    for (int i = 0; i < count; ++i) {
        files.append({QStringLiteral("f/%1.md").arg(i), QByteArray(eachSize, 'x'), {}});
    }
    return files;
}

// Each limit is tried at its edge and one past it: depth 5 against 6 folders below f, 1000 against
// 1001 files, and 10 files of 1,000,000 bytes against those plus one more byte.
TEST_F(RemoteLibraryItemFetcherTest, FolderLimitsAndBrokenArchivesEndTheFetch)
{
    const std::optional<FetchFailure> none;
    const QString folderPage = QStringLiteral("https://github.test/o/r/tree/main/f");
    QList<TreeFile> exactTotal = manyFiles(10, 1'000'000);
    QList<TreeFile> overTotal = exactTotal;
    overTotal.append({"f/one-more", "x", {}});
    const struct {
        const char *label;
        QByteArray archive;
        QString address;
        std::optional<FetchFailure> failure;
    } cases[] = {
        {"depth 5", zipTree({{"f/1/2/3/4/5/a.md", "a", {}}}), folderPage, none},
        {"depth 6", zipTree({{"f/1/2/3/4/5/6/a.md", "a", {}}}), folderPage, E::excessiveDepth(6, 5)},
        {"1000 files", zipTree(manyFiles(1000)), folderPage, none},
        {"1001 files", zipTree(manyFiles(1001)), folderPage, E::tooManyFiles(1001, 1000)},
        {"10,000,000 bytes", zipTree(exactTotal), folderPage, none},
        {"10,000,001 bytes", zipTree(overTotal), folderPage, E::folderTooLarge(10'000'001, 10'000'000)},
        {"files at the top only", test::buildZip({{"a.md", "a"}}), folderPage,
         E::decodingError("Invalid zip structure")},
        {"missing folder", zipTree({{"a.md", "a", {}}}), folderPage, E::of(Kind::notFound)},
        {"entry climbing out", test::buildZip({{"top/f/a.md", "a"}, {"top/../../x", "x"}}), folderPage,
         ZipArchiveError{ZipArchiveError::Kind::unsafeEntry, 0, "top/../../x", 0, 0}},
        {"not a zip", "<html>rate limited</html>", folderPage,
         ZipArchiveError{ZipArchiveError::Kind::damaged, 0, {}, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        serveArchive(c.archive);
        EXPECT_EQ(failure(c.address), c.failure);
        // Every refusal, whether from limits or from a broken archive, must leave the work folder
        // empty.
        EXPECT_TRUE(tempIsEmpty());
    }

    serveArchive(zipTree({{"f/a.md", "a", {}}}));
    // Unlike the ".." that stays inside, this path climbs out of the repository; the selected root
    // named in the error is inside the unpacked archive, so the refusal comes after unpacking.
    const auto outside = failure("https://github.test/o/r/tree/main/../../../etc");
    ASSERT_TRUE(outside);
    const auto *error = std::get_if<RemoteLibraryItemFetchError>(&*outside);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, Kind::pathOutsideSelectedRoot);
    EXPECT_EQ(error->path, "../../../etc");
    EXPECT_TRUE(error->selectedRoot.endsWith("/extracted/owner-repo-abc123"));
    EXPECT_TRUE(tempIsEmpty());
}

// A folder fetch works in the temporary folder: when its disk is full, or runs out part-way through the archive or what
// it unpacks to, the failure says so in the system's words and leaves nothing behind.
TEST_F(RemoteLibraryItemFetcherTest, AFullDiskForTheArchiveIsToldInTheSystemsWords)
{
    QTemporaryDir home;
    test::SmallVolume volume(home.path() + QStringLiteral("/vol"), "size=256k");
    if (!volume.isMounted()) {
        GTEST_SKIP() << "mounting a volume is not permitted here";
    }
    // The fetcher's work folder lies on the small volume, so every write of the fetch meets its
    // 256k size.
    const RemoteLibraryItemFetcher fetcher{m_https.client(), test::kTestHosts, {}, volume.path(QStringLiteral("tmp"))};
    QDir().mkpath(volume.path(QStringLiteral("tmp")));
    // Bytes that do not pack: the archive is as large as its file.
    QByteArray noise(400 * 1024, '\0');
    // fillRange counts quint32 values, hence size / 4; the fixed seed makes the same 400 KiB every
    // run, more than the volume holds.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    const QString stored = QStringLiteral("Could not store the response: No space left on device");
    const struct {
        const char *label;
        QByteArray archive;
        bool fill;
        QString said;
    } cases[] = {
        // Zeros pack small: the archive fits, what it unpacks to does not.
        {"no room to unpack", zipTree({{"f/SKILL.md", QByteArray(600 * 1024, '\0'), {}}}), false,
         QStringLiteral("No space left on device")},
        // The volume takes the first part of the archive, then runs out.
        {"room for part of the archive", zipTree({{"f/SKILL.md", noise, {}}}), false, stored},
        {"no room for the archive", zipTree({{"f/SKILL.md", "skill", {}}}), true, stored},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.fill) {
            // Filling the volume leaves no room even for the first bytes of a small archive.
            ASSERT_TRUE(volume.fill());
        }
        serveArchive(c.archive);
        const auto result =
            fetcher.fetch(QUrl(QStringLiteral("https://github.test/o/r/tree/main/f")), QStringLiteral("claude"));
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(errorDescription(result.error()).contains(c.said))
            << errorDescription(result.error()).toStdString();
        // The failure must remove the partly stored archive or partly unpacked files from the
        // volume.
        EXPECT_TRUE(
            QDir(volume.path(QStringLiteral("tmp"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // Room for the archive and its folders, none for more than a few files: the tool cannot make the rest.
    test::SmallVolume few(home.path() + QStringLiteral("/few"), "size=1m,nr_inodes=12");
    ASSERT_TRUE(few.isMounted());
    QDir().mkpath(few.path(QStringLiteral("tmp")));
    serveArchive(zipTree(manyFiles(20)));
    const RemoteLibraryItemFetcher crowded{m_https.client(), test::kTestHosts, {}, few.path(QStringLiteral("tmp"))};
    const auto result =
        crowded.fetch(QUrl(QStringLiteral("https://github.test/o/r/tree/main/f")), QStringLiteral("claude"));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(errorDescription(result.error()).endsWith(": No space left on device"))
        << errorDescription(result.error()).toStdString();
    // The presenter reduces the message to the system's words alone, dropping the prefix before ":
    // ".
    EXPECT_EQ(errorDescription(InstallFlowErrorPresenter{}.present(InstallFlowError::fetchFailed(result.error()))),
              "No space left on device");
    EXPECT_TRUE(QDir(few.path(QStringLiteral("tmp"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(RemoteLibraryItemFetcherTest, ACompressionBombIsRefusedUnpacked)
{
    // A gigabyte of zeros, packed by the zip tool to about a megabyte.
    QTemporaryDir dir;
    // The folder name matches the top folder the other archives use, so f is found inside it.
    QFile big(dir.filePath("owner-repo-abc123/f/zeros.bin"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("owner-repo-abc123/f")));
    // resize to 1,000,000,000 bytes gives a file of zeros without writing them from the test.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(1'000'000'000));
    big.close();
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    zip.start("zip", {"-q", "-r", "bomb.zip", "owner-repo-abc123"});
    ASSERT_TRUE(zip.waitForFinished(120'000) && zip.exitCode() == 0);
    const QByteArray bomb = test::readFile(dir.filePath("bomb.zip"));
    // The archive must pack to under 2,000,000 bytes, or the case would not test a small archive
    // that unpacks large.
    ASSERT_LT(bomb.size(), 2'000'000);
    serveArchive(bomb);

    QElapsedTimer timer;
    timer.start();
    const auto refused = failure("https://github.test/o/r/tree/main/f");
    // Together with the tooLarge kind, the 2,000 ms bound requires the refusal to come without the
    // time to write out the whole gigabyte.
    EXPECT_LT(timer.elapsed(), 2000);
    ASSERT_TRUE(refused);
    ASSERT_TRUE(std::holds_alternative<ZipArchiveError>(*refused));
    EXPECT_EQ(std::get<ZipArchiveError>(*refused).kind, ZipArchiveError::Kind::tooLarge);
    EXPECT_TRUE(tempIsEmpty());
}

// The server answered, so an archive refused after it arrived is told as what it is, never as a network failure.
TEST_F(RemoteLibraryItemFetcherTest, AnArchiveRefusedAfterItArrivedIsToldAsWhatItIs)
{
    // 20,001 entries is one past the limit of 20000 named in the expected sentence.
    QList<test::ZipEntry> many;
    for (int i = 0; i < 20'001; ++i) {
        many.append({QStringLiteral("top/f/%1").arg(i), {}});
    }
    const QByteArray plain = test::buildZip({{"top/f/a.md", "checked data"}});
    const test::ArchivesTheToolFailsOn broken(plain);
    QTemporaryDir toolFolder;
    const struct {
        const char *label;
        QByteArray archive;
        QString said; // how the sentence starts
        QString tool; // the unzip tool; empty: the system's
    } cases[] = {
        {"an entry climbing out",
         test::buildZip({{"top/f/a.md", "a"}, {"top/../../x", "x"}}),
         "The archive holds an unsafe entry, so it could not be unpacked",
         {}},
        {"too many entries",
         test::buildZip(many),
         "The archive holds too many files (more than 20000), so it could not be unpacked",
         {}},
        {"encrypted",
         zipTree({{"f/SKILL.md", "# Skill\n", {}}}, QStringLiteral("owner-repo-abc123"), "secret"),
         "The archive is encrypted, so it could not be unpacked",
         {}},
        {"an entry the tool cannot find", broken.lostEntry, "The archive is damaged, so it could not be unpacked", {}},
        {"a checksum that does not match",
         broken.badChecksum,
         "The archive is damaged, so it could not be unpacked",
         {}},
        {"no entry at all", test::buildZip({}), "The archive is empty, so there is nothing to unpack", {}},
        {"a file and a folder of one name",
         test::buildZip({{"top/f/x/y.md", "y"}, {"top/f/x", "x"}}),
         "The archive holds two entries for one place (top/f/x), so it could not be unpacked",
         {}},
        {"the tool's own failure",
         broken.unknownMethod,
         "The archive could not be unpacked: unzip ended with code 81",
         {}},
        {"no unzip installed", plain, "The archive could not be unpacked: unzip is not installed",
         toolFolder.filePath(QStringLiteral("no-such-unzip"))},
        {"an unzip that cannot list", plain, "The archive could not be unpacked: the unzip found cannot list archives",
         test::listlessUnzip(toolFolder.path())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        serveArchive(c.archive);
        // A fresh extractor per case keeps one case's tool path from reaching the next.
        ZipArchiveExtractor extractor;
        if (!c.tool.isEmpty()) {
            extractor.unzipPath = c.tool;
        }
        const RemoteLibraryItemFetcher fetcher{m_https.client(), test::kTestHosts, extractor, m_temp.path()};
        const auto fetched = fetcher.fetch(QUrl("https://github.test/o/r/tree/main/f"), QStringLiteral("claude"));
        ASSERT_FALSE(fetched);
        // Only the start is compared, since the tail of the sentence may carry further detail.
        const QString said =
            errorDescription(InstallFlowErrorPresenter{}.present(InstallFlowError::fetchFailed(fetched.error())));
        EXPECT_TRUE(said.startsWith(c.said)) << said.toStdString();
        EXPECT_TRUE(tempIsEmpty());
    }
}

// The install holds names as text, so it cannot carry one that is not UTF-8 (CP932 or GBK without the flag that marks
// UTF-8, Latin-1): a folder that holds such a file, or a file below such a folder, is refused naming the entry, its
// other bytes shown as "\\xNN", and leaves nothing behind, where before the file was left out without a word. Such a
// name outside the folder asked for is not installed either way, and changes nothing.
TEST_F(RemoteLibraryItemFetcherTest, NamesTheInstallCannotCarryAreRefusedNamingTheEntry)
{
    // Each name stands in for bytes of the same length.
    const auto archive = [](const QString &name, const QByteArray &bytes) {
        QByteArray zip = test::buildZip({{"owner-repo-abc123/f/SKILL.md", "# Skill\n"}, {name, "x"}});
        return zip.replace(name.toUtf8(), bytes);
    };
    const struct {
        const char *label;
        QByteArray archive;
        QString address;
        QString refusal; // empty: fetched
    } cases[] = {
        {"a CP932 name", archive("owner-repo-abc123/f/XXXXXX.md", "owner-repo-abc123/f/\x83\x66\x81\x5b\x83\x5e.md"),
         "https://github.test/o/r/tree/main/f", "owner-repo-abc123/f/\\x83f\\x81[\\x83^.md"},
        {"a Latin-1 name", archive("owner-repo-abc123/f/cafe.md", "owner-repo-abc123/f/caf\xe9.md"),
         "https://github.test/o/r/tree/main/f", "owner-repo-abc123/f/caf\\xE9.md"},
        {"a file below a Latin-1 folder", archive("owner-repo-abc123/f/cafe/a.md", "owner-repo-abc123/f/caf\xe9/a.md"),
         "https://github.test/o/r/tree/main/f", "owner-repo-abc123/f/caf\\xE9/a.md"},
        {"the whole repository", archive("owner-repo-abc123/cafe.md", "owner-repo-abc123/caf\xe9.md"),
         "https://github.test/o/r/tree/main", "owner-repo-abc123/caf\\xE9.md"},
        {"outside the folder asked for",
         archive("owner-repo-abc123/cafe.md", "owner-repo-abc123/caf\xe9.md"),
         "https://github.test/o/r/tree/main/f",
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        serveArchive(c.archive);
        const auto fetched = fetch(c.address);
        // A bad name outside the folder asked for does not stop the fetch; only SKILL.md comes
        // through.
        if (c.refusal.isEmpty()) {
            ASSERT_TRUE(fetched) << errorDescription(fetched.error()).toStdString();
            const auto &files = std::get<RemoteFolderPayload>(fetched->payload).files;
            ASSERT_EQ(files.size(), 1);
            EXPECT_EQ(files.first().relativePath, "SKILL.md");
        } else {
            ASSERT_FALSE(fetched);
            EXPECT_EQ(fetched.error(),
                      FetchFailure(ZipArchiveError{ZipArchiveError::Kind::nameNotUtf8, 0, c.refusal, 0, 0}));
            // The fetch error and the presented install error must give the same sentence, entry
            // name included.
            const QString said = QStringLiteral("The archive holds a file name that is not UTF-8: ") + c.refusal;
            EXPECT_EQ(errorDescription(fetched.error()), said);
            EXPECT_EQ(
                errorDescription(InstallFlowErrorPresenter{}.present(InstallFlowError::fetchFailed(fetched.error()))),
                said);
        }
        EXPECT_TRUE(tempIsEmpty());
    }
}

// The quit stops an unpacking under way: the fetch ends as cancelled, its tool ended and its work folder gone.
TEST_F(RemoteLibraryItemFetcherTest, AQuitEndsAnUnpackingAndLeavesNothing)
{
    serveArchive(zipTree({{"f/SKILL.md", "# Skill\n", {}}}));
    QTemporaryDir toolFolder;
    // The tool is expected to hang while extracting, so only the stop can end the fetch.
    const test::HangingTool tool(toolFolder.path(), test::HangingTool::Run::extracting);
    std::stop_source quit;
    ZipArchiveExtractor extractor;
    extractor.unzipPath = tool.path();
    // The fetch is expected to watch this token while the tool runs and end the tool and the fetch
    // when stop is requested.
    extractor.stop = quit.get_token();
    const RemoteLibraryItemFetcher fetcher{m_https.client(), test::kTestHosts, extractor, m_temp.path()};
    // The returned optional is empty if the tool never started or the fetch did not return after
    // the stop.
    const auto result = tool.stopOnceStarted(quit, [&] {
        return fetcher.fetch(QUrl(QStringLiteral("https://github.test/o/r/tree/main/f")), QStringLiteral("claude"));
    });
    ASSERT_TRUE(result) << "the tool did not start, or the fetch waited for it";
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error(), FetchFailure(E::of(Kind::cancelled)));
    // The tool's process must be gone, not left running after the fetch returned.
    EXPECT_FALSE(test::HangingTool::isRunning(tool.startedPid()));
    EXPECT_TRUE(tempIsEmpty());
}

TEST_F(RemoteLibraryItemFetcherTest, PublishedComponentsComeThroughWhole)
{
    // The macro supplies the published folder, or the test does not go on without one.
    MIVOLK_REQUIRE_PUBLISHED_COMPONENTS(published);
    serveArchive(test::zipFolder(published));
    const RemoteFolderPayload skills = fetchedFolder("https://github.test/o/r/tree/main/skills");
    qint64 onDisk = 0;
    // Counts regular files, hidden ones included and symbolic links excluded, under the published
    // skills folder.
    QDirIterator it(published + "/skills", QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++onDisk;
    }
    EXPECT_EQ(skills.fileCount, onDisk);
    // Guards against passing with both counts at zero.
    EXPECT_GT(onDisk, 0);
}

} // namespace
} // namespace mivolk
