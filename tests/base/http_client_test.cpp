#include "base/http_client.h"

#include "base/private_address.h"
#include "support/event_loop.h"
#include "support/https_fixture.h"
#include "support/loopback_http_server.h"
#include "support/proxy_environment.h"
#include "support/small_pool.h"

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace mivolk {
namespace {

using test::CannedResponse;
using test::LoopbackHttpServer;
using test::RecordedRequest;
using namespace std::chrono_literals;

// A listener whose accept queue is full: a connection to it is never answered (the kernel drops its SYN, as a path
// that drops packets does) and nothing is ever read. On ::1 where the machine has IPv6, else on 127.0.0.2.
class SilentListener {
public:
    explicit SilentListener(quint16 port)
    {
        for (const QHostAddress &address :
             {QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress(QStringLiteral("127.0.0.2"))}) {
            if (listen(address, port)) {
                m_address = address;
                return;
            }
        }
    }
    ~SilentListener()
    {
        for (const int socket : {m_filler, m_listener}) {
            if (socket >= 0) {
                ::close(socket);
            }
        }
    }
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    QHostAddress address() const { return m_address; }
    // The queue holds more than its backlog: the next connection's SYN is dropped.
    bool full() const
    {
        tcp_info info{};
        socklen_t size = sizeof info;
        return m_listener >= 0 && ::getsockopt(m_listener, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
               info.tcpi_unacked > info.tcpi_sacked;
    }

private:
    bool listen(const QHostAddress &address, quint16 port)
    {
        sockaddr_storage place{};
        socklen_t size = 0;
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto *six = reinterpret_cast<sockaddr_in6 *>(&place);
            six->sin6_family = AF_INET6;
            six->sin6_port = htons(port);
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&six->sin6_addr, &bytes, sizeof bytes);
            size = sizeof *six;
        } else {
            auto *four = reinterpret_cast<sockaddr_in *>(&place);
            four->sin_family = AF_INET;
            four->sin_port = htons(port);
            four->sin_addr.s_addr = htonl(address.toIPv4Address());
            size = sizeof *four;
        }
        m_listener = ::socket(place.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_filler = ::socket(place.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A backlog of none: the one connection made here fills the queue, and it is never accepted.
        if (m_listener >= 0 && m_filler >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr *>(&place), size) == 0 &&
            ::listen(m_listener, 0) == 0 && ::connect(m_filler, reinterpret_cast<sockaddr *>(&place), size) == 0) {
            return true;
        }
        for (int *socket : {&m_filler, &m_listener}) {
            if (*socket >= 0) {
                ::close(*socket);
                *socket = -1;
            }
        }
        return false;
    }

    int m_listener = -1;
    int m_filler = -1;
    QHostAddress m_address;
};

HttpRequest get(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    request.headers = {{"Authorization", "Bearer secret"}, {"Accept", "application/json"}};
    request.timeout = 5s;
    return request;
}

TEST(HttpClientTest, AnswersStatusHeadersAndBodyFromAWorkerThread)
{
    LoopbackHttpServer server([](const RecordedRequest &) {
        CannedResponse response = CannedResponse::json(R"({"ok":true})", 201);
        response.headers.append(std::pair<QByteArray, QByteArray>("X-Extra", "yes"));
        return response;
    });
    HttpRequest request = get(server.url(QStringLiteral("/v1/models?x=1")));
    request.method = "POST";
    request.body = "{}";
    const auto response = QtConcurrent::run([&] { return sendHttpRequest(request); }).result();

    ASSERT_TRUE(response.has_value()) << response.error().text().toStdString();
    EXPECT_EQ(response->statusCode, 201);
    EXPECT_EQ(response->body, R"({"ok":true})");
    EXPECT_EQ(response->header("x-extra"), "yes");
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/v1/models?x=1");
    EXPECT_EQ(sent.header("Authorization"), "Bearer secret");
    EXPECT_EQ(sent.body, "{}");
}

TEST(HttpClientTest, ErrorStatusesAreResponses)
{
    LoopbackHttpServer server([](const RecordedRequest &request) {
        return CannedResponse::json("nope", request.target == "/401" ? 401 : 500);
    });
    for (const int status : {401, 500}) {
        const auto response = sendHttpRequest(get(server.url(QStringLiteral("/%1").arg(status))));
        ASSERT_TRUE(response.has_value()) << status;
        EXPECT_EQ(response->statusCode, status);
        EXPECT_EQ(response->body, "nope");
    }
}

TEST(HttpClientTest, AuthorizationStaysOnTheOriginalHost)
{
    LoopbackHttpServer other([](const RecordedRequest &) { return CannedResponse::json("[]"); },
                             QByteArrayLiteral("127.0.0.2"));
    LoopbackHttpServer origin([&](const RecordedRequest &request) {
        if (request.target == "/start") {
            return CannedResponse::redirect(302, "/same-host");
        }
        if (request.target == "/same-host") {
            return CannedResponse::redirect(307, other.url(QStringLiteral("/elsewhere")).toEncoded());
        }
        return CannedResponse::json("{}");
    });
    const auto response = sendHttpRequest(get(origin.url(QStringLiteral("/start"))));

    ASSERT_TRUE(response.has_value()) << response.error().text().toStdString();
    EXPECT_EQ(response->statusCode, 200);
    EXPECT_EQ(response->url, other.url(QStringLiteral("/elsewhere")));
    ASSERT_EQ(origin.requests().size(), 2);
    EXPECT_EQ(origin.requests().at(1).header("Authorization"), "Bearer secret");
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(other.requests().first().hasHeader("Authorization"));
    EXPECT_EQ(other.requests().first().header("Accept"), "application/json");
}

TEST(HttpClientTest, FollowsFiveRedirectsAndRefusesASixth)
{
    LoopbackHttpServer server([](const RecordedRequest &request) {
        const int hop = request.target.mid(1).toInt();
        return hop < 6 ? CannedResponse::redirect(301, "/" + QByteArray::number(hop + 1)) : CannedResponse::json("{}");
    });
    const auto fiveHops = sendHttpRequest(get(server.url(QStringLiteral("/1"))));
    ASSERT_TRUE(fiveHops.has_value());
    EXPECT_EQ(fiveHops->url.path(), u"/6");

    const auto sixHops = sendHttpRequest(get(server.url(QStringLiteral("/0"))));
    ASSERT_FALSE(sixHops.has_value());
    EXPECT_EQ(sixHops.error().kind, HttpError::Kind::tooManyRedirects);
}

TEST(HttpClientTest, SeeOtherAfterAPostContinuesAsAGet)
{
    LoopbackHttpServer server([](const RecordedRequest &request) {
        return request.target == "/form" ? CannedResponse::redirect(303, "/done") : CannedResponse::json("{}");
    });
    HttpRequest request = get(server.url(QStringLiteral("/form")));
    request.method = "POST";
    request.body = "payload";
    ASSERT_TRUE(sendHttpRequest(request).has_value());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().at(1).method, "GET");
    EXPECT_TRUE(server.requests().at(1).body.isEmpty());
}

TEST(HttpClientTest, RedirectTargets)
{
    const QUrl https(QStringLiteral("https://api.example.com/v1/models"));
    const QUrl http(QStringLiteral("http://api.example.com/v1/models"));
    EXPECT_EQ(redirectTarget(https, "/v2/models").value(), QUrl(QStringLiteral("https://api.example.com/v2/models")));
    EXPECT_EQ(redirectTarget(https, "https://cdn.example.com/x").value(),
              QUrl(QStringLiteral("https://cdn.example.com/x")));
    EXPECT_EQ(redirectTarget(http, "https://api.example.com/x").value(),
              QUrl(QStringLiteral("https://api.example.com/x")));
    EXPECT_EQ(redirectTarget(https, "http://api.example.com/x").error().kind, HttpError::Kind::insecureRedirect);
    EXPECT_EQ(redirectTarget(https, "HTTP://api.example.com/x").error().kind, HttpError::Kind::insecureRedirect);
    EXPECT_EQ(redirectTarget(https, "file:///etc/passwd").error().kind, HttpError::Kind::invalidUrl);
    EXPECT_EQ(redirectTarget(https, "ftp://api.example.com/x").error().kind, HttpError::Kind::invalidUrl);
}

TEST(HttpClientTest, FailuresToGetAnAnswer)
{
    LoopbackHttpServer slow([](const RecordedRequest &) {
        CannedResponse response = CannedResponse::json("{}");
        response.delayMs = 3000;
        return response;
    });
    HttpRequest timed = get(slow.url());
    timed.timeout = 200ms;
    QElapsedTimer clock;
    clock.start();
    const auto timedOut = sendHttpRequest(timed);
    ASSERT_FALSE(timedOut.has_value());
    EXPECT_EQ(timedOut.error().kind, HttpError::Kind::timedOut);
    EXPECT_LT(clock.elapsed(), 2000);

    std::atomic_bool stop = false;
    HttpRequest cancellable = get(slow.url());
    cancellable.isCancelled = [&] { return stop.load(); };
    QTimer::singleShot(100, [&] { stop = true; });
    const auto cancelled = sendHttpRequest(cancellable);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().kind, HttpError::Kind::cancelled);

    const auto refused =
        sendHttpRequest(get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(LoopbackHttpServer::closedPort()))));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, HttpError::Kind::transport);
    EXPECT_FALSE(refused.error().text().isEmpty());

    for (const QString &address :
         {QStringLiteral("/chat/completions"), QStringLiteral("file:///etc/hosts"), QStringLiteral("https://")}) {
        const auto invalid = sendHttpRequest(get(QUrl(address)));
        ASSERT_FALSE(invalid.has_value()) << address.toStdString();
        EXPECT_EQ(invalid.error().kind, HttpError::Kind::invalidUrl) << address.toStdString();
    }
}

