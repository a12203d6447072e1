/*
 * Tests ActionExecutor, which runs a CommandAction on a worker pool. It then turns the
 * ActionResult into effects on the GUI side: clipboard text, an opened URL, a launched
 * application, or a toast. The fixture's effects record clipboard writes and opened URLs and fake
 * a launcher that fails for one bundle id. run calls execute and spins the event loop until
 * onComplete fires. GatedAction blocks inside execute on a semaphore, so a test can hold an action
 * mid-run. While it is held, the test can watch the executor's loading set, which refuses a second
 * start of a loading-state action with the same id.
 */
#include "search/action_executor.h"

#include "support/event_loop.h"
#include "support/log_capture.h"
#include "support/toast_recorder.h"
#include "test_actions.h"

#include <QtCore/QSemaphore>

#include <gtest/gtest.h>

namespace mivolk {
namespace {

using test::FakeDisplayableAction;
using test::LogCapture;
using test::ToastRecorder;

// Holds execute() until the test lets it go.
class GatedAction final : public CommandAction {
public:
    GatedAction(QString id, bool showsLoading) : m_id(std::move(id)), m_showsLoading(showsLoading) {}
    QString id() const override { return m_id; }
    bool showsLoadingState() const override { return m_showsLoading; }
    ActionResult execute() override
    {
        // Counted before blocking, so a test can see that a run has started while it is still
        // held.
        ++runs;
        // Blocks the worker until release; each released permit lets one waiting run return.
        m_gate.acquire();
        return ActionResult::success(QStringLiteral("done"));
    }
    // release(2) frees two overlapping runs at once.
    void release(int count = 1) { m_gate.release(count); }

    // Atomic because execute increments it on a pool thread while the test thread reads it.
    std::atomic<int> runs = 0;

private:
    QString m_id;
    bool m_showsLoading;
    QSemaphore m_gate;
};

class ActionExecutorTest : public ::testing::Test {
protected:
    // The fake launcher answers the application's name, which the executor logs on success, or an
    // error for missing.desktop, which it logs as critical.
    ActionExecutor::Effects effects()
    {
        return {[this](const QString &text) { m_clipboard.append(text); },
                [this](const QUrl &url) { m_opened.append(url); },
                [this](const Application &application) -> std::expected<QString, QString> {
                    if (application.bundleIdentifier == u"missing.desktop") {
                        return std::unexpected(QStringLiteral("No such application"));
                    }
                    return application.name;
                }};
    }

    // Runs the action and waits for its completion; answers what onComplete got (nullopt: never called).
    std::optional<bool> run(const std::shared_ptr<CommandAction> &action)
    {
        std::optional<bool> completed;
        m_executor.execute(action, [&completed](bool success) { completed = success; });
        // Gives up after 3000 ms, in which case completed stays nullopt.
        test::runEventsUntil([&] { return completed.has_value(); }, 3000);
        return completed;
    }

