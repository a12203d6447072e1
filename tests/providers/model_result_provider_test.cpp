/*
 * Tests the provider that lists an endpoint's models as search rows. A loopback HTTP server
 * answers like an OpenAI-style API. The fixture builds each provider over a shared
 * ResultEventPublisher and a new ModelAPIClient. Its services append clipboard writes to a list,
 * report a fixed trust answer, and route toasts to a recorder. Queries go through results, which
 * passes the lower-cased text and keeps the typed text in the context. The tests cover which
 * endpoint's prefix claims a query, how ids are filtered and scored, the per-provider model cache,
 * the error row for a failing endpoint, and the outcomes of the copy and ping actions.
 */
#include "providers/model_result_provider.h"
#include "search/result_event_publisher.h"

#include "support/loopback_http_server.h"
#include "support/toast_recorder.h"

#include <gtest/gtest.h>

namespace mivolk {
namespace {

using test::CannedResponse;
using test::LoopbackHttpServer;
using test::RecordedRequest;
using Endpoint = MivolkSettings::ModelProviderConfig;
using namespace std::chrono_literals;

// Any request without the key sk-1 gets 401. The models list returns four ids in a fixed order,
// one of them in capitals for the case tests. Chat completions returns an empty choices array. Any
// other target, such as the /broken paths, answers 500.
CannedResponse openAiLike(const RecordedRequest &request)
{
    if (request.header("Authorization") != "Bearer sk-1") {
        return CannedResponse::json(R"({"error":"bad key"})", 401);
    }
    if (request.target == "/v1/models") {
        return CannedResponse::json(R"({"data":[{"id":"gpt-4o"},{"id":"gpt-4o-mini"},{"id":"o3"},{"id":"GPT-4"}]})");
    }
    if (request.target == "/v1/chat/completions") {
        return CannedResponse::json(R"({"choices":[]})");
    }
    return CannedResponse::json("{}", 500);
}

class ModelResultProviderTest : public ::testing::Test {
protected:
    // The id also becomes part of the display name, so endpoint "A" is named "OpenAI A", which the
    // rows' provider, subtitle and badge are checked against. The address defaults to the working
    // models list.
    Endpoint endpoint(const QString &id, const QString &prefix, const char *path = "/v1/models") const
    {
        return Endpoint{id, QStringLiteral("OpenAI ") + id, prefix, m_server.url(QString::fromLatin1(path)).toString(),
                        QStringLiteral("sk-1")};
    }

    // Trust is fixed for each services value. It decides whether an auto-paste copy may ask for a
    // paste or must fall back to a toast.
    ModelActionServices services(bool trusted)
    {
        return {[this](const QString &text) { m_clipboard.append(text); }, [trusted] { return trusted; },
                &m_toasts.manager(), ModelAPIClient::Limits{.timeout = 10s}};
    }

    // Every call makes a new client and provider, so each provider starts with an empty model
    // cache.
    std::unique_ptr<ModelResultProvider> provider(QList<Endpoint> endpoints, bool autoPaste = false,
                                                  bool trusted = false)
    {
        return std::make_unique<ModelResultProvider>(
            m_events, std::make_shared<ModelAPIClient>(ModelAPIClient::Limits{.timeout = 10s}), std::move(endpoints),
            autoPaste, services(trusted));
    }

    // As the coordinator hands it over: the lower-cased query.
    static QList<ScoredResult> results(ModelResultProvider &provider, const QString &typed)
    {
        // The first argument is the lowered text; the typed text rides in the context.
        return provider.getResults(typed.toLower(), SearchContext(typed, nullptr, {}, nullptr));
    }
    // Flattens rows to title and score pairs so whole lists can be compared in one expectation.
    static QList<std::pair<QString, double>> titlesAndScores(const QList<ScoredResult> &results)
    {
        QList<std::pair<QString, double>> out;
        for (const auto &[result, score] : results) {
            out.append({result.title, score});
        }
        return out;
    }

