/*
 * Tests the value types around a search result. It covers how actions are listed, how ids are made
 * and kept, accessory texts and colours, type and layout names, application equality, command
 * action results, and the event publisher's subscriptions. Each test builds its values directly
 * and checks what they report. No coordinator or provider is involved.
 */
#include "search/command_action.h"
#include "search/result_event_publisher.h"
#include "search/search_result.h"

#include "test_actions.h"

#include <QtCore/QSet>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace mivolk;
using mivolk::test::FakeDisplayableAction;
using mivolk::test::FakePlainAction;

namespace {

// Builds a skill result with the given action; the id test passes a null action.
SearchResult resultWith(std::shared_ptr<CommandAction> action)
{
    return SearchResult(QStringLiteral("Title"), std::nullopt, SearchIcon::system(QStringLiteral("star")),
                        SearchResultType::skill, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("tool.x"),
                        std::nullopt, std::move(action));
}

} // namespace

// allActions lists the primary action and then the secondary ones. A multi action without
// secondaries still does not count as having several actions. A single displayable action lists
// only itself, and a plain action, which is not displayable, lists none.
TEST(SearchResult, ActionsOfMultiDisplayableAndPlainActions)
{
    auto primary = std::make_shared<FakeDisplayableAction>(QStringLiteral("copy"));
    auto secondary = std::make_shared<FakeDisplayableAction>(QStringLiteral("test"));

    const SearchResult lonelyMulti = resultWith(std::make_shared<MultiCommandAction>(
        QStringLiteral("multi"), primary, QList<std::shared_ptr<DisplayableCommandAction>>{}));
    EXPECT_FALSE(lonelyMulti.hasMultipleActions());
    ASSERT_EQ(lonelyMulti.allActions().size(), 1);
    EXPECT_EQ(lonelyMulti.allActions().front(), primary);

    const SearchResult multi = resultWith(std::make_shared<MultiCommandAction>(
        QStringLiteral("multi"), primary, QList<std::shared_ptr<DisplayableCommandAction>>{secondary}));
    EXPECT_TRUE(multi.hasMultipleActions());
    EXPECT_EQ(multi.allActions(), (QList<std::shared_ptr<DisplayableCommandAction>>{primary, secondary}));

    const SearchResult displayable = resultWith(primary);
    EXPECT_FALSE(displayable.hasMultipleActions());
    EXPECT_EQ(displayable.allActions(), QList<std::shared_ptr<DisplayableCommandAction>>{primary});

    const SearchResult plain = resultWith(std::make_shared<FakePlainAction>());
    EXPECT_FALSE(plain.hasMultipleActions());
    EXPECT_TRUE(plain.allActions().isEmpty());
}

// Each construction creates a new id, and a copy keeps the id of its source. A new result is not
// loading and has no provider.
TEST(SearchResult, EveryBuiltValueGetsItsOwnIdAndCopiesKeepIt)
{
    const auto action = std::make_shared<FakePlainAction>();
    const SearchResult a = resultWith(action);
    const SearchResult b = resultWith(action);
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.isLoading);
    EXPECT_FALSE(a.provider.has_value());
    const SearchResult copy = a;
    EXPECT_EQ(copy.id, a.id);
}

// Results are built on many pool threads at once: no two may share an id, and ids stay well-formed version 4 ids.
TEST(SearchResult, IdsBuiltOnManyThreadsAtOnceAreAllDifferent)
{
    // Six threads of 5000 each, plus one result built on the main thread, make 30001 ids. A set of
    // that size proves that none repeats.
    constexpr int kThreads = 6;
    constexpr int kPerThread = 5000;
    std::vector<std::vector<QUuid>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kPerThread; ++i) {
                ids[std::size_t(t)].push_back(resultWith(nullptr).id);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    // Appended only after every join, because the threads index into ids and growing the outer
    // vector earlier could move what they write to.
    ids.push_back({resultWith(nullptr).id}); // and this thread's
    QSet<QUuid> seen;
    for (const auto &list : ids) {
        for (const QUuid &id : list) {
            // Random version and DCE variant are the marks of a well-formed version 4 id.
            EXPECT_EQ(id.version(), QUuid::Random);
            EXPECT_EQ(id.variant(), QUuid::DCE);
            seen.insert(id);
        }
    }
    EXPECT_EQ(seen.size(), kThreads * kPerThread + 1);
}

