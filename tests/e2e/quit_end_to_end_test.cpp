// A quit goes through whatever window is open and whatever work is under way: with the Projects tab's "Copy All
// Components" sheet open, which answers a close by dismissing itself later, or with a download, an unpacking, a
// model request, git's worktree listing or a host lookup that the launcher started still waiting, SIGTERM, SIGINT and
// the menu's Quit end the application the clean way, and nothing is left running that would hold the process once
// its application object goes. Each runs in a child process of this program, which leaves its event loop for good;
// the real program, too, ends at SIGTERM.
#include "app/app_delegate.h"
#include "app/termination_signals.h"
#include "config/settings_manager.h"
#include "e2e/running_app.h"
#include "install/hanging_tool.h"
#include "platform/memory_secret_store.h"
#include "projects/project_registry_store.h"
#include "support/child_test.h"
#include "support/hanging_program.h"
#include "support/https_fixture.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/manual_scheduler.h"
#include "support/mivolk_process.h"
#include "support/small_pool.h"
#include "ui/bulkcopy/bulk_copy_sheet_presenter.h"
#include "ui/preferences/projects/project_list_row.h"
#include "ui/preferences/projects/project_sidebar_view.h"
#include "ui/preferences/projects/projects_settings_view.h"
#include "ui/preferences/settings_window.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace mivolk;

namespace {

constexpr const char *kQuitBy = "MIVOLK_TEST_QUIT_BY";
constexpr const char *kQuitDuring = "MIVOLK_TEST_QUIT_DURING";
// The servers below answer long after any bound of these tests: only a request the quit aborts lets them end in time.
constexpr int kNoAnswerMs = 600'000;

const QString kModelTrigger = QStringLiteral("llm:");
// An endpoint whose host name no name server answers for (see the preloaded lookup below).
const QString kUnansweredEndpoint = QStringLiteral("http://models.no-answer.test:8080/v1/models");
// A proxy whose name no name server answers for, and an endpoint asked through it (a documentation address, which
// goes to the proxy and never to the network).
const QString kUnansweredProxy = QStringLiteral("http://proxy.no-answer.test:3128");
const QString kProxiedEndpoint = QStringLiteral("http://192.0.2.1:8080/v1/models");
constexpr const char *kLookupMark = "MIVOLK_UNANSWERED_LOOKUP_MARK";

// The environment of a process in which a lookup of a name under "no-answer.test" never answers, as with a name
// server that is silent; the file `mark` is made once one waits.
QProcessEnvironment withUnansweredLookups(QProcessEnvironment environment, const QString &mark)
{
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MIVOLK_UNANSWERED_LOOKUP));
    // A sanitized build wants its runtime first among the libraries; the preloaded one comes before it.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), (sanitizer.isEmpty() ? QString() : sanitizer + u':') +
                                                           QStringLiteral("verify_asan_link_order=0"));
    environment.insert(QString::fromLatin1(kLookupMark), mark);
    return environment;
}

test::CannedResponse unanswered(test::CannedResponse response)
{
    response.delayMs = kNoAnswerMs;
    return response;
}

class QuitEndToEndTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        if (!onXServer()) {
            GTEST_SKIP() << kNeedsX;
        }
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
    }

    // The application as main() wires it: its own quit, and the signals that ask for it. prepare sees the services
    // before start-up does.
    void startAsTheProgramDoes(ServiceContainer::Options options,
                               const std::function<void(ServiceContainer &)> &prepare)
    {
        options.useSystemSecretStore = false;
        options.homeDirectory = m_home.home();
        m_container = std::make_unique<ServiceContainer>(options);
        m_container->settingsManager().updateOnboardingCompleted(true);
        prepare(*m_container);
        AppDelegate::Options delegateOptions;
        delegateOptions.openUrl = [](const QUrl &) { return true; };
        m_delegate = std::make_unique<AppDelegate>(*m_container, delegateOptions);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, m_delegate.get(),
                         &AppDelegate::applicationWillTerminate);
        m_delegate->applicationDidFinishLaunching();
        test::processPendingEvents();
    }

    // Asks for the quit the way `by` names, the signals taken as main() takes them, and runs the event loop until it
    // ends; what exec() answered.
    int quitAsTheProgramDoes(const QByteArray &by)
    {
        const TerminationSignals signals(
            [] { QMetaObject::invokeMethod(qApp, quitApplication, Qt::QueuedConnection); });
        if (by == "menu") {
            QMetaObject::invokeMethod(m_delegate.get(), &AppDelegate::quitFromMenu, Qt::QueuedConnection);
        } else if (by == "SIGTERM over the quit alert") {
            // The session asks first, and its alert waits for an answer in a loop of its own when SIGTERM comes.
            QMetaObject::invokeMethod(m_delegate.get(), &AppDelegate::requestTermination, Qt::QueuedConnection);
            auto *poll = new QTimer(qApp);
            QObject::connect(poll, &QTimer::timeout, [poll] {
                for (QWidget *widget : QApplication::topLevelWidgets()) {
                    if (qobject_cast<QMessageBox *>(widget) != nullptr && widget->isVisible()) {
                        poll->stop();
                        ::kill(::getpid(), SIGTERM);
                    }
                }
            });
            poll->start(20);
        } else {
            EXPECT_EQ(::kill(::getpid(), by == "SIGINT" ? SIGINT : SIGTERM), 0);
        }
        return QApplication::exec();
    }

    // "Copy All Components to…" from the web project's row, as the Projects tab offers it.
    QDialog *openCopyAllSheet()
    {
        m_delegate->showSettings();
        if (!test::runEventsUntil([&] { return settingsWindow() != nullptr; })) {
            return nullptr;
        }
        SettingsView *tabs = settingsWindow()->settingsView();
        auto *view = qobject_cast<ProjectsSettingsView *>(tabs->page(SettingsTab::projects));
        for (int i = 0; i < tabs->tabBar()->count(); ++i) {
            if (tabs->tabBar()->tabText(i) == QLatin1String("Projects")) {
                tabs->tabBar()->setCurrentIndex(i);
            }
        }
        if (view == nullptr || !test::runEventsUntil([&] { return view->model().projects().size() == 2; })) {
            return nullptr;
        }
        for (const Project &project : view->model().projects()) {
            if (project.displayName == QLatin1String("web")) {
                view->model().setSelectedProjectId(project.id);
            }
        }
        ProjectListRow *row = nullptr;
        const bool listed = test::runEventsUntil([&] {
            const std::optional<Project> selected = view->model().selectedProject();
            row = selected ? view->sidebar()->tree()->rowWidget(selected->id) : nullptr;
            return row != nullptr && selected->displayName == QLatin1String("web");
        });
        if (!listed) {
            return nullptr;
        }
        QAction *copyAll = nullptr;
        test::runEventsUntil([&] {
            row->rebuildMenu();
            for (QAction *action : row->menu()->actions()) {
                copyAll = action->text() == QStringLiteral("Copy All Components to\u2026") ? action : copyAll;
            }
            return copyAll != nullptr;
        });
        if (copyAll == nullptr) {
            return nullptr;
        }
        copyAll->trigger();
        test::runEventsUntil([&] { return view->bulkCopySheet() != nullptr && view->bulkCopySheet()->isVisible(); });
        return view->bulkCopySheet();
    }
};

} // namespace

