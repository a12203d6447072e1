/*
 * Builds the shared scaffolding for launcher results-section tests: a command action that counts
 * its runs, a provider that returns fixed rows, builders for rows and tools, and a gtest fixture
 * that wires a real LauncherViewModel to them. The view-model is created lazily on the first vm()
 * call, from the fixture's tools manager, manual scheduler, executor, toast recorder and provider.
 * makeSection() builds the section over that view-model, with services that read or count through
 * fixture fields. search() and loadCatalog() drive the view-model and block until it publishes
 * results, then let the layout settle. Tests set provider->rows and layout before makeSection() or
 * search() so that both see them.
 */
#pragma once

#include "base/notification_center.h"
#include "launcher/launcher_view_model.h"
#include "search/action_executor.h"
#include "search/command_action.h"
#include "search/result_provider.h"
#include "search/tools_manager.h"
#include "support/event_loop.h"
#include "support/manual_scheduler.h"
#include "support/toast_recorder.h"
#include "ui/launcher/results/launcher_results_section.h"

#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace mivolk::test {

// An action with a footer name and shortcut that counts its runs; when `gate` is set it waits on it, so a test can
// watch the row while the action runs.
class RowAction final : public DisplayableCommandAction {
public:
    // The name defaults to empty, the shortcut to none and the loading flag to false, so a bare id
    // is enough for an action that only needs to be counted.
    RowAction(QString id, QString name = {}, std::optional<QString> shortcut = std::nullopt, bool showsLoading = false)
        : m_id(std::move(id)), m_name(std::move(name)), m_shortcut(std::move(shortcut)), m_showsLoading(showsLoading)
    {
    }
    QString id() const override { return m_id; }
    bool showsLoadingState() const override { return m_showsLoading; }
    // Counts the run before blocking on gate. A test can therefore see runs rise while the action
    // is still held, and release it by releasing the shared semaphore. Without a gate it returns
    // success at once. runs is atomic so the test can read it while execute runs elsewhere.
    ActionResult execute() override
    {
        ++runs;
        if (gate) {
            gate->acquire();
        }
        return ActionResult::success();
    }
    QString displayName() const override { return m_name; }
    std::optional<QString> iconName() const override { return std::nullopt; }
    std::optional<QString> keyboardShortcut() const override { return m_shortcut; }
    std::optional<QString> description() const override { return std::nullopt; }

    std::atomic<int> runs = 0;
    std::shared_ptr<QSemaphore> gate;

private:
    QString m_id;
    QString m_name;
    std::optional<QString> m_shortcut;
    bool m_showsLoading;
};

// Answers the same rows for every query.
class FixedProvider final : public ResultProvider {
public:
    // Ignores the query and context. Scores start at 1.0 and drop by 1e-6 per row, so the third
    // row gets 0.999998. A descending sort by score therefore keeps the rows in the order they
    // were added.
    QList<ScoredResult> getResults(const QString &, const SearchContext &) override
    {
        QList<ScoredResult> out;
        double score = 1.0;
        for (const SearchResult &row : rows) {
            out.append({row, score});
            score -= 1e-6;
        }
        return out;
    }
    QList<SearchResult> rows;
};

// With no action given, it builds a RowAction with id "run." plus the title, displayed under the
// title. The result id is "id." plus the title, so rows need distinct titles to get distinct ids.
inline SearchResult makeRow(const QString &title, std::optional<QString> subtitle = QStringLiteral("sub"),
                            std::shared_ptr<CommandAction> action = nullptr,
                            SearchResultType type = SearchResultType::skill,
                            std::optional<QString> provider = QStringLiteral("claude"))
{
    if (!action) {
        action = std::make_shared<RowAction>(QStringLiteral("run.") + title, title);
    }
    return SearchResult(title, std::move(subtitle), SearchIcon::system(QStringLiteral("sparkles")), type, std::nullopt,
                        std::nullopt, std::nullopt, QStringLiteral("id.") + title, std::nullopt, std::move(action),
                        std::move(provider));
}

// Each call takes a fresh random UUID, so two tools with the same name stay distinct; the path is
// "/x/" plus the name.
inline ToolItem makeTool(const QString &name, ToolCategory category)
{
    return ToolItem{QUuid::createUuid(),      name, category, QStringLiteral("/x/") + name,
                    QStringLiteral("claude"), {},   {}};
}