TEST(SearchResult, AccessoryTextsColoursAndDot)
{
    struct Case {
        SearchResultAccessory accessory;
        std::optional<QString> text;
        AccessoryColor color;
        bool dot;
    };
    // Counts show their number as text in the accent colour, even for 0 and negative values. A
    // status carries its named colour as custom. The running indicator has no text and is drawn as
    // a green dot.
    const Case cases[] = {
        {SearchResultAccessory::badge(QStringLiteral("New")),
         QStringLiteral("New"),
         {AccessoryColorRole::secondary, {}},
         false},
        {SearchResultAccessory::count(0), QStringLiteral("0"), {AccessoryColorRole::accent, {}}, false},
        {SearchResultAccessory::count(-12), QStringLiteral("-12"), {AccessoryColorRole::accent, {}}, false},
        {SearchResultAccessory::status(QStringLiteral("OK"), QStringLiteral("orange")),
         QStringLiteral("OK"),
         {AccessoryColorRole::custom, QStringLiteral("orange")},
         false},
        {SearchResultAccessory::runningIndicator(), std::nullopt, {AccessoryColorRole::green, {}}, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.accessory.displayText(), c.text);
        EXPECT_EQ(c.accessory.color(), c.color);
        EXPECT_EQ(c.accessory.isIndicatorDot(), c.dot);
    }
}

TEST(SearchResult, TypeNamesAndToolKinds)
{
    const std::pair<SearchResultType, const char *> names[] = {
        {SearchResultType::application, "Application"},
        {SearchResultType::command, "Command"},
        {SearchResultType::file, "File"},
        {SearchResultType::folder, "Folder"},
        {SearchResultType::person, "Person"},
        {SearchResultType::recent, "Recent"},
        {SearchResultType::suggestion, "Suggestion"},
        {SearchResultType::math, "Math"},
        {SearchResultType::calendar, "Calendar"},
        {SearchResultType::emoji, "Emoji"},
        {SearchResultType::skill, "Skill"},
        {SearchResultType::agent, "Agent"},
        {SearchResultType::workflow, "Workflow"},
        {SearchResultType::rule, "Rule"},
    };
    QSet<SearchResultType> tools;
    for (const auto &[type, name] : names) {
        EXPECT_EQ(displayName(type), QString::fromLatin1(name));
        // isToolCategory holds for exactly command, skill, agent, workflow and rule among the
        // listed types.
        if (isToolCategory(type)) {
            tools.insert(type);
        }
    }
    EXPECT_EQ(tools,
              (QSet<SearchResultType>{SearchResultType::command, SearchResultType::skill, SearchResultType::agent,
                                      SearchResultType::workflow, SearchResultType::rule}));
}

TEST(SearchResult, ResultsLayoutRawValuesAreExact)
{
    EXPECT_EQ(resultsLayoutFromString(QStringLiteral("compact")), ResultsLayout::compact);
    EXPECT_EQ(resultsLayoutFromString(QStringLiteral("normal")), ResultsLayout::normal);
    // Parsing is exact and case-sensitive: a capitalised name and an empty string both give
    // nullopt.
    EXPECT_EQ(resultsLayoutFromString(QStringLiteral("Compact")), std::nullopt);
    EXPECT_EQ(resultsLayoutFromString(QString()), std::nullopt);
    EXPECT_EQ(displayName(ResultsLayout::compact), QStringLiteral("Compact"));
    EXPECT_EQ(displayName(ResultsLayout::normal), QStringLiteral("Normal"));
    EXPECT_EQ(kAllResultsLayouts[0], ResultsLayout::compact);
}