    // Records each request it receives. Counting them is how the tests tell a fetch from a cache
    // hit.
    LoopbackHttpServer m_server{openAiLike};
    std::shared_ptr<ResultEventPublisher> m_events = std::make_shared<ResultEventPublisher>();
    test::ToastRecorder m_toasts;
    QStringList m_clipboard;
};

TEST_F(ModelResultProviderTest, OnlyATriggerPrefixAsksTheEndpoint)
{
    // With no endpoints there is nothing to ask. With an endpoint, text lacking its prefix must
    // not trigger a fetch, so the server sees no request at all.
    EXPECT_TRUE(results(*provider({}), QStringLiteral("ai gpt")).isEmpty());
    EXPECT_TRUE(results(*provider({endpoint("A", QStringLiteral("ai "))}), QStringLiteral("gpt")).isEmpty());
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(ModelResultProviderTest, ModelsAreFilteredAndScoredInTheEndpointsOrder)
{
    auto models = provider({endpoint("A", QStringLiteral("ai "))});
    // The prefix alone lists every model in the server's order. Scores step down by 0.001 per
    // position from 0.9: 0.9, 0.899, 0.898, 0.897.
    const auto all = titlesAndScores(results(*models, QStringLiteral("ai ")));
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].first, u"gpt-4o");
    EXPECT_DOUBLE_EQ(all[0].second, 0.9);
    EXPECT_DOUBLE_EQ(all[1].second, 0.899);
    EXPECT_DOUBLE_EQ(all[3].second, 0.897);

    // The filter is trimmed and compared without regard to case; an exact id scores 1.0.
    const auto filtered = titlesAndScores(results(*models, QStringLiteral("ai \t gpt-4  ")));
    ASSERT_EQ(filtered.size(), 3);
    EXPECT_EQ(filtered[0], (std::pair<QString, double>{"gpt-4o", 0.9}));
    EXPECT_EQ(filtered[1], (std::pair<QString, double>{"gpt-4o-mini", 0.899}));
    EXPECT_EQ(filtered[2], (std::pair<QString, double>{"GPT-4", 1.0}));
    EXPECT_EQ(m_server.requests().size(), 1); // the provider's cache served the second query
    // The cache keeps the ids exactly as served, capitals included, under the endpoint's id.
    EXPECT_EQ(models->cache().getModels(QStringLiteral("A")), (QStringList{"gpt-4o", "gpt-4o-mini", "o3", "GPT-4"}));

