#include "base/http_client.h"

#include "support/event_loop.h"
#include "support/loopback_http_server.h"
#include "support/small_pool.h"

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace mivolk {
namespace {

using test::CannedResponse;
using test::LoopbackHttpServer;
using test::RecordedRequest;
using namespace std::chrono_literals;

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

// A host lookup the system's resolver holds up (no answer from the name server) cannot be interrupted: the request
// stops waiting for it at the stop, and at its deadline.
TEST(HttpClientTest, AStopOrTheDeadlineEndsTheWaitForAHostLookupThatHangs)
{
    struct Held {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
        std::atomic<int> lookups = 0;
    };
    for (const bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "stop" : "deadline");
        const auto held = std::make_shared<Held>();
        std::stop_source quit;
        HttpRequest request = get(QUrl(QStringLiteral("https://components.example/skill.md")));
        request.timeout = byStop ? 600s : 300ms;
        request.stop = quit.get_token();
        request.resolver = [held](const QString &) {
            ++held->lookups;
            std::unique_lock lock(held->mutex);
            held->released.wait(lock, [&] { return held->open; });
            return QList<QHostAddress>{QHostAddress::LocalHost};
        };
        QFuture<std::expected<HttpResponse, HttpError>> waiting =
            QtConcurrent::run([request] { return sendHttpRequest(request); });
        EXPECT_TRUE(test::runEventsUntil([&] { return held->lookups == 1; }));
        if (byStop) {
            quit.request_stop();
        }
        const bool ended = test::runEventsUntil([&] { return waiting.isFinished(); });
        {
            const std::lock_guard lock(held->mutex);
            held->open = true;
            held->released.notify_all();
        }
        waiting.waitForFinished();
        EXPECT_TRUE(ended);
        ASSERT_FALSE(waiting.result().has_value());
        EXPECT_EQ(waiting.result().error().kind, byStop ? HttpError::Kind::cancelled : HttpError::Kind::timedOut);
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

TEST(HttpClientTest, BodiesPastTheCapAreCutOffNotReadWhole)
{
    constexpr qint64 kFiftyMegabytes = 50'000'000;
    LoopbackHttpServer server([](const RecordedRequest &request) {
        CannedResponse response;
        response.fillerBytes = kFiftyMegabytes;
        response.withContentLength = request.target == "/announced";
        return response;
    });
    for (const QString &path : {QStringLiteral("/announced"), QStringLiteral("/streamed")}) {
        HttpRequest request = get(server.url(path));
        request.maxBodyBytes = 1'000'000;
        const auto response = sendHttpRequest(request);
        ASSERT_FALSE(response.has_value()) << path.toStdString();
        EXPECT_EQ(response.error().kind, HttpError::Kind::bodyTooLarge) << path.toStdString();
        EXPECT_EQ(response.error().text(), u"The response is larger than 1000000 bytes.");
    }

    HttpRequest dropped = get(server.url(QStringLiteral("/streamed")));
    dropped.maxBodyBytes = 10;
    dropped.keepBody = false;
    const auto response = sendHttpRequest(dropped);
    ASSERT_TRUE(response.has_value());
    EXPECT_TRUE(response->body.isEmpty());
}

} // namespace
} // namespace mivolk
