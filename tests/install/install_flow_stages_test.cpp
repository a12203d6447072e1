/*
 * Runs the install flow end to end over the application's real stages. An InstallFlowCoordinator
 * talks to a loopback HTTPS server that answers from a table of canned responses, and the project
 * registry and every written file live under a temp home. Each test serves bodies, calls start to
 * fetch and classify an address until the state leaves its transitional cases, then calls install
 * to confirm targets under the skip conflict policy and waits again. Assertions read the
 * coordinator state, the headers the server recorded, files on disk and how often the
 * install-status refresh callback ran. A last test checks the holder that builds a coordinator
 * once provider configs arrive.
 */
#include "install/install_flow_stages.h"

#include "config/category_folder.h"
#include "install/install_flow_coordinator_holder.h"
#include "install/install_flow_error_presenter.h"
#include "projects/project_registry_store.h"
#include "support/event_loop.h"
#include "support/failing_file_operations.h"
#include "support/https_fixture.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace mivolk {
namespace {

using test::CannedResponse;
using test::RecordedRequest;
using Case = InstallFlowState::Case;

// Maps every tool category to one folder under <home>/.claude named by categoryFolderName, so an
// agent lands in .claude/agents, as the first test reads back.
ProviderConfig claudeConfig(const QString &home)
{
    ProviderConfig config{QStringLiteral("claude"), QStringLiteral("Claude Code"), true, {}};
    for (ToolCategory category : kAllToolCategories) {
        config.categoryPaths.insert(category, {home + QStringLiteral("/.claude/") + categoryFolderName(category)});
    }
    return config;
}

// The whole flow over the application's stages: a real HTTPS server on loopback in the code host's place, the
// registry and the written files in a temp home.
class InstallFlowStagesTest : public ::testing::Test {
protected:
    // The coordinator receives its services at create, so a test that changes m_services must
    // create it again, as WritesGoThroughTheGivenFileOperations does. The network client comes
    // from the fixture so that requests reach the loopback server, and the refresh callback only
    // counts its calls.
    InstallFlowStagesTest()
    {
        m_services.networkClient = m_https.client();
        m_services.hosts = test::kTestHosts;
        m_services.registry = &m_registry;
        m_services.refreshInstallStatus = [this] { ++m_refreshes; };
        m_coordinator = InstallFlowCoordinator::create({claudeConfig(m_home.home())}, m_services);
    }

    // Serves a 200 response for an exact request target, replacing any earlier answer for that
    // target. The lock is needed because the fixture's handler reads the same map under the same
    // mutex.
    void serve(const QByteArray &target, const QByteArray &body, const QByteArray &type = "text/plain")
    {
        std::lock_guard lock(m_routes->mutex);
        m_routes->answers[target] = CannedResponse{200, {{"Content-Type", type}}, body};
    }
    // Creates a folder under the temp home, registers it, and returns the canonical path the
    // registry recorded. Calling value() assumes the registration succeeded.
    QString project(const QString &name)
    {
        const QString folder = m_home.path(QStringLiteral("code/") + name);
        QDir().mkpath(folder);
        return m_registry.addProject(folder).value().canonicalPath;
    }
    // Pumps events until the state is no longer transitional, within the limit of 20000. The state
    // is returned by reference to the coordinator's live state, so a later start or install
    // changes what an earlier reference shows.
    const InstallFlowState &runUntilStopped()
    {
        EXPECT_TRUE(test::runEventsUntil([this] { return !m_coordinator->state().isTransitional(); }, 20000));
        return m_coordinator->state();
    }
    // The address is passed both as the request's URL and as the raw text the user entered.
    const InstallFlowState &start(const QString &address, std::optional<ToolCategory> category = std::nullopt)
    {
        m_coordinator->startFlow({QStringLiteral("claude"), category, QUrl(address)}, address);
        return runUntilStopped();
    }
    const InstallFlowState &install(const QList<InstallTargetOption> &targets, const QString &name = {})
    {
        // An empty name keeps the install name that the flow proposed in its summary.
        const QString installName = name.isEmpty() ? m_coordinator->state().summary.installName : name;
        m_coordinator->continueInstall(InstallPickerResult::confirmed(targets, installName),
                                       InstallConflictPolicy::skip);
        return runUntilStopped();
    }
    // Disabled targets get a " (disabled)" suffix, so a comparison of names also checks whether
    // each target is enabled.
    static QStringList names(const QList<InstallTargetOption> &targets)
    {
        QStringList result;
        for (const InstallTargetOption &target : targets) {
            result.append(target.name + (target.isEnabled ? "" : " (disabled)"));
        }
        return result;
    }