// The application's quit, from another thread: a request under way ends at once, and one asked for after it is never
// sent.
TEST(HttpClientTest, AStopEndsARequestUnderWayAndSendsNoneAfterIt)
{
    LoopbackHttpServer silent([](const RecordedRequest &) {
        CannedResponse response = CannedResponse::json("{}");
        response.delayMs = 600'000;
        return response;
    });
    std::stop_source quit;
    HttpRequest request = get(silent.url());
    request.timeout = 20s; // only a request the stop did not end waits for it
    request.stop = quit.get_token();
    QFuture<std::expected<HttpResponse, HttpError>> waiting =
        QtConcurrent::run([request] { return sendHttpRequest(request); });
    EXPECT_TRUE(test::runEventsUntil([&] { return silent.requests().size() == 1; }));
    quit.request_stop();
    const bool endedAtTheStop = test::runEventsUntil([&] { return waiting.isFinished(); });
    waiting.waitForFinished();
    EXPECT_TRUE(endedAtTheStop);
    ASSERT_FALSE(waiting.result().has_value());
    EXPECT_EQ(waiting.result().error().kind, HttpError::Kind::cancelled);

    const auto later = sendHttpRequest(request);
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().kind, HttpError::Kind::cancelled);
    EXPECT_EQ(silent.requests().size(), 1);
}