    // A new provider starts with an empty cache.
    results(*provider({endpoint("A", QStringLiteral("ai "))}), QStringLiteral("ai o"));
    // A second request for the same endpoint shows the cache belongs to the provider instance.
    EXPECT_EQ(m_server.requests().size(), 2);
}

TEST_F(ModelResultProviderTest, WhichEndpointAnswers)
{
    // A prefix with capitals still matches the lower-cased query; the first matching endpoint wins.
    auto mixed = provider({endpoint("Upper", QStringLiteral("AI:")), endpoint("Second", QStringLiteral("ai"))});
    // "AI:o3" lowered is "ai:o3". The prefix "AI:" matches it ignoring case, leaving the filter
    // "o3", which equals an id and scores 1.0. The second endpoint's prefix "ai" would also match,
    // yet only the first endpoint's row comes back.
    const QList<ScoredResult> found = results(*mixed, QStringLiteral("AI:o3"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].first.provider, u"OpenAI Upper");
    EXPECT_DOUBLE_EQ(found[0].second, 1.0);

    // An empty prefix matches every text, and the whole text filters.
    auto everything = provider({endpoint("E", QString())});
    // The whole text "mini" is the filter. Its only match scores 0.9 though it is second in the
    // served list, so the score step counts positions among the matches, not among all models.
    EXPECT_EQ(titlesAndScores(results(*everything, QStringLiteral("mini"))),
              (QList<std::pair<QString, double>>{{"gpt-4o-mini", 0.9}}));
}

TEST_F(ModelResultProviderTest, ModelRowAndItsTwoActions)
{
    // autoPaste is on, which the copy action below must report.
    auto models = provider({endpoint("A", QStringLiteral("ai "))}, true);
    const SearchResult row = results(*models, QStringLiteral("ai o3")).first().first;
    EXPECT_EQ(row.title, u"o3");
    EXPECT_EQ(row.subtitle, u"Model from OpenAI A");
    EXPECT_EQ(row.icon, SearchIcon::system(QStringLiteral("cpu")));
    EXPECT_EQ(row.type, SearchResultType::command);
    EXPECT_EQ(row.commandId, u"model.o3");
    EXPECT_EQ(row.accessory, SearchResultAccessory::badge(QStringLiteral("OpenAI A")));
    EXPECT_EQ(row.provider, u"OpenAI A");

    // The row's single action holds copy as primary and ping as its one secondary action. Both
    // carry the model id in their own ids.
    const auto multi = std::dynamic_pointer_cast<MultiCommandAction>(row.commandAction);
    ASSERT_TRUE(multi);
    EXPECT_EQ(multi->id(), u"model.action.o3");
    const auto copy = std::dynamic_pointer_cast<ModelCopyAction>(multi->primaryAction());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->id(), u"copy.o3");
    EXPECT_EQ(copy->displayName(), u"Copy o3");
    EXPECT_EQ(copy->iconName(), u"doc.on.doc");
    EXPECT_FALSE(copy->keyboardShortcut().has_value());
    EXPECT_EQ(copy->description(), u"Copy model ID");
    EXPECT_TRUE(copy->autoPaste());
    EXPECT_FALSE(copy->showsLoadingState());
    ASSERT_EQ(multi->secondaryActions().size(), 1);
    const auto ping = std::dynamic_pointer_cast<ModelPingAction>(multi->secondaryActions().first());
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->id(), u"ping.o3");
    EXPECT_EQ(ping->displayName(), u"Test o3");
    EXPECT_EQ(ping->iconName(), u"network");
    EXPECT_EQ(ping->keyboardShortcut(), u"Ctrl+T");
    EXPECT_EQ(ping->description(), u"Test model connection");
    EXPECT_TRUE(ping->showsLoadingState());
    // The ping names the row's command id, so its loading and result events update this same row.
    EXPECT_EQ(ping->commandId(), u"model.o3");
}

TEST_F(ModelResultProviderTest, AFailingEndpointGivesOneErrorRowThatDoesNothing)
{
    // The models address points at /broken, which the server answers with 500.
    auto broken = provider({endpoint("B", QStringLiteral("ai "), "/broken")});
    const QList<ScoredResult> found = results(*broken, QStringLiteral("ai gpt"));
    ASSERT_EQ(found.size(), 1);
    const SearchResult &row = found[0].first;
    EXPECT_DOUBLE_EQ(found[0].second, 1.0);
    EXPECT_EQ(row.title, u"Error fetching models");
    // The subtitle names the host and port that answered, then the HTTP status code and reason.
    EXPECT_EQ(row.subtitle, QStringLiteral("127.0.0.1:%1 answered 500 Internal Server Error").arg(m_server.port()));
    EXPECT_EQ(row.icon, SearchIcon::system(QStringLiteral("exclamationmark.triangle.fill")));
    EXPECT_EQ(row.commandId, u"model.error.B");
    EXPECT_EQ(row.accessory, SearchResultAccessory::badge(QStringLiteral("Error")));
    EXPECT_EQ(row.provider, u"OpenAI B");
    // The error row's action has id "error" and succeeds without doing anything.
    EXPECT_EQ(row.commandAction->id(), u"error");
    EXPECT_EQ(row.commandAction->execute(), ActionResult::success());
    // A failed fetch leaves no cache entry for the endpoint.
    EXPECT_FALSE(broken->cache().getModels(QStringLiteral("B")).has_value());
}