// A real view-model over a fixed provider and a tools manager, and the section under test.
class ResultsSectionFixture : public ::testing::Test {
protected:
    // The section is destroyed first because it was built over vm(); the view-model goes next.
    // Waiting on the global thread pool afterwards keeps background work from touching fixture
    // members while they are destroyed.
    ~ResultsSectionFixture() override
    {
        section.reset();
        m_vm.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Every dependency points at a fixture member, so the view-model must not outlive the fixture.
    // providerFactory ignores its callbacks and publisher and hands back the one shared provider,
    // so rows assigned later are seen by later searches. Each close request only bumps closes, and
    // the install picker does nothing.
    LauncherViewModel &vm()
    {
        if (!m_vm) {
            LauncherViewModel::Dependencies deps;
            deps.toolsManager = &tools;
            deps.scheduler = &scheduler;
            deps.actionExecutor = &executor;
            deps.autoPasteEnabled = [] { return false; };
            deps.pasteActionFactory = [](const QString &invoke, bool) -> std::shared_ptr<CommandAction> {
                return std::make_shared<RowAction>(invoke, invoke);
            };
            deps.providerFactory = [this](std::function<void()>, std::function<void()>,
                                          std::shared_ptr<ResultEventPublisher>) {
                return QList<std::shared_ptr<ResultProvider>>{provider};
            };
            deps.toasts = &toasts.manager();
            deps.notifications = &notifications;
            m_vm = std::make_unique<LauncherViewModel>(
                std::move(deps), [this](std::function<void()>) { ++closes; },
                [](const InstallPickerSummary &, const QList<InstallTargetOption> &, const InstallCommand &) {});
        }
        return *m_vm;
    }

    // Replaces any previous section. The services lambdas read layout and scanning at each call
    // rather than capturing their values, and only count refresh and folder-open requests.
    LauncherResultsSection &makeSection()
    {
        LauncherResultsSection::Services services;
        services.resultsLayout = [this] { return layout; };
        services.actionExecutor = &executor;
        services.isScanning = [this] { return scanning; };
        services.refresh = [this] { ++refreshes; };
        services.openProviderFolder = [this] { ++folderOpens; };
        section = std::make_unique<LauncherResultsSection>(vm(), services);
        section->resize(680, 600);
        return *section;
    }

    // Types a query and waits until its search has landed.
    void search(const QString &text)
    {
        // The signal is connected before the text is set, so a publish that happens during
        // setSearchText is not missed. The connection is dropped before returning because the
        // lambda refers to this stack variable.
        int published = 0;
        auto connection = QObject::connect(&vm(), &LauncherViewModel::resultsPublished, [&] { ++published; });
        vm().setSearchText(text);
        // Advancing the manual scheduler by the debounce interval fires the pending search without
        // waiting in real time.
        scheduler.advance(LauncherViewModel::kDebounce);
        EXPECT_TRUE(runEventsUntil([&] { return published > 0; })) << "the search for " << text.toStdString();
        QObject::disconnect(connection);
        settleLayout();
    }

    void loadCatalog()
    {
        // Waits for a publish the same way as search(), but with no debounce to advance.
        int published = 0;
        auto connection = QObject::connect(&vm(), &LauncherViewModel::resultsPublished, [&] { ++published; });
        vm().loadCatalog();
        EXPECT_TRUE(runEventsUntil([&] { return published > 0; })) << "the catalog did not load";
        QObject::disconnect(connection);
        settleLayout();
    }

    // Lets shown widgets take their new sizes.
    static void settleLayout()
    {
        // Runs several rounds, so that events posted while earlier ones are being handled also get
        // processed before anything is measured.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    ToolsManager tools;
    ManualScheduler scheduler;
    ToastRecorder toasts;
    // Every effect is a no-op except the application launcher, which succeeds with the
    // application's name.
    ActionExecutor executor{
        toasts.manager(),
        ActionExecutor::Effects{[](const QString &) {}, [](const QUrl &) {},
                                [](const Application &a) { return std::expected<QString, QString>(a.name); }}};
    // Shared with the view-model through providerFactory, so assigning rows here changes what
    // later searches return.
    std::shared_ptr<FixedProvider> provider = std::make_shared<FixedProvider>();
    NotificationCenter notifications;
    QString layout = QStringLiteral("normal");
    bool scanning = false;
    int refreshes = 0;
    int folderOpens = 0;
    int closes = 0;
    std::unique_ptr<LauncherResultsSection> section;

private:
    std::unique_ptr<LauncherViewModel> m_vm;
};

} // namespace mivolk::test