    ToastRecorder m_toasts;
    QStringList m_clipboard;
    QList<QUrl> m_opened;
    // Declared after m_toasts, whose manager it takes, so the recorder exists first.
    ActionExecutor m_executor{m_toasts.manager(), effects()};
};

TEST_F(ActionExecutorTest, OutcomesBecomeToastsAndClipboardText)
{
    // Rules traced here: an empty success message still toasts; needs-paste results show no toast
    // and write nothing to the clipboard; a failure prefixes "Error: " to its text, or shows just
    // "Error" when there is none.
    const struct {
        const char *name;
        ActionResult result;
        std::optional<ToastContent> toast;
        QStringList clipboard;
    } rows[] = {
        {"silent success", ActionResult::success(), std::nullopt, {}},
        {"message and text",
         ActionResult::success(QStringLiteral("Copied"), ActionData::text(QStringLiteral("/review"))),
         ToastContent{QStringLiteral("Copied"), ToastType::success, {}, {}},
         {QStringLiteral("/review")}},
        {"empty message", ActionResult::success(QString()), ToastContent{QString(), ToastType::success, {}, {}}, {}},
        {"needs paste",
         ActionResult::successNeedsPaste(std::nullopt, ActionData::text(QStringLiteral("gpt-4o"))),
         std::nullopt,
         {}},
        // Says pasted: shown by the launcher once the key stroke went out, not here.
        {"needs paste, with its message",
         ActionResult::successNeedsPaste(QStringLiteral("/ship copied and pasted"),
                                         ActionData::text(QStringLiteral("/ship"))),
         std::nullopt,
         {}},
        {"failure",
         ActionResult::failure(QStringLiteral("Failed to ping m.")),
         ToastContent{QStringLiteral("Error: Failed to ping m."), ToastType::error, {}, {}},
         {}},
        {"failure without text",
         ActionResult::failure(QString()),
         ToastContent{QStringLiteral("Error"), ToastType::error, {}, {}},
         {}},
    };
    // Each row gets a new recorder and executor so toasts from earlier rows are not counted.
    for (const auto &row : rows) {
        ToastRecorder toasts;
        m_clipboard.clear();
        ActionExecutor executor(toasts.manager(), effects());
        std::optional<bool> completed;
        executor.execute(std::make_shared<FakeDisplayableAction>(QStringLiteral("a"), true, row.result),
                         [&](bool success) { completed = success; });
        ASSERT_TRUE(test::runEventsUntil([&] { return completed.has_value(); })) << row.name;
        // onComplete receives the result's success flag, and lastResult keeps the whole result.
        EXPECT_EQ(*completed, row.result.isSuccess()) << row.name;
        EXPECT_EQ(executor.lastResult(), row.result) << row.name;
        EXPECT_EQ(m_clipboard, row.clipboard) << row.name;
        const QList<ToastContent> shown = toasts.shown();
        ASSERT_EQ(shown.size(), row.toast ? 1 : 0) << row.name;
        if (row.toast) {
            EXPECT_EQ(shown.first().message, row.toast->message) << row.name;
            EXPECT_EQ(shown.first().type, row.toast->type) << row.name;
        }
    }
}

TEST_F(ActionExecutorTest, AddressesAndApplicationsAreOpened)
{
    LogCapture log;
    const QUrl page(QStringLiteral("https://example.com/docs"));
    // A URL result opens the address through the effect and completes with success.
    EXPECT_EQ(run(std::make_shared<FakeDisplayableAction>(QStringLiteral("u"), false,
                                                          ActionResult::success(std::nullopt, ActionData::url(page)))),
              true);
    EXPECT_EQ(m_opened, QList<QUrl>{page});

    Application editor;
    editor.name = QStringLiteral("Editor");
    editor.bundleIdentifier = QStringLiteral("editor.desktop");
    Application missing;
    missing.bundleIdentifier = QStringLiteral("missing.desktop");
    // One application launches and one fails; both must complete rather than hang.
    for (const Application &application : {editor, missing}) {
        run(std::make_shared<FakeDisplayableAction>(
            QStringLiteral("app"), false, ActionResult::success(std::nullopt, ActionData::application(application))));
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Successfully launched application: Editor")));
    EXPECT_EQ(
        log.lines(QtCriticalMsg).filter(QStringLiteral("Failed to launch application: No such application")).size(), 1);
    // Neither opening nor a failed launch shows a toast; the failure only reaches the log.
    EXPECT_TRUE(m_toasts.shown().isEmpty());
}

TEST_F(ActionExecutorTest, ARunningActionIsNeverStartedTwice)
{
    LogCapture log;
    auto action = std::make_shared<GatedAction>(QStringLiteral("ping.gpt-4o"), true);
    int completions = 0;
    m_executor.execute(action, [&](bool) { ++completions; });
    // Marked at once, before the pool has even picked the work up: a second Return right behind is refused.
    EXPECT_TRUE(m_executor.isLoading(QStringLiteral("ping.gpt-4o")));
    // Refused while the first run is held: only a log line, no second run and no completion.
    m_executor.execute(action, [&](bool) { ++completions; });
    EXPECT_TRUE(log.contains(QStringLiteral("Action ping.gpt-4o is already executing")));

    action->release();
    ASSERT_TRUE(test::runEventsUntil([&] { return completions == 1; }));
    EXPECT_FALSE(m_executor.isLoading(QStringLiteral("ping.gpt-4o")));
    // Spinning the loop again confirms the refused call never completes later.
    test::processPendingEvents();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(action->runs.load(), 1);

    // Frees a permit ahead of time so the next run does not block. The id left the loading set, so
    // the same action may start again.
    action->release();
    EXPECT_EQ(run(action), true);
    EXPECT_EQ(action->runs.load(), 2);
}

TEST_F(ActionExecutorTest, ARowWithoutAnActionRunsNothing)
{
    bool completed = false;
    // A null action starts nothing: no completion and no stored result.
    m_executor.execute(nullptr, [&](bool) { completed = true; });
    test::processPendingEvents();
    EXPECT_FALSE(completed);
    EXPECT_FALSE(m_executor.lastResult().has_value());
}

TEST_F(ActionExecutorTest, ActionsWithoutLoadingStateMayRunTogether)
{
    // Without a loading state the id is never entered into the loading set, so a second start is
    // not refused.
    auto action = std::make_shared<GatedAction>(QStringLiteral("copy.gpt-4o"), false);
    int completions = 0;
    m_executor.execute(action, [&](bool) { ++completions; });
    m_executor.execute(action, [&](bool) { ++completions; });
    EXPECT_TRUE(m_executor.loadingActions().isEmpty());
    // Both runs are inside execute together before either is freed, which shows they overlap.
    ASSERT_TRUE(test::runEventsUntil([&] { return action->runs == 2; }));
    action->release(2);
    EXPECT_TRUE(test::runEventsUntil([&] { return completions == 2; }));
}

TEST_F(ActionExecutorTest, SubActionsAreChosenById)
{
    auto copy = std::make_shared<FakeDisplayableAction>(QStringLiteral("copy.m"));
    auto ping = std::make_shared<FakeDisplayableAction>(QStringLiteral("ping.m"), true);
    auto multi = std::make_shared<MultiCommandAction>(QStringLiteral("model.action.m"), copy,
                                                      QList<std::shared_ptr<DisplayableCommandAction>>{ping});

    const auto runById = [&](const QString &id) {
        std::optional<bool> completed;
        m_executor.executeAction(id, multi, [&](bool success) { completed = success; });
        test::runEventsUntil([&] { return completed.has_value(); });
    };
    runById(QStringLiteral("ping.m"));
    EXPECT_EQ(ping->runs.load(), 1);
    EXPECT_EQ(copy->runs.load(), 0);
    // An id matching no sub-action falls back to the primary action, copy.
    runById(QStringLiteral("no.such.id"));
    EXPECT_EQ(copy->runs.load(), 1);
    EXPECT_EQ(ping->runs.load(), 1);
}

} // namespace
} // namespace mivolk
