/*
 * Tests InstallNetworkClient against one local HTTPS fixture. The fixture's handler, byHost,
 * answers by request target and echoes the Host header, so requests for several host names all
 * land on the same server. Each test fetches through the fixture's client, or through a client
 * built from changed fixture settings. It then checks either the NetworkResponse or the
 * FetchFailure, and uses the server's recorded requests to see what was actually sent. The
 * recorded list grows across every call in a test, so checks index into it in call order or slice
 * it from a size noted earlier.
 */
#include "install/network_client.h"
#include "support/https_fixture.h"

#include <gtest/gtest.h>

namespace mivolk {
namespace {

using test::CannedResponse;
using test::HttpsFixture;
using test::RecordedRequest;

// Answers by the Host header, so one server plays every host.
CannedResponse byHost(const RecordedRequest &request)
{
    // The default answer at the end echoes this value, which is how the tests tell which host a
    // first request or a redirect reached.
    const QByteArray host = request.header("Host");
    if (request.target == "/redirect-other") {
        return CannedResponse::redirect(302, "https://other.test/landing");
    }
    if (request.target == "/redirect-evil") {
        return CannedResponse::redirect(302, "https://evil.test/landing");
    }
    if (request.target == "/redirect-http") {
        return CannedResponse::redirect(301, "http://other.test/landing");
    }
    // Each /loopN redirects to /loop(N+1): mid(5) drops the five characters of "/loop", so /loop0
    // goes to /loop1, /loop1 to /loop2, and so on without end until the client stops following.
    if (request.target.startsWith("/loop")) {
        return CannedResponse::redirect(302, "/loop" + QByteArray::number(request.target.mid(5).toInt() + 1));
    }
    if (request.target == "/missing") {
        // A 404 with no headers, so the response carries no media type.
        return CannedResponse{404, {}, "no such thing"};
    }
    if (request.target == "/big") {
        CannedResponse response;
        // Five million filler bytes, far past the 1'000'000 byte cap that the size test expects,
        // with a Content-Length announced.
        response.fillerBytes = 5'000'000;
        return response;
    }
    if (request.target == "/big-unannounced") {
        CannedResponse response;
        response.fillerBytes = 5'000'000;
        // Same size with no Content-Length, so the cap cannot be judged from a header and must be
        // applied while reading.
        response.withContentLength = false;
        return response;
    }
    if (request.target == "/slow") {
        CannedResponse response{200, {}, "late"};
        // A delay of 3000 ms, ten times the 300 ms timeout the timeout test sets.
        response.delayMs = 3000;
        return response;
    }
    // The charset parameter is here so the status test can check that only text/markdown comes
    // back as the media type.
    return CannedResponse{200, {{"Content-Type", "text/markdown; charset=utf-8"}}, "hello from " + host};
}

// Returns nullopt when the header is absent, so a missing header and an empty one compare
// differently.
std::optional<QByteArray> authorizationOf(const RecordedRequest &request)
{
    return request.hasHeader("Authorization") ? std::optional(request.header("Authorization")) : std::nullopt;
}

class InstallNetworkClientTest : public ::testing::Test {
protected:
    // Built with byHost as its handler; its recorded requests persist for the whole test.
    HttpsFixture m_https{byHost};

    // Fetches through the fixture's client, passing a separate text form of the address in
    // options.addressText when one is given.
    std::expected<NetworkResponse, FetchFailure> get(const QString &address, const QString &addressText = {})
    {
        NetworkFetchOptions options;
        options.addressText = addressText;
        return m_https.client()->fetch(QUrl(address), options);
    }
};

TEST_F(InstallNetworkClientTest, TheTokenGoesTrimmedToTheApiHostOnly)
{
    // The leading space and trailing newline must be trimmed, giving the header value "Bearer
    // secret-token" checked below.
    m_https.setToken(QStringLiteral(" secret-token\n"));
    ASSERT_TRUE(get("https://api.github.test/repos/o/r"));
    ASSERT_TRUE(get("https://raw.github.test/o/r/main/a.md"));
    ASSERT_TRUE(get("https://github.test/o/r"));
    // The QUrl names the API host, but the address text spells it API.github.test. No
    // Authorization header is expected, so the host check follows the written text and compares it
    // case-sensitively.
    ASSERT_TRUE(get("https://api.github.test/x", "https://API.github.test/x"));
    // A token of only whitespace trims to empty, and the request after it must carry no
    // Authorization header at all.
    m_https.setToken(QStringLiteral(" \n "));
    ASSERT_TRUE(get("https://api.github.test/repos/o/r"));

    const QList<RecordedRequest> requests = m_https.server().requests();
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(authorizationOf(requests[0]), QByteArray("Bearer secret-token"));
    EXPECT_EQ(requests[0].header("Host"), "api.github.test");
    // Requests 1 to 4 cover another subdomain, the bare host, the differently cased address text
    // and the blank token; none may carry the header.
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(authorizationOf(requests[i]), std::nullopt) << i;
    }
}

TEST_F(InstallNetworkClientTest, AnswersWithAnyStatusAndItsMediaType)
{
    const auto found = get("https://raw.github.test/o/r/main/a.md");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->statusCode, 200);
    EXPECT_EQ(found->body, "hello from raw.github.test");
    // The charset parameter is stripped, leaving only the media type.
    EXPECT_EQ(found->mimeType, QStringLiteral("text/markdown"));

