// The launcher as a new user meets it: the hot key, typed queries, the catalog scrolled with the arrows, model rows
// from a local endpoint, install commands and quitting, each through the keys a person presses. Real throughout:
// the X server with its window manager, the key grab, the scan of a provider tree in the temp home, the search, an
// HTTP endpoint on loopback, the usage file.
#include "e2e/running_app.h"
#include "search/action_executor.h"
#include "search/tools_manager.h"
#include "search/usage_tracker.h"
#include "support/alert_watch.h"
#include "support/https_fixture.h"
#include "support/loopback_http_server.h"
#include "ui/launcher/results/empty_state_view.h"
#include "ui/launcher/results/grouped_catalog_view.h"
#include "ui/launcher/results/launcher_results_section.h"
#include "ui/launcher/results/result_list_model.h"
#include "ui/launcher/results/result_list_view.h"
#include "ui/launcher/results/result_row_delegate.h"

#include <QtCore/QProcess>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

using namespace mivolk;
using Content = LauncherResultsSection::Content;

namespace {

// Answers like an OpenAI-compatible endpoint; the path picks the behaviour.
test::CannedResponse modelEndpoint(const test::RecordedRequest &request)
{
    // The working provider's listing holds two models, so an "llm:" query shows m1 as its first
    // row and m2 below it.
    if (request.target == "/v1/models") {
        return test::CannedResponse::json(R"({"data":[{"id":"m1"},{"id":"m2"}]})");
    }
    // The test action's request; the tests only count these requests, so the empty choices are
    // never read.
    if (request.target == "/v1/chat/completions") {
        return test::CannedResponse::json(R"({"choices":[]})");
    }
    // A 401 here becomes the subtitle "answered 401 Unauthorized" with the endpoint's host.
    if (request.target == "/denied/models") {
        return test::CannedResponse::json(R"({"error":"bad key"})", 401);
    }
    // Status 200 with a body that is not JSON, which the launcher reports as "The answer is not a
    // model list".
    if (request.target == "/junk/models") {
        return test::CannedResponse::json("<html>Welcome</html>");
    }
    return test::CannedResponse::json("{}", 404);
}

// Gives the app ten components in a Claude tree in the temp home and four model providers, each
// reached by its own query prefix. Install fetches go to an HTTPS fixture that answers every
// request with 404.
class LauncherFirstUseTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        if (!onXServer()) {
            GTEST_SKIP() << kNeedsX;
        }
        // Four skills, three agents and three commands: enough rows that the catalog scrolls,
        // which the arrow test asserts before it relies on it.
        const char *components[][2] = {
            {"skills/review-code/SKILL.md", "review-code"},
            {"skills/release-notes/SKILL.md", "release-notes"},
            {"skills/pdf-extract/SKILL.md", "pdf-extract"},
            {"skills/refactor/SKILL.md", "refactor"},
            {"agents/reviewer.md", "reviewer"},
            {"agents/test-writer.md", "test-writer"},
            {"agents/architect.md", "architect"},
            {"commands/deploy.md", "deploy"},
            {"commands/requirements.md", "requirements"},
            {"commands/status.md", "status"},
        };
        for (const auto &[path, name] : components) {
            // Each file gets front matter with its name and the description "Does <name>".
            ASSERT_TRUE(test::writeFile(m_home.path(QStringLiteral(".claude/") + QString::fromLatin1(path)),
                                        QStringLiteral("---\nname: %1\ndescription: Does %1\n---\nBody.\n")
                                            .arg(QString::fromLatin1(name))
                                            .toUtf8()));
        }
        ServiceContainer::Options options;
        options.installNetwork = m_https.settings();
        // The four providers share one key and differ only in prefix and URL. Local lists models,
        // Denied answers 401, Junk answers non-JSON, and Gone points at a port where nothing
        // listens.
        startApp(options, [this](ServiceContainer &services) {
            SettingsManager &settings = services.settingsManager();
            const QString key = QStringLiteral("sk-local");
            settings.addModelProvider(
                MivolkSettings::ModelProviderConfig::make(QStringLiteral("Local"), QStringLiteral("llm:"),
                                                          m_models.url(QStringLiteral("/v1/models")).toString(), key));
            settings.addModelProvider(MivolkSettings::ModelProviderConfig::make(
                QStringLiteral("Denied"), QStringLiteral("deny:"),
                m_models.url(QStringLiteral("/denied/models")).toString(), key));
            settings.addModelProvider(MivolkSettings::ModelProviderConfig::make(
                QStringLiteral("Junk"), QStringLiteral("junk:"),
                m_models.url(QStringLiteral("/junk/models")).toString(), key));
            settings.addModelProvider(MivolkSettings::ModelProviderConfig::make(
                QStringLiteral("Gone"), QStringLiteral("gone:"),
                QStringLiteral("http://127.0.0.1:%1/v1/models").arg(m_closedPort), key));
        });
        // Waits for the start-up scan to report at least the ten components, so no test starts
        // against a partial catalog.
        ASSERT_TRUE(test::runEventsUntil([&] { return m_container->toolsManager().tools().size() >= 10; }, 10000))
            << "the start-up scan did not find the components";
    }

    LauncherResultsSection &section() const
    {
        return *qobject_cast<LauncherResultsSection *>(launcher().view()->resultsSection());
    }

    // Types the text and waits until the search for it has answered.
    void typeAndWait(const QString &text)
    {
        typeText(text);
        // Waits for both the text and the end of the pending search, so the checks that follow see
        // the results for this text and not for an earlier prefix of it.
        ASSERT_TRUE(
            test::runEventsUntil([&] { return model().searchText() == text && !model().isAwaitingResults(); }, 10000))
            << model().searchText().toStdString();
    }

    // The height counts as settled once no property animation under the launcher is still running.
    bool heightSettled() const
    {
        const auto animations = launcher().findChildren<QPropertyAnimation *>();
        return std::none_of(animations.begin(), animations.end(),
                            [](auto *animation) { return animation->state() == QAbstractAnimation::Running; });
    }

    // Counts the requests to the chat endpoint. Only the test action sends them, so moving,
    // copying and reopening must leave the count unchanged.
    int chatRequests() const
    {
        const QList<test::RecordedRequest> requests = m_models.requests();
        return int(std::count_if(requests.begin(), requests.end(),
                                 [](const auto &request) { return request.target.endsWith("/chat/completions"); }));
    }

    void closeWithEscape()
    {
        pressKeys({QStringLiteral("Escape")});
        // Escape must hide the launcher before the next opening is tried.
        ASSERT_TRUE(test::runEventsUntil([&] { return !launcher().isLauncherVisible(); }));
    }

    test::LoopbackHttpServer m_models{modelEndpoint};
    // A port with no listener, which makes the Gone provider fail with "connection refused".
    quint16 m_closedPort = test::LoopbackHttpServer::closedPort();
    // Every install fetch gets 404, so a fetch of missing.md passes the address checks but then
    // fails.
    test::HttpsFixture m_https{[](const test::RecordedRequest &) { return test::CannedResponse{404, {}, "gone"}; }};
};