// A request waiting for its answer holds no place on the pool: on a one-core machine's pool, other work still runs.
TEST(HttpClientTest, WhileARequestWaitsThePoolServesOtherWork)
{
    LoopbackHttpServer silent([](const RecordedRequest &) {
        CannedResponse response = CannedResponse::json("{}");
        response.delayMs = 600'000;
        return response;
    });
    const test::SmallGlobalPool oneCore(1);
    std::stop_source quit;
    HttpRequest request = get(silent.url());
    request.timeout = 60s;
    request.stop = quit.get_token();
    QFuture<std::expected<HttpResponse, HttpError>> waiting =
        QtConcurrent::run([request] { return sendHttpRequest(request); });
    EXPECT_TRUE(test::runEventsUntil([&] { return silent.requests().size() == 1; }));
    EXPECT_TRUE(test::SmallGlobalPool::servesOtherWork());
    quit.request_stop();
    waiting.waitForFinished();
    EXPECT_FALSE(waiting.result().has_value());
}

// A name server the test holds: a lookup of a held name waits until the test lets it go, as one that never answers
// would; other names answer at once. Shared with the resolver's thread, which may outlive the request.
struct HeldLookups {
    std::mutex mutex;
    std::condition_variable released;
    QStringList held;
    bool open = false;
    QStringList asked; // every name looked up, in order

    static std::function<QList<QHostAddress>(const QString &)> resolver(const std::shared_ptr<HeldLookups> &lookups,
                                                                        QHash<QString, QHostAddress> answers)
    {
        return [lookups, answers = std::move(answers)](const QString &name) {
            std::unique_lock lock(lookups->mutex);
            lookups->asked.append(name);
            lookups->released.notify_all();
            lookups->released.wait(lock, [&] { return !lookups->held.contains(name) || lookups->open; });
            return QList<QHostAddress>{answers.value(name, QHostAddress(QHostAddress::LocalHost))};
        };
    }
    qsizetype count()
    {
        const std::lock_guard lock(mutex);
        return asked.size();
    }
};

