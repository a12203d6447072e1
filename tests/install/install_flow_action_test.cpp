/*
 * Tests InstallFlowAction, which starts an install flow on the coordinator held by
 * InstallFlowCoordinatorHolder and waits, on a pool thread, until the flow stops or a bound
 * passes. The bound's timing runs on a ManualScheduler, so it moves only when a test advances it.
 * The fixture's coordinator runs stages that either answer at once or spin in fetch until the flow
 * is cancelled, which keeps the flow in loading. Tests run the action through QtConcurrent as the
 * executor does and serve the event loop while it waits. They cover the ready answer, the bound, a
 * missing or replaced coordinator, a stop request, use of the pool, and how final states become
 * results.
 */
#include "install/install_flow_actions.h"

#include "install/install_flow_coordinator_holder.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "support/small_pool.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFuture>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace mivolk {
namespace {

using Case = InstallFlowState::Case;

// Claude with no explicit category; its URL also serves as the action's address text.
const InstallCommand kCommand{QStringLiteral("claude"), std::nullopt,
                              QUrl(QStringLiteral("https://github.com/o/r/blob/main/skills/pdf/SKILL.md"))};

// Each call makes a fresh id, so two resolutions never give equal options; the enabled flag lets a
// disabled option be counted among the targets.
InstallTargetOption option(const QString &name, bool enabled)
{
    return {QUuid::createUuid(),
            name,
            "/root",
            "/root/" + name,
            enabled,
            std::nullopt,
            ToolCategory::skill,
            InstallTargetKind::globalIntake()};
}

// A coordinator over stages that answer at once, or whose fetch hangs until the flow is cancelled.
class InstallFlowActionTest : public ::testing::Test {
protected:
    // The holder calls its factory here, so every test starts with a coordinator in place.
    InstallFlowActionTest() { m_holder.initialize({}); }

    InstallFlowStages stages()
    {
        InstallFlowStages s;
        // While m_hang is set, the fetch polls isCancelled every 2 ms and returns only once the
        // flow is cancelled; it then fails with m_fetchFailure when that is set, and otherwise
        // returns a one-file SKILL.md payload.
        s.fetch =
            [this](const QUrl &url, const QString &providerId, const QString &,
                   const std::function<bool()> &isCancelled) -> std::expected<RemoteItemFetchResult, FetchFailure> {
            while (m_hang && !isCancelled()) {
                QThread::msleep(2);
            }
            if (m_fetchFailure) {
                return std::unexpected(*m_fetchFailure);
            }
            return RemoteItemFetchResult{RemoteFilePayload{"SKILL.md", "x", 1, std::nullopt, url}, providerId, {}};
        };
        s.classify = [](const RemoteItemPayload &, const QString &, std::optional<ToolCategory>) {
            return ClassificationResult{ToolCategory::skill, "pdf", ClassificationConfidence::high, {}};
        };
        s.resolveTargets = [](const TargetResolutionInput &) {
            // Three targets, one disabled; the ready message counts all three.
            return QList<InstallTargetOption>{option("Global Intake", true), option("app", true), option("old", false)};
        };
        s.install = [](const RemoteItemPayload &, const QList<InstallTargetOption> &, InstallConflictPolicy) {
            return LibraryInstallSummary{};
        };
        s.refreshDiscoveryState = [] {};
        return s;
    }

    // Runs the action on the pool, as the executor does.
    static QFuture<ActionResult> start(InstallFlowAction &action)
    {
        // The action is captured by reference, so it must outlive the future; every test waits for
        // the answer before its action goes.
        return QtConcurrent::run([&action] { return action.execute(); });
    }
    // Serves the event loop until the action has answered; false when it is still waiting.
    static bool answered(const QFuture<ActionResult> &running, int timeoutMs = 5000)
    {
        // Events must be served because the action reads the flow's states through the GUI thread.
        return test::runEventsUntil([&running] { return running.isFinished(); }, timeoutMs);
    }

    InstallFlowAction action()
    {
        return {"install.claude", "Install Claude Code", kCommand.url.toString(), kCommand, m_holder, m_scheduler};
    }

