/*
 * Exercises ModelAPIClient against loopback HTTP servers whose answers come from endpoint(), which
 * picks a canned response by request path and rejects any request without the expected bearer key.
 * ModelAPIClientTest covers listing models, pinging a model through the chat-completions address,
 * the error kind and description of each failure, redirects, and requests through a proxy named in
 * the environment. StoredKeyTest runs a real settings manager over the desktop keyring and a
 * settings file on disk, and checks which server each stored key reaches. LateReads holds keyring
 * reads back, to test a key that arrives after its endpoint moved.
 */
#include "system/model_api_client.h"

#include "config/settings_manager.h"
#include "platform/linux/libsecret_secret_store.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/manual_scheduler.h"
#include "support/proxy_environment.h"
#include "support/secret_answers.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace mivolk {
namespace {

using test::CannedResponse;
using test::LogCapture;
using test::LoopbackHttpServer;
using test::RecordedRequest;
using namespace std::chrono_literals;

using Kind = ModelAPIError::Kind;

// The only bearer key endpoint() accepts.
const QByteArray kKey = "sk-test-123";

// Builds a compact {"data":[...]} body with ids model-0 up to model-(count-1).
QByteArray modelList(int count)
{
    QJsonArray data;
    for (int i = 0; i < count; ++i) {
        data.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("model-%1").arg(i)}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
}

// Answers like an OpenAI-compatible endpoint; the path picks the behaviour. Anything asked with a wrong key is 401.
CannedResponse endpoint(const RecordedRequest &request)
{
    const QByteArray path = request.target;
    // The key check runs before any path, so every route, /v1/models included, answers 401 to a
    // missing or wrong key, and /unauthorized paths answer 401 even to the right one.
    if (request.header("Authorization") != "Bearer " + kKey || path.startsWith("/unauthorized")) {
        return CannedResponse::json(R"({"error":"bad key"})", 401);
    }
    if (path == "/v1/models") {
        // The duplicate gpt-4o stays in the expected list, so the client neither removes
        // duplicates nor reorders ids.
        return CannedResponse::json(
            R"({"object":"list","data":[{"id":"gpt-4o","owned_by":"x"},{"id":"llama-3"},{"id":"gpt-4o"}]})");
    }
    if (path == "/empty/models") {
        return CannedResponse::json(R"({"data":[]})");
    }
    if (path == "/v1/chat/completions") {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // Only a POST with max_tokens 5 and exactly one message gets 200; anything else gets 400,
        // which makes pingModel false.
        const bool wellFormed = request.method == "POST" && body.value(QStringLiteral("max_tokens")).toInt() == 5 &&
                                body.value(QStringLiteral("messages")).toArray().size() == 1;
        return CannedResponse::json(R"({"choices":[]})", wellFormed ? 200 : 400);
    }
    if (path == "/created/chat/completions") {
        // A success status other than 200, used to show that ping needs exactly 200.
        return CannedResponse::json("{}", 201);
    }
    if (path == "/broken/models" || path == "/broken/chat/completions") {
        // A body that would parse as a list, paired with 500, shows the status is checked before
        // the body.
        return CannedResponse::json(R"({"data":[{"id":"x"}]})", 500);
    }
    if (path == "/nocontent/models") {
        // 204 without a body is reported as decodingError, not as an empty list.
        return CannedResponse::json({}, 204);
    }
    if (path == "/html/models") {
        return CannedResponse::json("<html>Bad gateway</html>");
    }
    if (path == "/array/models") {
        return CannedResponse::json(R"([{"id":"a"}])");
    }
    if (path == "/noid/models") {
        // One entry without an id fails the whole list.
        return CannedResponse::json(R"({"data":[{"id":"a"},{"name":"b"}]})");
    }
    if (path == "/numberid/models") {
        // A numeric id is refused rather than converted.
        return CannedResponse::json(R"({"data":[{"id":7}]})");
    }
    if (path == "/huge/models") {
        // Static, so the large body is built only once.
        static const QByteArray tenThousand = modelList(10'000);
        return CannedResponse::json(tenThousand);
    }
    if (path == "/endless/models") {
        CannedResponse response;
        // Fifty million filler bytes without a Content-Length make the client stop at its own size
        // limit, which its description gives as 8000000 bytes.
        response.fillerBytes = 50'000'000;
        response.withContentLength = false;
        return response;
    }
    if (path == "/slow/models") {
        CannedResponse response = CannedResponse::json(R"({"data":[]})");
        // Three seconds, well past the 300 ms client used in the time-out case.
        response.delayMs = 3000;
        return response;
    }
    return CannedResponse::json(R"({"error":"not found"})", 404);
}

class ModelAPIClientTest : public ::testing::Test {
protected:
    QString at(const char *path) const { return m_server.url(QString::fromLatin1(path)).toString(); }

    LoopbackHttpServer m_server{endpoint};
    // A generous time-out, so only the slow case, which uses its own client, times out.
    ModelAPIClient m_client{ModelAPIClient::Limits{.timeout = 10s}};
};

TEST_F(ModelAPIClientTest, ListsModelIdsInOrderWithTheKeyAsBearer)
{
    // fetchModels trims whitespace around the address, while pingModel refuses an untrimmed one
    // further down.
    const auto models =
        m_client.fetchModels(QStringLiteral("  ") + at("/v1/models") + QStringLiteral("\n"), QString::fromLatin1(kKey));
    ASSERT_TRUE(models.has_value()) << models.error().detail.toStdString();
    EXPECT_EQ(*models, (QStringList{"gpt-4o", "llama-3", "gpt-4o"}));
    const RecordedRequest sent = m_server.requests().first();
    EXPECT_EQ(sent.method, "GET");
    // Even the bodiless GET carries a JSON Content-Type.
    EXPECT_EQ(sent.header("Content-Type"), "application/json");

    // No key, no Authorization header: an endpoint that needs none is asked without one.
    LoopbackHttpServer open([](const RecordedRequest &) { return CannedResponse::json(R"({"data":[]})"); });
    ASSERT_TRUE(m_client.fetchModels(open.url(QStringLiteral("/v1/models")).toString(), QString()).has_value());
    EXPECT_TRUE(m_client.pingModel(open.url(QStringLiteral("/v1")).toString(), QString(), QStringLiteral("m")));
    ASSERT_EQ(open.requests().size(), 2);
    for (const RecordedRequest &request : open.requests()) {
        EXPECT_FALSE(request.hasHeader("Authorization")) << request.target.constData();
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    }

    const auto empty = m_client.fetchModels(at("/empty/models"), QString::fromLatin1(kKey));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

TEST_F(ModelAPIClientTest, ListFailuresGiveTheirErrorCaseAndTheReasonInWords)
{
    // Descriptions name the endpoint as host:port, here the loopback server's.
    const QString host = QStringLiteral("127.0.0.1:") + QString::number(m_server.port());
    const QString notAList = QStringLiteral("The answer is not a model list");
    const struct {
        const char *path;
        Kind kind;
        QString description;
    } rows[] = {
        {"/unauthorized/models", Kind::invalidResponse, host + QStringLiteral(" answered 401 Unauthorized")},
        {"/broken/models", Kind::invalidResponse, host + QStringLiteral(" answered 500 Internal Server Error")},
        {"/nocontent/models", Kind::decodingError, notAList},
        {"/html/models", Kind::decodingError, notAList},
        {"/array/models", Kind::decodingError, notAList},
        {"/noid/models", Kind::decodingError, notAList},
        {"/numberid/models", Kind::decodingError, notAList},
        {"/huge/models", Kind::decodingError, notAList},
        {"/endless/models", Kind::networkError,
         QStringLiteral("Cannot reach ") + host + QStringLiteral(": the response is larger than 8000000 bytes")},
    };
    for (const auto &row : rows) {
        const auto models = m_client.fetchModels(at(row.path), QString::fromLatin1(kKey));
        ASSERT_FALSE(models.has_value()) << row.path;
        EXPECT_EQ(models.error().kind, row.kind) << row.path << ": " << models.error().detail.toStdString();
        EXPECT_EQ(models.error().localizedDescription(), row.description) << row.path;
    }
    // A slow endpoint ends in the client's time-out (made short here).
    QElapsedTimer clock;
    clock.start();
    // A separate client whose Limits cut the time-out to 300 ms.
    const auto slow = ModelAPIClient({.timeout = 300ms}).fetchModels(at("/slow/models"), QString::fromLatin1(kKey));
    ASSERT_FALSE(slow.has_value());
    EXPECT_EQ(slow.error().kind, Kind::networkError);
    EXPECT_EQ(slow.error().localizedDescription(),
              QStringLiteral("Cannot reach ") + host + QStringLiteral(": the request timed out"));
    // Well under the server's 3000 ms delay, so the client's own time-out ended the wait.
    EXPECT_LT(clock.elapsed(), 2500);

    const auto wrongKey = m_client.fetchModels(at("/v1/models"), QStringLiteral("other"));
    ASSERT_FALSE(wrongKey.has_value());
    EXPECT_EQ(wrongKey.error().kind, Kind::invalidResponse);
}

TEST_F(ModelAPIClientTest, AddressesThatCannotBeAsked)
{
    // Empty, blank and malformed addresses fail as invalidURL without any request.
    for (const QString &address : {QString(), QStringLiteral("   \n"), QStringLiteral("http://exa mple.com/[")}) {
        const auto models = m_client.fetchModels(address, QString::fromLatin1(kKey));
        ASSERT_FALSE(models.has_value()) << address.toStdString();
        EXPECT_EQ(models.error().kind, Kind::invalidURL) << address.toStdString();
    }
    const QString refused = QStringLiteral("http://127.0.0.1:%1/v1/models").arg(LoopbackHttpServer::closedPort());
    // A refused connection and an address without a scheme both end as networkError, not
    // invalidURL.
    for (const QString &address : {refused, QStringLiteral("api.example.com/v1/models")}) {
        const auto models = m_client.fetchModels(address, QString::fromLatin1(kKey));
        ASSERT_FALSE(models.has_value()) << address.toStdString();
        EXPECT_EQ(models.error().kind, Kind::networkError) << address.toStdString();
    }
    const auto refusedModels = m_client.fetchModels(refused, QString::fromLatin1(kKey));
    EXPECT_EQ(refusedModels.error().localizedDescription(),
              QStringLiteral("Cannot reach 127.0.0.1:%1: connection refused").arg(QUrl(refused).port()));
    // None of these reached the fixture's server.
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(ModelAPIClientTest, RedirectToAnotherHostNeverCarriesTheKey)
{
    // A second loopback address, so the redirect target is a different host from the one first
    // asked.
    LoopbackHttpServer elsewhere(endpoint, QByteArrayLiteral("127.0.0.2"));
    LoopbackHttpServer moved([&](const RecordedRequest &) {
        return CannedResponse::redirect(302, elsewhere.url(QStringLiteral("/v1/models")).toEncoded());
    });
    const auto models =
        m_client.fetchModels(moved.url(QStringLiteral("/v1/models")).toString(), QString::fromLatin1(kKey));
    ASSERT_EQ(elsewhere.requests().size(), 1);
    // The redirected request carried no Authorization header, so endpoint() answers it with 401
    // and the list fails as invalidResponse.
    EXPECT_FALSE(elsewhere.requests().first().hasHeader("Authorization"));
    ASSERT_FALSE(models.has_value());
    EXPECT_EQ(models.error().kind, Kind::invalidResponse);
}

TEST_F(ModelAPIClientTest, DescriptionsNameTheEndpointAndTheReason)
{
    const struct {
        ModelAPIError error;
        const char *description;
    } rows[] = {
        {{Kind::invalidResponse, {}, QStringLiteral("[::1]:8080"), 599}, "[::1]:8080 answered 599"},
        {{Kind::invalidResponse, {}, QStringLiteral("api.example.com:443"), 429},
         "api.example.com:443 answered 429 Too Many Requests"},
        {{Kind::invalidURL, {}, QStringLiteral(" http://exa mple "), 0}, "Not an endpoint address: http://exa mple"},
        {{Kind::invalidURL, {}, {}, 0}, "The endpoint has no address"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(row.error.localizedDescription(), QString::fromUtf8(row.description));
    }
    // The endpoint's port is the scheme's when the address names none; IPv6 hosts keep their brackets.
    for (const auto &[address, expected] : {std::pair{"https://localhost./v1/models", "Cannot reach localhost.:443: "},
                                            std::pair{"http://[::1]:1/v1/models", "Cannot reach [::1]:1: "}}) {
        const auto models = m_client.fetchModels(QString::fromLatin1(address), QString::fromLatin1(kKey));
        ASSERT_FALSE(models.has_value());
        EXPECT_TRUE(models.error().localizedDescription().startsWith(QString::fromLatin1(expected)))
            << models.error().localizedDescription().toStdString();
    }
}

TEST_F(ModelAPIClientTest, ChatAddressBesideTheEndpoint)
{
    const struct {
        const char *endpoint;
        const char *chat;
    } rows[] = {
        {"https://api.x.com/v1/models", "https://api.x.com/v1/chat/completions"},
        {"https://api.x.com/v1/", "https://api.x.com/v1/chat/completions"},
        {"https://api.x.com/v1", "https://api.x.com/v1/chat/completions"},
        {"https://api.x.com/v1/models/", "https://api.x.com/v1/models/chat/completions"},
        {"", "/chat/completions"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(ModelAPIClient::chatCompletionsAddress(QString::fromLatin1(row.endpoint)),
                  QString::fromLatin1(row.chat))
            << row.endpoint;
    }
}

TEST_F(ModelAPIClientTest, PingIsTrueOnlyForStatus200)
{
    // The models address becomes the chat address, and the key goes along as a bearer token.
    EXPECT_TRUE(m_client.pingModel(at("/v1/models"), QString::fromLatin1(kKey), QStringLiteral("gpt-4o")));
    const RecordedRequest sent = m_server.requests().last();
    EXPECT_EQ(sent.target, "/v1/chat/completions");
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + kKey);
    // The body is exactly the model, one user message "Ping" and max_tokens 5, which endpoint()
    // needs before it answers 200.
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(),
              (QJsonObject{{"model", "gpt-4o"},
                           {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Ping"}}}},
                           {"max_tokens", 5}}));
    // Sent as compact JSON.
    EXPECT_FALSE(sent.body.contains('\n'));

    LogCapture log;
    // 201, 500 and a 401 for a wrong key all give false, and none of them is logged at critical
    // level.
    EXPECT_FALSE(m_client.pingModel(at("/created"), QString::fromLatin1(kKey), QStringLiteral("m")));
    EXPECT_FALSE(m_client.pingModel(at("/broken/models"), QString::fromLatin1(kKey), QStringLiteral("m")));
    EXPECT_FALSE(m_client.pingModel(at("/v1"), QStringLiteral("wrong"), QStringLiteral("m")));
    EXPECT_TRUE(log.lines(QtCriticalMsg).isEmpty()) << log.joined().toStdString();

    // An untrimmed endpoint never reaches the chat address.
    const qsizetype asked = m_server.requests().size();
    // A leading space makes pingModel refuse before any request, so the server's count stays the
    // same.
    EXPECT_FALSE(
        m_client.pingModel(QStringLiteral(" ") + at("/v1/models"), QString::fromLatin1(kKey), QStringLiteral("m")));
    EXPECT_EQ(m_server.requests().size(), asked);

    // Transport failures are logged, without the key.
    EXPECT_FALSE(m_client.pingModel(QString(), QString::fromLatin1(kKey), QStringLiteral("m")));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/v1").arg(LoopbackHttpServer::closedPort());
    EXPECT_FALSE(m_client.pingModel(refused, QString::fromLatin1(kKey), QStringLiteral("m")));
    const QStringList errors = log.lines(QtCriticalMsg);
    // Exactly two critical lines since capture began, one for the empty address and one for the
    // refused one; the non-200 answers and the untrimmed address added none.
    ASSERT_EQ(errors.size(), 2) << log.joined().toStdString();
    for (const QString &line : errors) {
        EXPECT_TRUE(line.startsWith(u"com.Vellisto.pexil.ModelAPIClient: Ping failed: ")) << line.toStdString();
        // The key never appears in a logged failure.
        EXPECT_FALSE(line.contains(QString::fromLatin1(kKey)));
    }
}

// Behind a company's proxy, named by the environment, the model list goes through it with the endpoint's name, which
// perhaps only the proxy can resolve (no_proxy is the HTTP client's test).
TEST_F(ModelAPIClientTest, ThroughAProxyTheEndpointGoesByName)
{
    // The proxy refuses CONNECT with 403, so only plain-HTTP requests get through it.
    LoopbackHttpServer proxy([](const RecordedRequest &request) {
        if (request.method == "CONNECT") {
            return CannedResponse::json({}, 403);
        }
        RecordedRequest forwarded = request; // as the endpoint behind the proxy gets it
        // A proxied request carries an absolute target; only its path is kept before it goes to
        // endpoint().
        forwarded.target = QUrl::fromEncoded(request.target).path(QUrl::FullyEncoded).toUtf8();
        return endpoint(forwarded);
    });
    // Names the proxy in the process environment for the client to pick up.
    const test::ProxyEnvironment environment(proxy.url());
    // A .invalid name never resolves, so success shows the client passed the name to the proxy
    // instead of resolving it.
    const auto models =
        m_client.fetchModels(QStringLiteral("http://models.invalid:8080/v1/models"), QString::fromLatin1(kKey));
    ASSERT_TRUE(models.has_value()) << models.error().localizedDescription().toStdString();
    EXPECT_EQ(*models, (QStringList{"gpt-4o", "llama-3", "gpt-4o"}));
    // https needs a CONNECT tunnel, which the proxy refuses, so this fetch fails.
    EXPECT_FALSE(m_client.fetchModels(QStringLiteral("https://models.invalid/v1/models"), QString::fromLatin1(kKey))
                     .has_value());
    ASSERT_EQ(proxy.requests().size(), 2);
    // The plain request uses an absolute-form target with the endpoint's port, and the CONNECT
    // names host:443.
    EXPECT_EQ(proxy.requests().at(0).target, "http://models.invalid:8080/v1/models");
    EXPECT_EQ(proxy.requests().at(1).method, "CONNECT");
    EXPECT_EQ(proxy.requests().at(1).target, "models.invalid:443");
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// A stored key on its real way out: settings.json on disk, a settings manager started on it over the desktop's
// Secret Service, and the client asking every endpoint the manager hands out with the key it hands out with it.
class StoredKeyTest : public test::TempHomeTest {
protected:
    using Model = MivolkSettings::ModelProviderConfig;

    // The keyring persists past the test, so the keyring items of every id a start saw are deleted
    // afterwards.
    void TearDown() override { forgetKeys(); }

    std::unique_ptr<SettingsManager> startSettings()
    {
        auto settings =
            std::make_unique<SettingsManager>(SettingsManager::Locations{m_home.path(QStringLiteral("config/Mivolk")),
                                                                         m_home.path(QStringLiteral("Docs"))},
                                              m_keychain, m_clock);
        // Waits for the keyring's answers; the test requires a working Secret Service.
        EXPECT_TRUE(test::waitForSecretAnswers(*settings));
        EXPECT_EQ(settings->secretKeeping(), SecretKeeping::kept)
            << "no Secret Service: run under scripts/with-desktop.sh";
        // Records every endpoint id so that forgetKeys can delete its keyring item.
        for (const Model &endpoint : settings->settings().modelProviders) {
            m_ids.insert(endpoint.id);
        }
        return settings;
    }
    QString settingsPath() const { return m_home.path(QStringLiteral("config/Mivolk/settings.json")); }

    // Deletes the keyring items of every id a start has seen, and the settings.
    void forgetKeys()
    {
        for (const QString &id : std::as_const(m_ids)) {
            EXPECT_TRUE(m_keychain.deleteSecret(SettingsManager::apiKeyAccount(id)).has_value());
        }
        QDir(m_home.path(QStringLiteral("config"))).removeRecursively();
    }

    // Two endpoints sharing the id m_id, good first; keys in the file only where given.
    QByteArray endpointsFile(const char *goodKey = "", const char *otherKey = "") const
    {
        // Every entry uses m_id, so the file holds one id twice; a key not given is written as an
        // empty apiKey string.
        const auto entry = [this](const QUrl &url, const char *key) {
            return QJsonObject{{"id", m_id},
                               {"name", url.host()},
                               {"triggerPrefix", "ai"},
                               {"endpointURL", url.toString()},
                               {"apiKey", QString::fromLatin1(key)}};
        };
        return QJsonDocument(QJsonObject{{"modelProviders",
                                          QJsonArray{entry(m_good.url(QStringLiteral("/v1/models")), goodKey),
                                                     entry(m_other.url(QStringLiteral("/v1/models")), otherKey)}}})
            .toJson();
    }

    // Asks every endpoint once; answers the Authorization header each server saw ("-" for none), good then other.
    std::pair<QByteArray, QByteArray> askEveryEndpoint(const SettingsManager &settings)
    {
        const qsizetype goodBefore = m_good.requests().size();
        const qsizetype otherBefore = m_other.requests().size();
        // A fresh client per endpoint, using the key the manager hands out with it.
        for (const Model &endpoint : settings.getModelProviders()) {
            EXPECT_TRUE(ModelAPIClient().fetchModels(endpoint.endpointURL, endpoint.apiKey).has_value());
        }
        const auto seen = [](const LoopbackHttpServer &server, qsizetype before) -> QByteArray {
            const QList<RecordedRequest> requests = server.requests();
            // Each server must be asked exactly once; otherwise the count is returned in place of
            // a header.
            if (requests.size() != before + 1) {
                return "asked " + QByteArray::number(requests.size() - before) + " times";
            }
            return requests.last().hasHeader("Authorization") ? requests.last().header("Authorization") : "-";
        };
        return {seen(m_good, goodBefore), seen(m_other, otherBefore)};
    }

    static CannedResponse models(const RecordedRequest &) { return CannedResponse::json(R"({"data":[{"id":"m"}]})"); }

    // The keyring outlives the test: an id of this run's own keeps its items apart from any other.
    const QString m_id = QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Seeded with m_id, so its item is deleted even if no start ever ran.
    QSet<QString> m_ids{m_id};
    LibsecretSecretStore m_keychain;
    test::ManualScheduler m_clock;
    // Distinct loopback addresses, so the two endpoints are different hosts.
    LoopbackHttpServer m_good{models, QByteArrayLiteral("127.0.0.1")};
    LoopbackHttpServer m_other{models, QByteArrayLiteral("127.0.0.2")};
};

TEST_F(StoredKeyTest, AKeyIsSentOnlyToTheAddressItWasEnteredFor)
{
    const QString itemOfId = SettingsManager::apiKeyAccount(m_id);
    struct Case {
        const char *name;
        std::function<void()> arrange; // leaves settings.json and the keychain as the next start finds them
        QByteArray good;
        QByteArray other;
    };
    const Case cases[] = {
        {"settings.json edited by hand to hold the id twice",
         [&] {
             // Key K is stored and the hand-written file has no keys: K reaches the good server
             // only.
             ASSERT_TRUE(m_keychain.storeSecret(itemOfId, QStringLiteral("K")));
             ASSERT_TRUE(test::writeFile(settingsPath(), endpointsFile()));
         },
         "Bearer K", "-"},
        {"an import with Replace All Settings, then a restart",
         [&] {
             // Adds the good endpoint with key K, then imports the two-entry file with every
             // setting replaced; the routing is checked right after the import and again after
             // each restart below.
             auto settings = startSettings();
             settings->addModelProvider({m_id, QStringLiteral("good"), QStringLiteral("ai"),
                                         m_good.url(QStringLiteral("/v1/models")).toString(), QStringLiteral("K")});
             const QString file = m_home.path(QStringLiteral("Docs/import.json"));
             ASSERT_TRUE(test::writeFile(file, endpointsFile()));
             ASSERT_TRUE(settings->importFromFile(file, true).has_value());
             EXPECT_EQ(askEveryEndpoint(*settings), (std::pair<QByteArray, QByteArray>{"Bearer K", "-"}));
         },
         "Bearer K", "-"},
        {"the first carries a new key in the file over an old stored one",
         [&] {
             ASSERT_TRUE(m_keychain.storeSecret(itemOfId, QStringLiteral("K-old")));
             // A key in the file beats the old stored one for the first entry.
             ASSERT_TRUE(test::writeFile(settingsPath(), endpointsFile("K1")));
         },
         "Bearer K1", "-"},
        {"the second carries its own key in the file",
         [&] {
             ASSERT_TRUE(m_keychain.storeSecret(itemOfId, QStringLiteral("K")));
             // The second entry gets its own file key, while the first still gets the stored K.
             ASSERT_TRUE(test::writeFile(settingsPath(), endpointsFile("", "K2")));
         },
         "Bearer K", "Bearer K2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no keyring items and no config.
        forgetKeys();
        c.arrange();
        // Started twice: the ids the first start settled on hold at the next.
        for (int start = 0; start < 2; ++start) {
            auto settings = startSettings();
            EXPECT_EQ(askEveryEndpoint(*settings), (std::pair{c.good, c.other})) << "start " << start;
        }
    }
}

// Holds the keyring's answers to reads back until let go, as a keyring still starting; writes go through.
class LateReads final : public SecretStore {
public:
    explicit LateReads(SecretStore &keyring) : m_keyring(keyring) {}
    // Before this call every read answers notAnswered; after it, reads go to the real keyring.
    void answer() { m_answers = true; }

    std::expected<void, SecretStoreError> storeSecret(const QString &account, const QString &secret) override
    {
        return m_keyring.storeSecret(account, secret);
    }
    std::expected<std::optional<QString>, SecretStoreError> readSecret(const QString &account) override
    {
        if (!m_answers) {
            return std::unexpected(SecretStoreError::notAnswered);
        }
        return m_keyring.readSecret(account);
    }
    std::expected<void, SecretStoreError> deleteSecret(const QString &account) override
    {
        return m_keyring.deleteSecret(account);
    }

private:
    SecretStore &m_keyring;
    std::atomic_bool m_answers = false;
};

// A key read late goes only to the address it was stored for: an endpoint whose address was changed while the read
// of its key waited is asked without it, then and at the next start.
TEST_F(StoredKeyTest, AKeyReadLateIsNotSentToTheAddressItsEndpointMovedTo)
{
    // The key for the id is stored and the file entry has no apiKey, so the manager must read the
    // key from the keyring.
    ASSERT_TRUE(m_keychain.storeSecret(SettingsManager::apiKeyAccount(m_id), QStringLiteral("K")));
    const QJsonObject atGood{{"id", m_id},
                             {"name", "good"},
                             {"triggerPrefix", "ai"},
                             {"endpointURL", m_good.url(QStringLiteral("/v1/models")).toString()}};
    ASSERT_TRUE(
        test::writeFile(settingsPath(), QJsonDocument(QJsonObject{{"modelProviders", QJsonArray{atGood}}}).toJson()));
    LateReads late(m_keychain);
    {
        SettingsManager settings(SettingsManager::Locations{m_home.path(QStringLiteral("config/Mivolk")),
                                                            m_home.path(QStringLiteral("Docs"))},
                                 late, m_clock);
        Model moved = settings.settings().modelProviders.at(0);
        // An empty key shows the keyring read has not finished, so the move below happens while it
        // waits.
        ASSERT_EQ(moved.apiKey, QString()) << "read before the test could move the endpoint";
        moved.endpointURL = m_other.url(QStringLiteral("/v1/models")).toString();
        // Moves the endpoint to the other server before the read is answered.
        settings.updateModelProvider(moved);
        // Releases the held reads, so the key meant for the old address arrives now.
        late.answer();
        ASSERT_TRUE(test::waitForSecretAnswers(settings, 30000));
        // No endpoint points at the good server any more, and the other server is asked without
        // the key.
        EXPECT_EQ(askEveryEndpoint(settings), (std::pair<QByteArray, QByteArray>{"asked 0 times", "-"}));
    }
    // A fresh start on the real keyring must still keep the key off the new address.
    auto restarted = startSettings();
    EXPECT_EQ(askEveryEndpoint(*restarted), (std::pair<QByteArray, QByteArray>{"asked 0 times", "-"}));
}

} // namespace
} // namespace mivolk