// Sends request on the pool until it has asked for `lookups` names, then requests the stop (when given): whether the
// request ended while its lookup was still held, and its answer once the lookup was let go.
std::pair<bool, std::expected<HttpResponse, HttpError>> endedWhileHeld(const HttpRequest &request,
                                                                       const std::shared_ptr<HeldLookups> &held,
                                                                       qsizetype lookups, std::stop_source *quit)
{
    QFuture<std::expected<HttpResponse, HttpError>> waiting =
        QtConcurrent::run([request] { return sendHttpRequest(request); });
    EXPECT_TRUE(test::runEventsUntil([&] { return held->count() == lookups; }));
    if (quit != nullptr) {
        quit->request_stop();
    }
    const bool ended = test::runEventsUntil([&] { return waiting.isFinished(); });
    {
        const std::lock_guard lock(held->mutex);
        held->open = true;
        held->released.notify_all();
    }
    waiting.waitForFinished();
    return {ended, waiting.result()};
}

// A host lookup the system's resolver holds up (no answer from the name server) cannot be interrupted: the request
// stops waiting for it at the stop, and at its deadline.
TEST(HttpClientTest, AStopOrTheDeadlineEndsTheWaitForAHostLookupThatHangs)
{
    for (const bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "stop" : "deadline");
        const auto held = std::make_shared<HeldLookups>();
        held->held = {QStringLiteral("components.example")};
        std::stop_source quit;
        HttpRequest request = get(QUrl(QStringLiteral("https://components.example/skill.md")));
        request.timeout = byStop ? 600s : 300ms;
        request.stop = quit.get_token();
        request.resolver = HeldLookups::resolver(held, {});
        const auto [ended, answer] = endedWhileHeld(request, held, 1, byStop ? &quit : nullptr);
        EXPECT_TRUE(ended);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().kind, byStop ? HttpError::Kind::cancelled : HttpError::Kind::timedOut);
    }
}

// A host's addresses are tried in the order its lookup gives them, as far as one cannot be reached: "localhost" may
// list ::1 first while a server listens on 127.0.0.1 only. The host's name still goes in the Host header.
TEST(HttpClientTest, AnAddressThatCannotBeReachedGivesWayToTheHostsNext)
{
    LoopbackHttpServer server([](const RecordedRequest &) { return CannedResponse::json("{}"); });
    HttpRequest request = get(QUrl(QStringLiteral("http://models.example:%1/v1/models").arg(server.url().port())));
    request.resolver = [](const QString &) {
        return QList<QHostAddress>{QHostAddress::LocalHostIPv6, QHostAddress(QStringLiteral("127.0.0.2")),
                                   QHostAddress::LocalHost};
    };
    const auto response = sendHttpRequest(request);
    ASSERT_TRUE(response.has_value()) << response.error().text().toStdString();
    EXPECT_EQ(response->statusCode, 200);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("Host"), "models.example:" + QByteArray::number(server.url().port()));

    // An address as the host: an IPv6 one keeps its brackets in the Host header (where the machine has IPv6).
    LoopbackHttpServer six([](const RecordedRequest &) { return CannedResponse::json("{}"); }, "::1");
    if (six.port() != 0) {
        const QByteArray authority = "[::1]:" + QByteArray::number(six.port());
        const auto answered = sendHttpRequest(get(QUrl(QString::fromLatin1("http://" + authority + "/v1/models"))));
        ASSERT_TRUE(answered.has_value()) << answered.error().text().toStdString();
        ASSERT_EQ(six.requests().size(), 1);
        EXPECT_EQ(six.requests().first().header("Host"), authority);
    }

    // None that answers: the last one's failure.
    request.resolver = [](const QString &) { return QList<QHostAddress>{QHostAddress(QStringLiteral("127.0.0.2"))}; };
    const auto refused = sendHttpRequest(request);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, HttpError::Kind::transport);
}