// The pinned title, when there is one, leaves its section's last row whole beneath it: it never stands over a row
// of its own section that is still coming, nor right above the next section's title.
bool oneTitleAtATime(const ResultListView &list)
{
    // No pinned title means nothing can overlap, so the check passes.
    const std::optional<ResultListView::PinnedTitle> pinned = list.pinnedTitle();
    if (!pinned) {
        return true;
    }
    const auto &rows = static_cast<const ResultListModel &>(*list.model());
    // For example, a pinned title drawn at top 0 with a header height of 28 gives a strip bottom
    // of 28.
    const int stripBottom = pinned->top + ResultRowDelegate::headerHeight();
    // Looks for the next section's header. The row just before it is the pinned section's last
    // row, and it must start at or below the strip. When no header follows, the last section is
    // pinned and there is nothing to check.
    for (int row = pinned->headerRow + 1; row < rows.rowCount(); ++row) {
        if (rows.kind(row) == ResultListModel::Kind::header) {
            return list.visualRect(rows.index(row - 1)).top() >= stripBottom;
        }
    }
    return true;
}

} // namespace

TEST_F(LauncherFirstUseTest, AQueryThatFindsNothingShowsTheEmptyStateAndReturnRunsNothing)
{
    ASSERT_TRUE(openLauncher());
    // The empty query shows the catalog. Waiting for it first means the empty state below comes
    // from the query and not from the first opening.
    ASSERT_TRUE(test::runEventsUntil([&] { return section().content() == Content::catalog; }, 10000));

    typeAndWait(QStringLiteral("zqxjv"));
    ASSERT_TRUE(test::runEventsUntil([&] { return section().content() == Content::emptyState; }));
    EXPECT_TRUE(section().emptyState().isVisible());
    EXPECT_FALSE(section().catalog().isVisible()) << "the catalog belongs to the empty query";
    EXPECT_TRUE(model().results().isEmpty());

    // With no results, Return leaves the launcher open and the typed text in place.
    pressKeys({QStringLiteral("Return")});
    EXPECT_TRUE(launcher().isLauncherVisible());
    EXPECT_EQ(model().searchText(), QStringLiteral("zqxjv"));

    // Emptying the text brings the catalog back.
    pressKeys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
    EXPECT_TRUE(test::runEventsUntil([&] { return section().content() == Content::catalog; }));
}