// Run by the test below in a child: the application with the sheet open is asked to quit by the way the environment
// names, and its event loop must end.
TEST_F(QuitEndToEndTest, DISABLED_ChildQuitsWithTheCopyAllSheetOpen)
{
    const QByteArray by = qgetenv(kQuitBy);
    ASSERT_TRUE(test::writeFile(m_home.path("code/web/.claude/skills/lint/SKILL.md"),
                                "---\nname: lint\ndescription: d\n---\nBody\n"));
    QDir().mkpath(m_home.path("code/api"));
    startAsTheProgramDoes({}, [this](ServiceContainer &container) {
        ASSERT_TRUE(container.projectRegistryStore().addProject(m_home.path("code/web")));
        ASSERT_TRUE(container.projectRegistryStore().addProject(m_home.path("code/api")));
    });
    QDialog *sheet = openCopyAllSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(m_delegate->hotkeyManager()->registeredHotkeyId().has_value());

    bool quitting = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quitting = true; });
    EXPECT_EQ(quitAsTheProgramDoes(by), 0);
    EXPECT_TRUE(quitting);

    // The clean way: the launcher key is free for another client, and settings.json is whole.
    test::OtherX11Client other;
    EXPECT_EQ(other.grab(other.keycode(' '), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
    QJsonParseError parsed{};
    QJsonDocument::fromJson(test::readFile(m_container->settingsManager().settingsFilePath()), &parsed);
    EXPECT_EQ(parsed.error, QJsonParseError::NoError);
}

TEST_F(QuitEndToEndTest, SigtermSigintAndTheMenusQuitEndTheApplicationWithASheetOpen)
{
    for (const char *by : {"SIGTERM", "SIGINT", "menu", "SIGTERM over the quit alert"}) {
        SCOPED_TRACE(by);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kQuitBy), QString::fromLatin1(by));
        EXPECT_TRUE(test::runChildTest(QStringLiteral("QuitEndToEndTest.DISABLED_ChildQuitsWithTheCopyAllSheetOpen"),
                                       environment));
    }
}