TEST_F(ModelResultProviderTest, CopyDependsOnAutomaticPasteAndTrust)
{
    const auto copyAction = [&](bool autoPaste, bool trusted) {
        // Fields in order: id, display name, three unset optionals, the model id to copy,
        // autoPaste, and showsLoadingState off.
        return ModelCopyAction({QStringLiteral("copy.o3"), QStringLiteral("Copy o3"), std::nullopt, std::nullopt,
                                std::nullopt, QStringLiteral("o3"), autoPaste, false},
                               services(trusted));
    };
    // Three outcomes. Without auto-paste, the result carries a "Copied" message. With auto-paste
    // and trust, it asks for a paste of the text, with no message. With auto-paste but no trust,
    // it is a silent success plus an info toast asking for a manual paste. All three write the
    // clipboard, hence three entries below.
    EXPECT_EQ(copyAction(false, true).execute(), ActionResult::success(QStringLiteral("Copied o3")));
    EXPECT_EQ(copyAction(true, true).execute(),
              ActionResult::successNeedsPaste(std::nullopt, ActionData::text(QStringLiteral("o3"))));
    EXPECT_TRUE(m_toasts.shown().isEmpty());

    EXPECT_EQ(copyAction(true, false).execute(), ActionResult::success());
    const QList<ToastContent> shown = m_toasts.shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message, u"Copied! Paste manually with Ctrl+V");
    EXPECT_EQ(shown[0].type, ToastType::info);
    EXPECT_EQ(m_clipboard, (QStringList{"o3", "o3", "o3"}));

    // An id from the endpoint never types a line break or escape sequence into the application in front.
    ModelCopyAction hostile({QStringLiteral("copy.x"), QStringLiteral("Copy x"), std::nullopt, std::nullopt,
                             std::nullopt, QStringLiteral("evil\n\x1b[2Jrm -rf ~\r\x7f"), true, false},
                            services(true));
    EXPECT_EQ(hostile.execute(),
              ActionResult::successNeedsPaste(std::nullopt, ActionData::text(QStringLiteral("evil[2Jrm -rf ~"))));
    EXPECT_EQ(m_clipboard.last(), u"evil[2Jrm -rf ~");
}

TEST_F(ModelResultProviderTest, PingReportsOnTheRowAndAsItsOutcome)
{
    QList<ResultUpdateEvent> events;
    // The subscription is held until the test ends; events are collected in the order published.
    const auto subscription = m_events->subscribe([&](const ResultUpdateEvent &event) { events.append(event); });
    const auto ping = [&](const char *path, const char *model) {
        // Each call builds a new ping aimed at a given models address, with key sk-1 and row id
        // model.x, and runs it at once.
        return ModelPingAction(QStringLiteral("ping.x"), QStringLiteral("Test x"), QString::fromLatin1(model),
                               m_server.url(QString::fromLatin1(path)).toString(), QStringLiteral("sk-1"),
                               QStringLiteral("model.x"), m_events, {.timeout = 10s})
            .execute();
    };

    // A working model yields a success message, plus two events for the row: loading first, then
    // completed with a green "Working" status.
    EXPECT_EQ(ping("/v1/models", "o3"), ActionResult::success(QStringLiteral("o3 is working correctly.")));
    EXPECT_EQ(events, (QList<ResultUpdateEvent>{
                          ResultUpdateEvent::loading(QStringLiteral("model.x")),
                          ResultUpdateEvent::completed(
                              QStringLiteral("model.x"), QStringLiteral("Test x"), QStringLiteral("✅ Model is working"),
                              SearchResultAccessory::status(QStringLiteral("Working"), QStringLiteral("green")))}));
    events.clear();
    // On a 500 the outcome is a failure naming the model, and the row gets loading then failed. No
    // completed event is published.
    EXPECT_EQ(ping("/broken/models", "o3"), ActionResult::failure(QStringLiteral("Failed to ping o3.")));
    EXPECT_EQ(events, (QList<ResultUpdateEvent>{ResultUpdateEvent::loading(QStringLiteral("model.x")),
                                                ResultUpdateEvent::failed(QStringLiteral("model.x"),
                                                                          QStringLiteral("❌ Model ping failed"))}));
}

} // namespace
} // namespace mivolk