    // Atomic because the test thread sets it while the fetch reads it on a pool thread.
    std::atomic_bool m_hang = false;
    std::optional<FetchFailure> m_fetchFailure;
    // The wait's bound moves only when a test advances this, never with real time.
    test::ManualScheduler m_scheduler;
    // Each initialize builds a new coordinator over fresh stages; the provider list is ignored.
    InstallFlowCoordinatorHolder m_holder{
        [this](const QList<ProviderConfig> &) { return std::make_unique<InstallFlowCoordinator>(stages()); }};
};

TEST_F(InstallFlowActionTest, ReadyFlowCarriesThePickerDataWithoutWaitingOutTheBound)
{
    InstallFlowAction first = action();
    EXPECT_TRUE(first.showsLoadingState());
    QFuture<ActionResult> running = start(first);
    ASSERT_TRUE(answered(running));
    const ActionResult result = running.result();
    EXPECT_EQ(result.kind, ActionResult::Kind::success);
    // The message reads "READY:" followed by install name, target count and category display:
    // "pdf", 3 targets with the disabled one counted, "Skill".
    EXPECT_EQ(result.message, "READY:pdf|3|Skill");
    ASSERT_TRUE(result.data && result.data->isInstallReady());
    const auto &ready = *std::get<ActionData::InstallReady>(result.data->value).data;
    EXPECT_EQ(ready.command, kCommand);
    EXPECT_EQ(ready.targets.size(), 3);
    EXPECT_EQ(ready.summary.installName, "pdf");
    EXPECT_EQ(m_scheduler.pendingCount(), 0u); // the wait's sleeps are withdrawn once the flow stopped

    // A second run on the same action starts a new flow, whose ready data carries a new id.
    QFuture<ActionResult> again = start(first);
    ASSERT_TRUE(answered(again));
    ASSERT_TRUE(again.result().data);
    EXPECT_NE(std::get<ActionData::InstallReady>(again.result().data->value).data->id, ready.id);
}

TEST_F(InstallFlowActionTest, FlowThatNeverStopsEndsTheWaitAfterItsBound)
{
    m_hang = true;
    InstallFlowAction hanging = action();
    QFuture<ActionResult> running = start(hanging);
    // One pending entry means the wait has scheduled its bound.
    ASSERT_TRUE(test::runEventsUntil([this] { return m_scheduler.pendingCount() == 1; }));
    // After 9,849 ms the action must still be waiting; the 1 ms that follows reaches the bound,
    // and only then does it answer.
    m_scheduler.advance(std::chrono::milliseconds(9'849));
    EXPECT_FALSE(answered(running, 100));
    m_scheduler.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(answered(running));
    EXPECT_EQ(running.result(), ActionResult::failure("Install flow did not complete"));
    // Giving up leaves the flow in loading, so the test cancels it to end the spinning fetch.
    EXPECT_EQ(m_holder.coordinator()->state().state, Case::loading);
    m_holder.coordinator()->cancelFlow();
}

TEST_F(InstallFlowActionTest, WithoutCoordinatorOrWithItGoneTheActionStillAnswers)
{
    InstallFlowCoordinatorHolder empty({});
    // With no coordinator the action fails at once and schedules nothing.
    InstallFlowAction orphan("install.claude", "Install Claude Code", std::nullopt, kCommand, empty, m_scheduler);
    EXPECT_EQ(orphan.execute(),
              ActionResult::failure("Install flow not initialized. Please configure Mivolk settings first."));

    m_hang = true;
    InstallFlowAction waiting = action();
    QFuture<ActionResult> running = start(waiting);
    ASSERT_TRUE(test::runEventsUntil([this] { return m_scheduler.pendingCount() == 1; }));
    m_holder.initialize({}); // the old coordinator goes; its fetch is told to stop
    ASSERT_TRUE(answered(running));
    // A replaced coordinator ends the wait as "did not complete", not as "Install cancelled".
    EXPECT_EQ(running.result(), ActionResult::failure("Install flow did not complete"));
}

// The quit: the GUI thread that reads the flow's states serves no more events, so the wait must end at the stop itself.
TEST_F(InstallFlowActionTest, AStopRequestEndsTheWaitAtOnceAsCancelled)
{
    m_hang = true;
    std::stop_source quit;
    InstallFlowAction waiting("install.claude", "Install Claude Code", std::nullopt, kCommand, m_holder, m_scheduler,
                              quit.get_token());
    QFuture<ActionResult> running = start(waiting);
    ASSERT_TRUE(test::runEventsUntil([this] { return m_scheduler.pendingCount() == 1; }));
    quit.request_stop();
    // Answered with no event served and no time passed on the wait's scheduler.
    const QDeadlineTimer bound(10'000);
    // The loop sleeps without serving events, so only the stop request can end the wait here.
    while (!running.isFinished() && !bound.hasExpired()) {
        QThread::msleep(5);
    }
    const bool answeredAtTheStop = running.isFinished();
    // However it went, the wait is over before the action goes.
    m_holder.coordinator()->cancelFlow();
    m_scheduler.advance(InstallFlowAction::kFailedWaitBound);
    ASSERT_TRUE(answered(running));
    EXPECT_TRUE(answeredAtTheStop);
    EXPECT_EQ(running.result(), ActionResult::failure("Install cancelled"));
}

// The action only waits while its flow works on the pool: on a two-core machine's pool, work that is not the
// install's (Qt paints with the pool) still runs while the flow's fetch holds the other thread.
TEST_F(InstallFlowActionTest, AnActionWaitingForItsFlowLeavesThePoolToOtherWork)
{
    // The global pool is limited to two threads for the length of this test.
    const test::SmallGlobalPool twoCores(2);
    m_hang = true;
    InstallFlowAction waiting = action();
    QFuture<ActionResult> running = start(waiting);
    ASSERT_TRUE(test::runEventsUntil([this] { return m_scheduler.pendingCount() == 1; }));
    // Checked while the action waits and the fetch spins.
    EXPECT_TRUE(test::SmallGlobalPool::servesOtherWork());
    m_holder.coordinator()->cancelFlow();
    ASSERT_TRUE(answered(running));
    EXPECT_EQ(running.result(), ActionResult::failure("Install cancelled"));
}

// Final states map to results. Skipped and replaced targets count as installed: two skips give "2
// installed, 2 skipped", and a replace plus a failure give "1 installed, 1 replaced, 1 failed". An
// empty summary gives "Install completed", an HTTP 429 fetch failure gives the rate limit text,
// and states that are not final (installing, idle) give "did not complete".
TEST(InstallFlowActionResultTest, StoppingStatesBecomeResults)
{
    InstallPickerSummary noCategory;
    noCategory.installName = "notes";
    LibraryInstallSummary skippedTwice;
    skippedTwice.results = {InstallTargetResult::makeSkipped(option("a", true)),
                            InstallTargetResult::makeSkipped(option("b", true))};
    LibraryInstallSummary mixed;
    mixed.results = {InstallTargetResult::makeReplaced(option("a", true), "/a"),
                     InstallTargetResult::makeFailure(option("b", true), "denied")};

    const struct {
        InstallFlowState state;
        ActionResult expected;
    } rows[] = {
        {InstallFlowState::completed(skippedTwice), ActionResult::success("2 installed, 2 skipped")},
        {InstallFlowState::completed({}), ActionResult::success("Install completed")},
        {InstallFlowState::completed(mixed), ActionResult::success("1 installed, 1 replaced, 1 failed")},
        {InstallFlowState::failed(InstallFlowError::fetchFailed(RemoteLibraryItemFetchError::invalidResponse(429))),
         ActionResult::failure("GitHub rate limit reached. Try again later.")},
        {InstallFlowState::of(Case::cancelled), ActionResult::failure("Install cancelled")},
        {InstallFlowState::of(Case::installing), ActionResult::failure("Install flow did not complete")},
        {InstallFlowState::of(Case::idle), ActionResult::failure("Install flow did not complete")},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(InstallFlowAction::resultFor(row.state, kCommand), row.expected)
            << row.expected.message.value_or(row.expected.error).toStdString();
    }
    const ActionResult ready =
        InstallFlowAction::resultFor(InstallFlowState::readyToPick(noCategory, {option("x", true)}), kCommand);
    // With no category display the last field stays empty; the count is 1.
    EXPECT_EQ(ready.message, "READY:notes|1|");
}

} // namespace
} // namespace mivolk