// Run by the test below in a child: the quit comes while work the launcher started waits, the way the environment
// names: an install row's download on a server that does not answer, a folder install's archive in the unzip tool,
// or the model list of an endpoint that does not answer. The pool is a two-core machine's, which the install's
// waiting work must not fill: the window paints with it.
TEST_F(QuitEndToEndTest, DISABLED_ChildQuitsWhileLauncherWorkWaits)
{
    const test::SmallGlobalPool twoCores(2);
    const QByteArray by = qgetenv(kQuitBy);
    const QByteArray during = qgetenv(kQuitDuring);
    test::HttpsFixture codeHost([](const test::RecordedRequest &request) {
        if (request.target == "/repos/o/r/zipball/main") {
            return test::CannedResponse{
                200, {{"Content-Type", "application/zip"}}, test::zipTree({{"skills/pdf/SKILL.md", "# PDF\n", {}}})};
        }
        return unanswered(test::CannedResponse{200, {{"Content-Type", "text/markdown"}}, "# Reviewer\n"});
    });
    test::LoopbackHttpServer endpoint(
        [](const test::RecordedRequest &) { return unanswered(test::CannedResponse::json(R"({"data":[]})")); });
    const QTemporaryDir toolFolder;
    const test::HangingTool unzip(toolFolder.path(), test::HangingTool::Run::extracting);
    ServiceContainer::Options options;
    options.installNetwork = codeHost.settings();
    options.unzipPath = unzip.path();
    startAsTheProgramDoes(options, [&endpoint](ServiceContainer &container) {
        container.settingsManager().addModelProvider(MivolkSettings::ModelProviderConfig::make(
            QStringLiteral("Local"), kModelTrigger, endpoint.url(QStringLiteral("/v1/models")).toString(), {}));
    });

    ASSERT_TRUE(openLauncher());
    if (during == "models") {
        typeText(kModelTrigger);
    } else {
        ASSERT_TRUE(typeInstallCommand(
            during == "unzip" ? QStringLiteral("install claude https://github.test/o/r/tree/main/skills/pdf")
                              : QStringLiteral("install claude https://raw.github.test/o/r/main/agents/a.md")))
            << model().searchText().toStdString();
        pressKeys({QStringLiteral("Return")});
    }
    ASSERT_TRUE(test::runEventsUntil(
        [&] {
            if (during == "unzip") {
                return unzip.startedPid() != 0;
            }
            return !(during == "models" ? endpoint : codeHost.server()).requests().isEmpty();
        },
        20000))
        << "the work did not get under way";

    EXPECT_EQ(quitAsTheProgramDoes(by), 0);
    if (during == "unzip") {
        EXPECT_TRUE(test::HangingTool::waitUntilEnded(unzip.childPid(), 10'000)) << "what unzip started runs on";
    }
    // main() serves no events after this: its application object goes next and waits for the pool, where a task still
    // waiting would wait for good.
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

TEST_F(QuitEndToEndTest, SigtermAndTheMenusQuitEndTheApplicationWhateverTheLauncherHasUnderWay)
{
    const std::pair<const char *, const char *> cases[] = {
        {"download", "SIGTERM"}, {"download", "menu"}, {"unzip", "SIGTERM"}, {"unzip", "menu"}, {"models", "menu"}};
    for (const auto &[during, by] : cases) {
        SCOPED_TRACE(std::string(during) + " / " + by);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kQuitDuring), QString::fromLatin1(during));
        environment.insert(QString::fromLatin1(kQuitBy), QString::fromLatin1(by));
        EXPECT_TRUE(test::runChildTest(QStringLiteral("QuitEndToEndTest.DISABLED_ChildQuitsWhileLauncherWorkWaits"),
                                       environment));
    }
}

// Run by the test below in a child: the quit comes while what the launcher started never answers, the way the
// environment names: git listing a registered project's worktrees (a repository on a network mount that hangs), or
// the host lookup of a model endpoint's name.
TEST_F(QuitEndToEndTest, DISABLED_ChildQuitsWhileGitOrAHostLookupNeverAnswers)
{
    const test::SmallGlobalPool twoCores(2);
    const QByteArray by = qgetenv(kQuitBy);
    const QByteArray during = qgetenv(kQuitDuring);
    const test::HangingProgram git(m_home.path(QStringLiteral("hung-bin")), QStringLiteral("git"));
    if (during == "git") {
        qputenv("PATH", m_home.path(QStringLiteral("hung-bin")).toUtf8() + ':' + qgetenv("PATH"));
    }
    QDir().mkpath(m_home.path(QStringLiteral("code/web")));
    startAsTheProgramDoes({}, [&](ServiceContainer &container) {
        ASSERT_TRUE(container.projectRegistryStore().addProject(m_home.path(QStringLiteral("code/web"))));
        container.settingsManager().addModelProvider(
            MivolkSettings::ModelProviderConfig::make(QStringLiteral("Local"), kModelTrigger, kUnansweredEndpoint, {}));
    });

    ASSERT_TRUE(openLauncher()); // which lists the registered projects' worktrees
    if (during == "lookup") {
        typeText(kModelTrigger);
    }
    ASSERT_TRUE(test::runEventsUntil(
        [&] {
            return during == "git" ? !git.startedPids().isEmpty()
                                   : QFileInfo::exists(qEnvironmentVariable(kLookupMark));
        },
        20000))
        << "the work did not get under way";

    EXPECT_EQ(quitAsTheProgramDoes(by), 0);
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    EXPECT_TRUE(git.waitUntilNoneRuns(10000)) << "git, or what it started, still runs";
    // The application object goes next, in the child's main(): it waits for the network layer's own lookups.
}

TEST_F(QuitEndToEndTest, SigtermAndTheMenusQuitEndTheApplicationWhileGitOrAHostLookupNeverAnswers)
{
    const QTemporaryDir marks;
    const std::pair<const char *, const char *> cases[] = {
        {"git", "SIGTERM"}, {"git", "menu"}, {"lookup", "SIGTERM"}, {"lookup", "menu"}};
    for (const auto &[during, by] : cases) {
        SCOPED_TRACE(std::string(during) + " / " + by);
        QProcessEnvironment environment = withUnansweredLookups(QProcessEnvironment::systemEnvironment(),
                                                                marks.filePath(QString::fromLatin1(during) + by));
        environment.insert(QString::fromLatin1(kQuitDuring), QString::fromLatin1(during));
        environment.insert(QString::fromLatin1(kQuitBy), QString::fromLatin1(by));
        EXPECT_TRUE(test::runChildTest(
            QStringLiteral("QuitEndToEndTest.DISABLED_ChildQuitsWhileGitOrAHostLookupNeverAnswers"), environment));
    }
}

// Run by the test below in a child: the keychain refused the token typed (a locked keyring) and has not answered for
// an endpoint's key (a keyring that never does) when the quit comes the way the environment names: the quit says
// both are lost, once.
TEST_F(QuitEndToEndTest, DISABLED_ChildSaysWhatSecretChangesTheQuitLoses)
{
    const QByteArray by = qgetenv(kQuitBy);
    MemorySecretStore *secrets = nullptr;
    startAsTheProgramDoes({}, [&](ServiceContainer &container) {
        secrets = dynamic_cast<MemorySecretStore *>(&container.secretStore());
        ASSERT_NE(secrets, nullptr);
        secrets->setFailure(SecretStoreError::refused);
        container.settingsManager().updateGithubAccessToken(QStringLiteral("ghp_refused"));
    });
    SettingsManager &settings = m_container->settingsManager();
    ASSERT_TRUE(test::runEventsUntil([&] { return !settings.secretCallsWaiting(); }));
    secrets->setFailure(SecretStoreError::notAnswered);
    settings.addModelProvider(MivolkSettings::ModelProviderConfig::make(QStringLiteral("Local"), kModelTrigger,
                                                                        QStringLiteral("http://127.0.0.1:9/v1/models"),
                                                                        QStringLiteral("sk-k")));
    ASSERT_TRUE(settings.secretCallsWaiting());

    test::LogCapture logs;
    EXPECT_EQ(quitAsTheProgramDoes(by), 0);
    EXPECT_TRUE(
        logs.contains(QStringLiteral("⚠️ 2 secret change(s) the keychain has not taken are lost with this quit")))
        << logs.joined().toStdString();
    EXPECT_EQ(logs.joined().count(QStringLiteral("lost with this quit")), 1);
}

TEST_F(QuitEndToEndTest, SigtermAndTheMenusQuitSayWhatSecretChangesTheyLose)
{
    for (const char *by : {"SIGTERM", "menu"}) {
        SCOPED_TRACE(by);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kQuitBy), QString::fromLatin1(by));
        EXPECT_TRUE(test::runChildTest(
            QStringLiteral("QuitEndToEndTest.DISABLED_ChildSaysWhatSecretChangesTheQuitLoses"), environment));
    }
}