// A host's address that never answers (a broken IPv6 path drops the packets) gives way to its next within a couple of
// seconds, not at the deadline. Where the others refuse, it is waited for again: it may only have been slow.
TEST(HttpClientTest, AnAddressThatDoesNotAnswerGivesWayToTheHostsNext)
{
    LoopbackHttpServer server([](const RecordedRequest &) { return CannedResponse::json("{}"); });
    const SilentListener silent(server.port());
    ASSERT_FALSE(silent.address().isNull());
    ASSERT_TRUE(test::runEventsUntil([&] { return silent.full(); }));
    HttpRequest request = get(QUrl(QStringLiteral("http://models.example:%1/v1/models").arg(server.port())));
    request.timeout = 60s;
    request.resolver = [first = silent.address()](const QString &) {
        return QList<QHostAddress>{first, QHostAddress::LocalHost};
    };
    const auto response = sendHttpRequest(request);
    ASSERT_TRUE(response.has_value()) << response.error().text().toStdString();
    EXPECT_EQ(response->statusCode, 200);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("Host"), "models.example:" + QByteArray::number(server.port()));

    request.timeout = 4s;
    request.resolver = [first = silent.address()](const QString &) {
        return QList<QHostAddress>{first, QHostAddress(QStringLiteral("127.0.0.3"))};
    };
    const auto waited = sendHttpRequest(request);
    ASSERT_FALSE(waited.has_value());
    EXPECT_EQ(waited.error().kind, HttpError::Kind::timedOut) << waited.error().text().toStdString();
}

// Behind a proxy the environment names, a request goes through it with the host's name, which perhaps only the proxy
// can resolve: plain http as an absolute address, https through a tunnel in which TLS still checks the name. A host
// no_proxy names is reached directly; a download, whose addresses are judged, still looks its host up itself.
TEST(HttpClientTest, AProxyTheEnvironmentNamesGetsTheHostByName)
{
    LoopbackHttpServer secure([](const RecordedRequest &) { return CannedResponse::json(R"({"via":"tunnel"})"); },
                              QByteArrayLiteral("127.0.0.1"), test::testCertificate().serverConfiguration);
    LoopbackHttpServer direct([](const RecordedRequest &) { return CannedResponse::json(R"({"via":"direct"})"); });
    LoopbackHttpServer proxy([&](const RecordedRequest &request) {
        return request.method == "CONNECT" ? CannedResponse::tunnel(secure.port())
                                           : CannedResponse::json(R"({"via":"proxy"})");
    });
    const auto lookups = std::make_shared<std::atomic<int>>(0);
    const auto lookUp = [lookups](const QString &) {
        ++*lookups;
        return QList<QHostAddress>{QHostAddress::LocalHost};
    };
    const auto sent = [](const HttpRequest &request) {
        const auto response = sendHttpRequest(request);
        return response ? response->body.toStdString() : response.error().text().toStdString();
    };
    {
        const test::ProxyEnvironment environment(proxy.url());
        HttpRequest plain = get(QUrl(QStringLiteral("http://models.invalid:8080/v1/models")));
        plain.resolver = lookUp;
        EXPECT_EQ(sent(plain), R"({"via":"proxy"})");

        HttpRequest tls = get(QUrl(QStringLiteral("https://api.github.test/v1/models")));
        tls.resolver = lookUp;
        tls.caCertificates = QList<QSslCertificate>{test::testCertificate().certificate};
        EXPECT_EQ(sent(tls), R"({"via":"tunnel"})");
        EXPECT_EQ(*lookups, 0);
        ASSERT_EQ(proxy.requests().size(), 2);
        EXPECT_EQ(proxy.requests().at(0).method, "GET");
        EXPECT_EQ(proxy.requests().at(0).target, "http://models.invalid:8080/v1/models");
        EXPECT_EQ(proxy.requests().at(0).header("Authorization"), "Bearer secret");
        EXPECT_EQ(proxy.requests().at(1).method, "CONNECT");
        EXPECT_EQ(proxy.requests().at(1).target, "api.github.test:443");
        ASSERT_EQ(secure.requests().size(), 1);
        EXPECT_EQ(secure.requests().first().header("Host"), "api.github.test");

        HttpRequest download = get(QUrl(QStringLiteral("https://github.test/archive.zip")));
        download.resolver = lookUp;
        download.refuseAddress = [](const QHostAddress &address) { return isPrivateNetworkAddress(address); };
        EXPECT_EQ(sent(download), "Refused to connect to github.test: a local or private address.");
        EXPECT_EQ(*lookups, 1);
    }
    const test::ProxyEnvironment environment(proxy.url(), QByteArrayLiteral("localhost,.example"));
    HttpRequest bypassing = get(QUrl(QStringLiteral("http://models.example:%1/v1/models").arg(direct.port())));
    bypassing.resolver = lookUp;
    EXPECT_EQ(sent(bypassing), R"({"via":"direct"})");
    EXPECT_EQ(*lookups, 2);
    EXPECT_EQ(proxy.requests().size(), 2);
}