    // The routes are shared by pointer with the server's handler. m_routes must be declared before
    // m_https, because the handler's initializer copies m_routes, and members are built in
    // declaration order.
    struct Routes {
        std::mutex mutex;
        std::map<QByteArray, CannedResponse> answers;
    };

    test::TempHome m_home;
    test::ManualScheduler m_clock;
    ProjectRegistryStore m_registry{m_home.path(QStringLiteral("projects.json")), m_clock};
    std::shared_ptr<Routes> m_routes = std::make_shared<Routes>();
    test::HttpsFixture m_https{[routes = m_routes](const RecordedRequest &request) {
        std::lock_guard lock(routes->mutex);
        const auto found = routes->answers.find(request.target);
        // Any target that was not served gets a 404, which is how "none.md" becomes a failed fetch
        // in FailuresAndFreshProjectsOnReResolve.
        return found == routes->answers.end() ? CannedResponse{404, {}, "not found"} : found->second;
    }};
    std::atomic_int m_refreshes = 0;
    InstallFlowServices m_services;
    // Declared last, so it is destroyed first, ahead of the registry and fixture whose addresses
    // m_services holds.
    std::unique_ptr<InstallFlowCoordinator> m_coordinator;
};

TEST_F(InstallFlowStagesTest, SingleFileFromTheCodeHostLandsInTheChosenTargets)
{
    // "gone" is registered and then its folder is deleted, to check that targets are resolved
    // against folders that still exist.
    const QString app = project(QStringLiteral("app"));
    const QString gone = project(QStringLiteral("gone"));
    QDir(gone).removeRecursively();
    serve("/o/r/main/agents/reviewer.md", "---\nname: reviewer\ndescription: Reviews\n---\nYou review code.\n");

    const InstallFlowState &ready = start(QStringLiteral("https://raw.github.test/o/r/main/agents/reviewer.md"));
    ASSERT_EQ(ready.state, Case::readyToPick);
    EXPECT_EQ(ready.summary.installName, "reviewer");
    EXPECT_EQ(ready.summary.categoryDisplay, "Agent");
    // A project whose folder is gone is not offered.
    EXPECT_EQ(names(ready.targets), (QStringList{"Global Intake", "app"}));
    // A raw file address is fetched from its own host, with no API request in between.
    EXPECT_EQ(m_https.server().requests().last().header("Host"), "raw.github.test");

    const InstallFlowState &done = install(ready.targets);
    ASSERT_EQ(done.state, Case::completed) << done.installResult.results.size();
    EXPECT_EQ(done.installResult.successful(), 2);
    EXPECT_EQ(test::readFile(m_home.path(".claude/agents/reviewer.md")),
              "---\nname: reviewer\ndescription: Reviews\n---\nYou review code.\n");
    EXPECT_TRUE(QFileInfo::exists(app + "/.claude/agents/reviewer.md"));
    // One refresh is expected for the install, which succeeded on both targets.
    EXPECT_EQ(m_refreshes, 1);

    // The same again under the skip policy: nothing is rewritten and both targets report skipped.
    ASSERT_EQ(start(QStringLiteral("https://raw.github.test/o/r/main/agents/reviewer.md")).state, Case::readyToPick);
    const InstallFlowState &again = install(m_coordinator->state().targets);
    ASSERT_EQ(again.state, Case::completed);
    EXPECT_EQ(again.installResult.skipped(), 2);
}

// A tree address is fetched as the repository's zipball from the API host, and the whole folder is
// installed, including files that sit beside SKILL.md.
TEST_F(InstallFlowStagesTest, FolderOfSeveralSkillsIsFetchedAsTheArchiveAndInstalledWhole)
{
    serve("/repos/o/r/zipball/main",
          test::zipTree({{QStringLiteral("skills/pdf/SKILL.md"), "---\nname: pdf\n---\nPDF\n", {}},
                         {QStringLiteral("skills/pdf/scripts/fill.py"), "print(1)\n", {}},
                         {QStringLiteral("skills/xlsx/SKILL.md"), "---\nname: xlsx\n---\nXLSX\n", {}}}),
          "application/zip");

    const InstallFlowState &ready = start(QStringLiteral("https://github.test/o/r/tree/main/skills"));
    ASSERT_EQ(ready.state, Case::readyToPick) << (ready.error ? errorDescription(*ready.error).toStdString() : "");
    // Only Global Intake is offered, because this test registers no project.
    EXPECT_EQ(names(ready.targets), QStringList{"Global Intake"}); // no registered project
    EXPECT_EQ(m_https.server().requests().last().header("Host"), "api.github.test");

    ASSERT_EQ(install(ready.targets).state, Case::completed);
    EXPECT_EQ(test::readFile(m_home.path(".claude/skills/pdf/scripts/fill.py")), "print(1)\n");
    EXPECT_EQ(test::readFile(m_home.path(".claude/skills/xlsx/SKILL.md")), "---\nname: xlsx\n---\nXLSX\n");
}

TEST_F(InstallFlowStagesTest, FailuresAndFreshProjectsOnReResolve)
{
    // A missing file ends the flow as a failed fetch; nothing is written.
    const InstallFlowState &missing = start(QStringLiteral("https://raw.github.test/o/r/main/agents/none.md"));
    ASSERT_EQ(missing.state, Case::failed);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->kind, InstallFlowError::Kind::fetchFailed);
    EXPECT_FALSE(QFileInfo::exists(m_home.path(".claude")));