TEST_F(LauncherFirstUseTest, EveryOpeningSizesThePanelToItsContent)
{
    QList<int> heights;
    // Four openings with a close in between; each must end at the content's height, and all four
    // heights must be equal.
    for (int opening = 0; opening < 4; ++opening) {
        ASSERT_TRUE(openLauncher()) << "opening " << opening;
        ASSERT_TRUE(test::runEventsUntil([&] { return section().content() == Content::catalog; }, 10000));
        // Settled at the content's height (a shrink that carried on would settle elsewhere).
        EXPECT_TRUE(test::runEventsUntil([&] {
            // Both conditions together: an animation still running, or one that stopped short of
            // the ideal height, fails the wait.
            return heightSettled() && launcher().height() == launcher().view()->idealHeight();
        })) << "opening "
            << opening << ": " << launcher().height() << " for " << launcher().view()->idealHeight();
        heights.append(launcher().height());
        closeWithEscape();
    }
    EXPECT_EQ(heights, QList<int>(4, heights.first()));
}

TEST_F(LauncherFirstUseTest, TheArrowsScrollTheCatalogWithOneTitleAtATime)
{
    ASSERT_TRUE(openLauncher());
    ASSERT_TRUE(test::runEventsUntil([&] { return section().content() == Content::catalog; }, 10000));
    ResultListView &list = section().catalog().list();
    const int rows = int(model().flattenedCatalogResults().size());
    ASSERT_GT(list.verticalScrollBar()->maximum(), 0) << "the catalog must scroll for this test";
    // Presses 1 through rows-1 move the selection onto each catalog row in turn, so every scroll
    // position is checked after its scroll has finished.
    for (int press = 1; press < rows; ++press) {
        pressKeys({QStringLiteral("Down")});
        ASSERT_TRUE(test::runEventsUntil([&] { return model().selectedIndex() == press && !list.isScrolling(); }));
        EXPECT_TRUE(oneTitleAtATime(list))
            << "after " << press << " presses, scrolled to " << list.verticalScrollBar()->value();
    }
    // At the end the last row shows whole, with its margins.
    const QModelIndex last = list.model()->index(list.model()->rowCount() - 1, 0);
    // visualRect's bottom is inclusive, so with a 400-pixel viewport a whole last row ends at 399.
    EXPECT_EQ(list.visualRect(last).bottom(), list.viewport()->height() - 1);
}