// Equality and the hash compare only bundleIdentifier, so a different id, name and url still give
// equal values.
TEST(SearchResult, ApplicationsAreEqualByBundleIdentifierAlone)
{
    Application a{QStringLiteral("1"),
                  QStringLiteral("Files"),
                  QStringLiteral("Files"),
                  QUrl(QStringLiteral("file:///a")),
                  QStringLiteral("org.gnome.Nautilus"),
                  QDateTime::currentDateTimeUtc(),
                  std::nullopt,
                  {},
                  {}};
    Application b = a;
    b.id = QStringLiteral("2");
    b.name = QStringLiteral("Other");
    b.url = QUrl(QStringLiteral("file:///b"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.bundleIdentifier = QStringLiteral("org.kde.dolphin");
    EXPECT_NE(a, b);
}

TEST(CommandAction, ResultKindsAndSuccess)
{
    EXPECT_TRUE(ActionResult::successNeedsPaste().isSuccess());
    EXPECT_TRUE(ActionResult::success(QStringLiteral("done"), ActionData::text(QStringLiteral("x"))).isSuccess());
    // A failure with an empty message is still a failure.
    EXPECT_FALSE(ActionResult::failure(QString()).isSuccess());
    EXPECT_EQ(*ActionData::text(QStringLiteral("/lint")).textValue(), QStringLiteral("/lint"));
    // textValue returns a pointer, which is null for URL data.
    EXPECT_EQ(ActionData::url(QUrl(QStringLiteral("https://x"))).textValue(), nullptr);
}

// Each execute runs the operation once and returns a bare success; the action never reports a
// loading state.
TEST(CommandAction, InstantActionRunsItsOperationOnceAndSucceedsBare)
{
    int runs = 0;
    InstantCommandAction action(QStringLiteral("id"), QStringLiteral("Run"), QStringLiteral("gear"),
                                QStringLiteral("Ctrl+,"), std::nullopt, [&] { ++runs; });
    EXPECT_FALSE(action.showsLoadingState());
    EXPECT_EQ(action.execute(), ActionResult::success());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(action.keyboardShortcut(), QStringLiteral("Ctrl+,"));
}

// getAction matches candidate ids exactly and case-sensitively. When the twin shares the primary's
// id, the primary is returned. The multi action's own id matches nothing. execute runs only the
// primary and returns the primary's result.
TEST(CommandAction, MultiActionFindsCandidatesAndRunsThePrimary)
{
    auto primary = std::make_shared<FakeDisplayableAction>(QStringLiteral("same"), true,
                                                           ActionResult::success(QStringLiteral("primary")));
    auto twin = std::make_shared<FakeDisplayableAction>(QStringLiteral("same"));
    auto other = std::make_shared<FakeDisplayableAction>(QStringLiteral("Other"));
    MultiCommandAction multi(QStringLiteral("multi"), primary, {twin, other});

    EXPECT_EQ(multi.getAction(QStringLiteral("same")), primary);
    EXPECT_EQ(multi.getAction(QStringLiteral("Other")), other);
    EXPECT_EQ(multi.getAction(QStringLiteral("other")), nullptr); // case-sensitive
    EXPECT_EQ(multi.getAction(QStringLiteral("multi")), nullptr); // its own id is no candidate
    EXPECT_TRUE(multi.showsLoadingState());

    EXPECT_EQ(multi.execute().message, QStringLiteral("primary"));
    EXPECT_EQ(primary->runs, 1);
    EXPECT_EQ(twin->runs + other->runs, 0);
}

TEST(ResultEventPublisher, DeliversOnlyToPresentSubscribersInOrder)
{
    ResultEventPublisher publisher;
    // Published before anyone subscribes, so the event reaches no one: the first subscriber later
    // counts 3 events, not 4.
    publisher.publishUpdate(ResultUpdateEvent::loading(QStringLiteral("early")));

    std::vector<ResultUpdateEvent> first;
    std::vector<ResultUpdateEvent> second;
    auto a = publisher.subscribe([&](const ResultUpdateEvent &e) { first.push_back(e); });
    auto b = publisher.subscribe([&](const ResultUpdateEvent &e) { second.push_back(e); });

    const auto loading = ResultUpdateEvent::loading(QStringLiteral("model.x"));
    const auto completed = ResultUpdateEvent::completed(QStringLiteral("model.x"), QStringLiteral("x"),
                                                        QStringLiteral("ok"), SearchResultAccessory::badge("42 ms"));
    publisher.publishUpdate(loading);
    publisher.publishUpdate(completed);
    EXPECT_EQ(first, (std::vector<ResultUpdateEvent>{loading, completed}));
    EXPECT_EQ(second, first);
    EXPECT_EQ(completed.commandId(), QStringLiteral("model.x"));

    // Cancelling b stops delivery to b only; a keeps receiving events.
    b.cancel();
    EXPECT_FALSE(b.isActive());
    publisher.publishUpdate(ResultUpdateEvent::failed(QStringLiteral("model.x"), QStringLiteral("down")));
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(second.size(), 2u);
}

TEST(ResultEventPublisher, ASubscriptionOutlivingThePublisherCancelsSafely)
{
    // Default-constructed, then given a subscription that outlives its publisher. Once the
    // publisher is destroyed the subscription reports inactive, and cancel can still be called on
    // it.
    ResultEventPublisher::Subscription subscription;
    {
        ResultEventPublisher publisher;
        subscription = publisher.subscribe([](const ResultUpdateEvent &) {});
        EXPECT_TRUE(subscription.isActive());
    }
    EXPECT_FALSE(subscription.isActive());
    subscription.cancel();
}