    // A project registered while the picker is open is offered once the targets are resolved again.
    serve("/o/r/main/commands/deploy.md", "# Deploy\nRun the deploy.\n");
    // The category is given up front as command, rather than left for the flow to infer.
    ASSERT_EQ(start(QStringLiteral("https://raw.github.test/o/r/main/commands/deploy.md"), ToolCategory::command).state,
              Case::readyToPick);
    EXPECT_EQ(names(m_coordinator->state().targets), QStringList{"Global Intake"});
    project(QStringLiteral("late"));
    // Snapshot the current targets, so the wait below ends as soon as re-resolving has replaced
    // the list.
    const QList<InstallTargetOption> before = m_coordinator->state().targets;
    m_coordinator->reResolveTargets();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_coordinator->state().targets != before; }, 20000));
    EXPECT_EQ(names(m_coordinator->state().targets), (QStringList{"Global Intake", "late"}));

    // An edited name is the name written.
    const InstallFlowState &done = install({m_coordinator->state().targets.first()}, QStringLiteral("ship"));
    ASSERT_EQ(done.state, Case::completed);
    EXPECT_EQ(test::readFile(m_home.path(".claude/commands/ship.md")), "# Deploy\nRun the deploy.\n");
    EXPECT_FALSE(QFileInfo::exists(m_home.path(".claude/commands/deploy.md")));
}