// A download is judged on the host's own addresses, and a proxy named for it gets the judged address, not the name.
// The proxy's own name is looked up where the stop reaches the wait, never by the network layer, whose lookup no quit
// ends.
TEST(HttpClientTest, ADownloadThroughAProxyLooksTheProxysNameUpWhereTheStopReachesIt)
{
    LoopbackHttpServer proxy([](const RecordedRequest &) { return CannedResponse::json(R"({"via":"proxy"})"); });
    const auto held = std::make_shared<HeldLookups>();
    QUrl proxyUrl = proxy.url();
    proxyUrl.setHost(QStringLiteral("proxy.test"));
    const test::ProxyEnvironment environment(proxyUrl);
    HttpRequest download = get(QUrl(QStringLiteral("http://files.test/archive.zip")));
    download.resolver =
        HeldLookups::resolver(held, {{QStringLiteral("files.test"), QHostAddress(QStringLiteral("93.184.216.34"))}});
    download.refuseAddress = [](const QHostAddress &address) { return isPrivateNetworkAddress(address); };

    const auto answered = sendHttpRequest(download);
    ASSERT_TRUE(answered.has_value()) << answered.error().text().toStdString();
    EXPECT_EQ(answered->body, R"({"via":"proxy"})");
    EXPECT_EQ(held->asked, (QStringList{QStringLiteral("files.test"), QStringLiteral("proxy.test")}));
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_TRUE(proxy.requests().first().target.startsWith("http://93.184.216.34"))
        << proxy.requests().first().target.toStdString();
    EXPECT_EQ(proxy.requests().first().header("Host"), "files.test");

    {
        const std::lock_guard lock(held->mutex);
        held->held = {QStringLiteral("proxy.test")};
    }
    std::stop_source quit;
    download.stop = quit.get_token();
    download.timeout = 600s;
    const auto [ended, answer] = endedWhileHeld(download, held, 4, &quit);
    EXPECT_TRUE(ended);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, HttpError::Kind::cancelled);
    EXPECT_EQ(proxy.requests().size(), 1);
}

TEST(HttpClientTest, HeaderValuesWithLineBreaksAreNeverSent)
{
    LoopbackHttpServer server([](const RecordedRequest &) { return CannedResponse::json("{}"); });
    HttpRequest request = get(server.url());
    request.headers = {{"Authorization", "Bearer key\r\nX-Injected: 1"}};
    const auto response = sendHttpRequest(request);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, HttpError::Kind::invalidHeader) << response.error().text().toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

// The deadline is not under test here: a sanitized build on a loaded machine reads the 50 MB dropped below in
// several seconds (a handover between threads for every 64 KB read), so each request has ample time.
TEST(HttpClientTest, BodiesPastTheCapAreCutOffNotReadWhole)
{
    constexpr qint64 kFiftyMegabytes = 50'000'000;
    constexpr std::chrono::milliseconds kAmple = 90s;
    LoopbackHttpServer server([](const RecordedRequest &request) {
        CannedResponse response;
        response.fillerBytes = kFiftyMegabytes;
        response.withContentLength = request.target == "/announced";
        return response;
    });
    for (const QString &path : {QStringLiteral("/announced"), QStringLiteral("/streamed")}) {
        HttpRequest request = get(server.url(path));
        request.timeout = kAmple;
        request.maxBodyBytes = 1'000'000;
        const auto response = sendHttpRequest(request);
        ASSERT_FALSE(response.has_value()) << path.toStdString();
        EXPECT_EQ(response.error().kind, HttpError::Kind::bodyTooLarge) << path.toStdString();
        EXPECT_EQ(response.error().text(), u"The response is larger than 1000000 bytes.");
    }

    HttpRequest dropped = get(server.url(QStringLiteral("/streamed")));
    dropped.timeout = kAmple;
    dropped.maxBodyBytes = 10;
    dropped.keepBody = false;
    const auto response = sendHttpRequest(dropped);
    ASSERT_TRUE(response.has_value()) << response.error().text().toStdString();
    EXPECT_TRUE(response->body.isEmpty());
}

} // namespace
} // namespace mivolk