    // A 404 still counts as a successful fetch: the client returns any status and leaves judging
    // it to the caller.
    const auto missing = get("https://raw.github.test/missing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->statusCode, 404);
    EXPECT_EQ(missing->mimeType, std::nullopt);
}

TEST_F(InstallNetworkClientTest, RedirectsAreFollowedByHandWithinTheRules)
{
    m_https.setToken(QStringLiteral("secret-token"));
    // The cross-host redirect is followed, and the Authorization header sent on the first hop is
    // dropped on the second.
    const auto moved = get("https://api.github.test/redirect-other");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->body, "hello from other.test");
    const QList<RecordedRequest> requests = m_https.server().requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(requests[1].header("Host"), "other.test");
    EXPECT_FALSE(requests[1].hasHeader("Authorization"));

    // Each row either redirects somewhere refused or is refused itself. evil.test is refused as a
    // localhost or private address both when it is a redirect target and when it is the first
    // address.
    const struct {
        QString address;
        FetchFailure failure;
    } refused[] = {
        {"https://github.test/redirect-http", NetworkLoadError{-1022, "Refused a redirect from HTTPS to plain HTTP."}},
        {"https://github.test/loop0", NetworkLoadError{-1007, "Too many HTTP redirects."}},
        {"https://github.test/redirect-evil",
         RemoteLibraryItemFetchError::of(RemoteLibraryItemFetchError::Kind::localhostOrPrivateNetwork)},
        {"https://evil.test/x",
         RemoteLibraryItemFetchError::of(RemoteLibraryItemFetchError::Kind::localhostOrPrivateNetwork)},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.address.toStdString());
        // Remembers the count so that only the requests sent for this row are checked below.
        const qsizetype before = m_https.server().requests().size();
        const auto response = get(c.address);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error(), c.failure);
        for (const RecordedRequest &request : m_https.server().requests().mid(before)) {
            EXPECT_NE(request.header("Host"), "evil.test"); // refused before anything was sent
        }
    }
}

TEST_F(InstallNetworkClientTest, NamesThatResolveToThisMachineAreRefusedWithTheRealRules)
{
    // Starts from the fixture's settings, so the other fields still point at the test server, and
    // then clears two overrides.
    InstallNetworkSettings settings = m_https.settings();
    settings.refuseAddress = nullptr; // the client's own rule
    settings.resolver = nullptr;      // the system's resolver: "localhost" is this machine
    // Empty options; the exact description text is compared, not only the failure.
    const auto response = InstallNetworkClient(settings).fetch(QUrl("https://localhost/x"), {});
    ASSERT_FALSE(response);
    EXPECT_EQ(errorDescription(response.error()), "Localhost and private network URLs are not allowed");

    // The resolver returns the IPv4-mapped IPv6 form of a 10.x address, so the refusal must see
    // through the mapping.
    settings.resolver = [](const QString &) { return QList<QHostAddress>{QHostAddress("::ffff:10.1.2.3")}; };
    EXPECT_FALSE(InstallNetworkClient(settings).fetch(QUrl("https://sneaky.example/x"), {}));
    // Neither refused fetch recorded a request at the fixture server.
    EXPECT_TRUE(m_https.server().requests().isEmpty());
}

TEST_F(InstallNetworkClientTest, BodiesPastTheirCapAreAbortedNotDownloaded)
{
    // Both bodies must fail with the same error. The reported size is 1'000'001, one byte past the
    // 1'000'000 cap, rather than 5'000'000, so reading stops as soon as the cap is crossed.
    for (const char *path : {"/big", "/big-unannounced"}) {
        const auto response = get(QStringLiteral("https://raw.github.test") + path);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error(), FetchFailure(RemoteLibraryItemFetchError::fileTooLarge(1'000'001, 1'000'000)));
    }
}

TEST_F(InstallNetworkClientTest, TimeOutsAndUntrustedServersFailWithTheirCodes)
{
    InstallNetworkSettings settings = m_https.settings();
    settings.timeout = std::chrono::milliseconds(300);
    // /slow waits 3000 ms, well past this 300 ms timeout.
    const auto slow = InstallNetworkClient(settings).fetch(QUrl("https://github.test/slow"), {});
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error(), FetchFailure(NetworkLoadError{-1001, "The request timed out."}));

    // Fresh settings, so the shortened timeout does not carry into the trust check.
    settings = m_https.settings();
    settings.caCertificates = QList<QSslCertificate>(); // the test certificate is not trusted
    const auto untrusted = InstallNetworkClient(settings).fetch(QUrl("https://github.test/x"), {});
    ASSERT_FALSE(untrusted);
    // Only the error kind and its code are checked here, not the message text.
    ASSERT_TRUE(std::holds_alternative<NetworkLoadError>(untrusted.error()));
    EXPECT_EQ(std::get<NetworkLoadError>(untrusted.error()).code, -1004);
}

TEST(InstallNetworkClientHostTest, HostAsWritten)
{
    // Letter case in the host is kept as written, unlike QUrl's normalized host.
    EXPECT_EQ(InstallNetworkClient::hostAsWritten("https://API.github.com/x"), "API.github.com");
    // User info, port, query and fragment are all cut away.
    EXPECT_EQ(InstallNetworkClient::hostAsWritten("https://u:p@api.github.com:443/x?y#z"), "api.github.com");
    // An IPv6 literal keeps its brackets.
    EXPECT_EQ(InstallNetworkClient::hostAsWritten("https://[::1]:8/x"), "[::1]");
    EXPECT_EQ(InstallNetworkClient::hostAsWritten("https://h"), "h");
    // Text with no scheme or host gives an empty string rather than an error.
    EXPECT_EQ(InstallNetworkClient::hostAsWritten("no address"), "");
}

} // namespace
} // namespace mivolk