// Every row is served from the same non-code-host address. The refused rows expect a web page to
// be spotted by an HTML or XHTML type, matched whatever its case and with parameters, or by a
// leading doctype or html, head or body element. That element may follow whitespace, a byte order
// mark, comments or an XML declaration, and may be encoded in UTF-16 or UTF-32. The accepted rows
// keep <html> out of the lead: markdown or TOML types, a non-element like <htmlish>, front matter
// first, or a comment that never closes.
TEST_F(InstallFlowStagesTest, AWebPageIsRefusedWhereTextFilesInstall)
{
    const struct {
        const char *label;
        QByteArray type;
        QByteArray body;
        QString written; // where the install lands; empty: refused as a web page, nothing written
    } cases[] = {
        {"html type", "text/html; charset=utf-8", "Sign in to continue\n", {}},
        {"doctype in plain text", "text/plain", "  \n <!doctype HTML>\n<title>404</title>\n", {}},
        {"html element, no type", "", "\xEF\xBB\xBF<HTML lang=\"en\"><body>Sign in</body></HTML>\n", {}},
        {"xhtml type", "Application/XHTML+xml; charset=utf-8", "Sign in to continue\n", {}},
        {"comment, then html", "text/plain", "<!-- generated -->\n<!---->\n<html>\n<p>Sign in</p>\n", {}},
        {"xml declaration, xhtml doctype",
         "text/plain",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\">\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"></html>\n",
         {}},
        {"head first", "text/plain", "<HEAD><title>Sign in</title></HEAD>\n", {}},
        {"body first", "", "\t<body/>Sign in\n", {}},
        {"utf-16 le", "text/plain", QByteArray("\xFF\xFE<\0h\0t\0m\0l\0>\0", 14), {}},
        {"utf-16 be", "text/plain", QByteArray("\xFE\xFF\0 \0<\0b\0o\0d\0y\0>", 16), {}},
        {"utf-32 le", "text/plain", QByteArray("\xFF\xFE\0\0<\0\0\0h\0\0\0e\0\0\0a\0\0\0d\0\0\0>\0\0\0", 28), {}},
        {"markdown", "text/markdown", "---\nname: page\n---\nWrap it in <html> tags.\n", ".claude/skills/page/page"},
        {"toml", "application/toml", "description = \"Page\"\nprompt = \"<html>\"\n", ".claude/skills/page/page"},
        {"plain text", "text/plain", "<htmlish> notes on pages\n", ".claude/skills/page/page"},
        {"markdown after a comment", "text/markdown", "<!-- markdownlint-disable -->\n# Page\nUse <html> here.\n",
         ".claude/skills/page/page"},
        {"front matter, then html", "text/markdown", "---\nname: page\n---\n<html><body>Page</body></html>\n",
         ".claude/skills/page/page"},
        {"unterminated comment", "text/plain", "<!-- draft\n<html>\n", ".claude/skills/page/page"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The .claude folder is cleared for each row, so that both the existence check and the
        // file read see only this row's output.
        QDir(m_home.path(".claude")).removeRecursively();
        serve("/skills/page", c.body, c.type);
        const InstallFlowState &fetched = start(QStringLiteral("https://other.test/skills/page"));
        if (c.written.isEmpty()) {
            EXPECT_EQ(fetched.state, Case::failed);
            EXPECT_EQ(fetched.error
                          ? errorDescription(InstallFlowErrorPresenter{}.present(*fetched.error)).toStdString()
                          : "",
                      "The address gave a web page, not a component file");
            EXPECT_FALSE(QFileInfo::exists(m_home.path(".claude")));
            continue;
        }
        ASSERT_EQ(fetched.state, Case::readyToPick);
        // The accepted rows install as a skill named after the last path segment, so they all land
        // at .claude/skills/page/page.
        const InstallFlowState &done = install(fetched.targets);
        ASSERT_EQ(done.state, Case::completed);
        EXPECT_EQ(test::readFile(m_home.path(c.written)), c.body);
    }
}

TEST_F(InstallFlowStagesTest, WritesGoThroughTheGivenFileOperations)
{
    test::FailingFileOperations failing;
    // With zero writes allowed before failure, the very first write fails, so nothing reaches the
    // disk.
    failing.writesBeforeFailure = 0;
    m_services.fileOps = &failing;
    // The coordinator is built again, because services are taken at create and the fixture's
    // coordinator would still use the default file operations.
    m_coordinator = InstallFlowCoordinator::create({claudeConfig(m_home.home())}, m_services);
    serve("/o/r/main/agents/reviewer.md", "---\nname: reviewer\n---\nReview.\n");

    ASSERT_EQ(start(QStringLiteral("https://raw.github.test/o/r/main/agents/reviewer.md")).state, Case::readyToPick);
    const InstallFlowState &failed = install(m_coordinator->state().targets);
    ASSERT_EQ(failed.state, Case::failed);
    EXPECT_EQ(failed.error->kind, InstallFlowError::Kind::installFailed);
    // Only Global Intake is offered, since no project is registered, so exactly one target fails.
    EXPECT_EQ(failed.error->summary.failed(), 1);
    EXPECT_FALSE(QFileInfo::exists(m_home.path(".claude/agents/reviewer.md")));
    EXPECT_EQ(m_refreshes, 0); // a failed target leaves the install-status index alone
}

// The holder has no coordinator until initialize runs. It must pass the loaded configs through to
// its factory unchanged, and a coordinator built over empty stages starts idle.
TEST(InstallFlowCoordinatorHolderTest, EmptyUntilInitialisedWithTheLoadedProviders)
{
    QList<ProviderConfig> seen;
    InstallFlowCoordinatorHolder holder([&seen](const QList<ProviderConfig> &configs) {
        seen = configs;
        return std::make_unique<InstallFlowCoordinator>(InstallFlowStages{});
    });
    EXPECT_EQ(holder.coordinator(), nullptr);
    const QList<ProviderConfig> configs{claudeConfig(QStringLiteral("/home/u"))};
    holder.initialize(configs);
    ASSERT_NE(holder.coordinator(), nullptr);
    EXPECT_EQ(holder.coordinator()->state().state, Case::idle);
    EXPECT_EQ(seen, configs);
}

} // namespace
} // namespace mivolk