namespace {

// The real program started in the test's home with its launcher opened by the launcher key; empty when it did not
// get there.
std::unique_ptr<test::MivolkProcess> startProgramWithTheLauncherOpen(const QProcessEnvironment &environment)
{
    auto mivolk = std::make_unique<test::MivolkProcess>(environment);
    if (!test::runEventsUntil([&] { return mivolk->logged(QStringLiteral("Main hotkey registered")); }, 20000)) {
        ADD_FAILURE() << mivolk->log().toStdString();
        return nullptr;
    }
    test::runXdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+space")});
    if (!test::runEventsUntil([&] {
            const quint32 launcher = test::visibleWindow(mivolk->pid(), QStringLiteral("Mivolk"));
            return launcher != 0 && test::x11InputFocus() == launcher;
        })) {
        ADD_FAILURE() << mivolk->log().toStdString();
        return nullptr;
    }
    return mivolk;
}

} // namespace

// The real program with its launcher open and a model list asked for from an endpoint that does not answer: SIGTERM
// ends it, however long the endpoint would take.
TEST(QuitProgramEndToEndTest, SigtermEndsTheProgramWhileAModelRequestWaits)
{
    if (const char *reason = test::mivolkCannotRun()) {
        GTEST_SKIP() << reason;
    }
    const test::TempHome home;
    test::LoopbackHttpServer endpoint(
        [](const test::RecordedRequest &) { return unanswered(test::CannedResponse::json(R"({"data":[]})")); });
    {
        MemorySecretStore secrets;
        test::ManualScheduler clock;
        SettingsManager settings(SettingsManager::Locations::standard(), secrets, clock);
        settings.updateOnboardingCompleted(true);
        settings.addModelProvider(MivolkSettings::ModelProviderConfig::make(
            QStringLiteral("Local"), kModelTrigger, endpoint.url(QStringLiteral("/v1/models")).toString(), {}));
    }

    const std::unique_ptr<test::MivolkProcess> mivolk =
        startProgramWithTheLauncherOpen(test::withDetailedLog(QProcessEnvironment::systemEnvironment()));
    ASSERT_TRUE(mivolk);
    test::runXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), kModelTrigger});
    ASSERT_TRUE(test::runEventsUntil([&] { return !endpoint.requests().isEmpty(); }, 20000))
        << mivolk->log().toStdString();

    mivolk->terminate();
    EXPECT_EQ(mivolk->finish(20000), 0) << mivolk->log().toStdString();
}