TEST_F(LauncherFirstUseTest, TheTestActionOfAModelRowDoesNotStickToReturn)
{
    ASSERT_TRUE(openLauncher());
    typeAndWait(QStringLiteral("llm:"));
    ASSERT_TRUE(model().hasResults());
    ASSERT_EQ(model().results().first().title, QStringLiteral("m1"));
    // The test action sends one chat request and leaves the launcher open.
    pressKeys({QStringLiteral("ctrl+t")});
    ASSERT_TRUE(test::runEventsUntil([&] { return chatRequests() == 1; }));
    EXPECT_TRUE(launcher().isLauncherVisible());

    // Return on the same row after a move away and back: the row's first action, the copy.
    pressKeys({QStringLiteral("Down"), QStringLiteral("Up"), QStringLiteral("Return")});
    EXPECT_TRUE(test::runEventsUntil([&] { return !launcher().isLauncherVisible(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("m1"));
    // The count is still one: Return ran the copy and did not repeat the test.
    EXPECT_EQ(chatRequests(), 1);

    // A test chosen before the launcher closed is forgotten at the next opening.
    ASSERT_TRUE(openLauncher());
    typeAndWait(QStringLiteral("llm:"));
    // Down moves to m2, so the test that is sent here belongs to the second row.
    pressKeys({QStringLiteral("Down"), QStringLiteral("ctrl+t")});
    ASSERT_TRUE(test::runEventsUntil([&] { return chatRequests() == 2; }));
    closeWithEscape();
    ASSERT_TRUE(openLauncher());
    typeAndWait(QStringLiteral("llm:"));
    // After the reopening, Return on the first row copies m1 and sends no chat request, so the
    // test chosen before Escape did not carry over.
    pressKeys({QStringLiteral("Return")});
    EXPECT_TRUE(test::runEventsUntil([&] { return !launcher().isLauncherVisible(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("m1"));
    EXPECT_EQ(chatRequests(), 2);
}

TEST_F(LauncherFirstUseTest, AFailingEndpointSaysWhyWithItsHost)
{
    // The host as the subtitles show it: the address and the port of the model server.
    const QString host = QStringLiteral("127.0.0.1:") + QString::number(m_models.port());
    const struct {
        QString typed;
        QString subtitle;
    } rows[] = {
        {QStringLiteral("deny:"), host + QStringLiteral(" answered 401 Unauthorized")},
        {QStringLiteral("junk:"), QStringLiteral("The answer is not a model list")},
        {QStringLiteral("gone:"), QStringLiteral("Cannot reach 127.0.0.1:%1: connection refused").arg(m_closedPort)},
    };
    ASSERT_TRUE(openLauncher());
    for (const auto &row : rows) {
        // Clears the previous prefix so that each query holds only its own.
        pressKeys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        typeAndWait(row.typed);
        ASSERT_FALSE(model().results().isEmpty()) << row.typed.toStdString();
        const SearchResult shown = model().results().first();
        // All three failures share this title; only the subtitle tells them apart.
        EXPECT_EQ(shown.title, QStringLiteral("Error fetching models"));
        EXPECT_EQ(shown.subtitle, row.subtitle);
    }
}

TEST_F(LauncherFirstUseTest, AnAddressTheFetchRefusesIsToldAtOnceAndAFailedFetchKeepsTheCommand)
{
    ASSERT_TRUE(openLauncher());
    const QString privateAddress = QStringLiteral("https://192.168.1.10/skills/x/SKILL.md");
    typeText(QStringLiteral("install claude ") + privateAddress);
    // The private address is refused while typing: the first row is "Invalid URL" before Return is
    // pressed.
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return model().hasResults() && model().results().first().title == QLatin1String("Invalid URL"); }));
    EXPECT_EQ(model().results().first().subtitle,
              QStringLiteral("Localhost and private network URLs are not allowed: ") + privateAddress);
    // Return on the refused row leaves the launcher open with the command unchanged.
    pressKeys({QStringLiteral("Return")});
    EXPECT_TRUE(launcher().isLauncherVisible());
    EXPECT_EQ(model().searchText(), QStringLiteral("install claude ") + privateAddress);

    // An address that passes the checks but whose fetch fails: the error is told, the command stays to be mended.
    pressKeys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
    const QString missing = QStringLiteral("install claude https://raw.github.test/o/r/main/agents/missing.md");
    typeText(missing);
    ASSERT_TRUE(test::runEventsUntil([&] {
        return model().hasResults() && model().results().first().title == QLatin1String("Install Claude Code");
    }));
    pressKeys({QStringLiteral("Return")});
    // Exactly one request reaches the HTTPS fixture, the one for missing.md; the refused private
    // address never produced a request.
    ASSERT_TRUE(test::runEventsUntil([&] { return m_https.server().requests().size() == 1; }, 10000));
    const ActionExecutor *executor = launcher().findChild<ActionExecutor *>();
    ASSERT_NE(executor, nullptr);
    // Waits until the executor has no action still loading, so the failed fetch has been fully
    // handled. Pending events are then processed so that the checks see the launcher after it has
    // reacted.
    ASSERT_TRUE(test::runEventsUntil([&] { return executor->loadingActions().isEmpty(); }, 15000));
    test::processPendingEvents();
    EXPECT_TRUE(launcher().isLauncherVisible());
    EXPECT_EQ(model().searchText(), missing);
}

TEST_F(LauncherFirstUseTest, QuitFromTheLauncherAsksInAWideAlertAndIsCountedOnce)
{
    ASSERT_TRUE(openLauncher());
    typeAndWait(QStringLiteral("quit"));
    ASSERT_TRUE(model().hasResults());
    ASSERT_EQ(model().results().first().title, QStringLiteral("Quit Mivolk"));

    test::AlertWatch watch([&](QMessageBox &box) {
        // The confirmation must not offer minimize or maximize buttons.
        EXPECT_FALSE(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        QProcess xprop;
        // Asks the window manager, through xprop, which actions it allows on the alert's window;
        // maximize must not be among them.
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), QString::number(box.winId()), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
        xprop.waitForFinished(5000);
        const QString allowed = QString::fromLatin1(xprop.readAllStandardOutput());
        EXPECT_FALSE(allowed.contains(QStringLiteral("MAXIMIZE"))) << allowed.toStdString();
        // The question on one line, its explanation on the next.
        for (QLabel *label : box.findChildren<QLabel *>()) {
            if (label->text() == box.informativeText()) {
                // Lays out the explanation at the label's content width with word wrap. A height
                // under two line spacings means it fits on one line.
                const QRect laidOut = label->fontMetrics().boundingRect(
                    QRect(0, 0, label->contentsRect().width(), 1000), Qt::TextWordWrap, label->text());
                EXPECT_LT(laidOut.height(), 2 * label->fontMetrics().lineSpacing()) << "the explanation wraps";
            }
        }
        // Rejecting the alert keeps the program running for the check below.
        box.reject();
    });
    pressKeys({QStringLiteral("Return")});
    ASSERT_TRUE(test::runEventsUntil([&] { return watch.answered(); }, 5000)) << "no quit confirmation";
    // The quit command's usage record must exist with a count of one after a single Return, even
    // though the quit was declined.
    const std::optional<UsageRecord> quit =
        m_container->usageTracker().record(QStringLiteral("com.ostrane.mivolk.command.quit"));
    ASSERT_TRUE(quit.has_value());
    EXPECT_EQ(quit->count, 1);
}