// The real program with its launcher open while git never answers for a registered project (a repository on a
// network mount that hangs), or while the name server never answers for a model endpoint's host or for the proxy the
// environment names: SIGTERM ends it, and git with it.
TEST(QuitProgramEndToEndTest, SigtermEndsTheProgramWhileGitOrAHostLookupNeverAnswers)
{
    if (const char *reason = test::mivolkCannotRun()) {
        GTEST_SKIP() << reason;
    }
    for (const QString &during : {QStringLiteral("git"), QStringLiteral("lookup"), QStringLiteral("proxy")}) {
        SCOPED_TRACE(during.toStdString());
        const test::TempHome home;
        QDir().mkpath(home.path(QStringLiteral("code/web")));
        {
            MemorySecretStore secrets;
            test::ManualScheduler clock;
            SettingsManager settings(SettingsManager::Locations::standard(), secrets, clock);
            settings.updateOnboardingCompleted(true);
            settings.addModelProvider(MivolkSettings::ModelProviderConfig::make(
                QStringLiteral("Local"), kModelTrigger, during == u"proxy" ? kProxiedEndpoint : kUnansweredEndpoint,
                {}));
            ProjectRegistryStore projects(ProjectRegistryStore::defaultProjectsFilePath(), clock);
            ASSERT_TRUE(projects.addProject(home.path(QStringLiteral("code/web"))));
        }
        const test::HangingProgram git(home.path(QStringLiteral("hung-bin")), QStringLiteral("git"));
        QProcessEnvironment environment = withUnansweredLookups(
            test::withDetailedLog(QProcessEnvironment::systemEnvironment()), home.path(QStringLiteral("lookup-mark")));
        if (during == u"git") {
            environment.insert(QStringLiteral("PATH"), home.path(QStringLiteral("hung-bin")) + u':' +
                                                           environment.value(QStringLiteral("PATH")));
        }
        if (during == u"proxy") {
            environment.insert(QStringLiteral("http_proxy"), kUnansweredProxy);
        }

        const std::unique_ptr<test::MivolkProcess> mivolk = startProgramWithTheLauncherOpen(environment);
        ASSERT_TRUE(mivolk);
        if (during != u"git") {
            test::runXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), kModelTrigger});
        }
        ASSERT_TRUE(test::runEventsUntil(
            [&] {
                return during == u"git" ? !git.startedPids().isEmpty()
                                        : QFileInfo::exists(home.path(QStringLiteral("lookup-mark")));
            },
            20000))
            << mivolk->log().toStdString();

        mivolk->terminate();
        EXPECT_EQ(mivolk->finish(20000), 0) << mivolk->log().toStdString();
        EXPECT_TRUE(git.waitUntilNoneRuns(10000)) << "git, or what it started, still runs";
    }
}
