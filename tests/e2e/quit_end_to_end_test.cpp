// A quit goes through whatever window is open: with the Projects tab's "Copy All Components" sheet open, which answers
// a close by dismissing itself later, SIGTERM, SIGINT and the menu's Quit still end the application the clean way.
// Each runs in a child process of this program, which leaves its event loop for good.
#include "app/app_delegate.h"
#include "app/termination_signals.h"
#include "config/settings_manager.h"
#include "e2e/running_app.h"
#include "projects/project_registry_store.h"
#include "support/child_test.h"
#include "ui/bulkcopy/bulk_copy_sheet_presenter.h"
#include "ui/preferences/projects/project_list_row.h"
#include "ui/preferences/projects/project_sidebar_view.h"
#include "ui/preferences/projects/projects_settings_view.h"
#include "ui/preferences/settings_window.h"

#include <QtCore/QJsonDocument>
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

class QuitEndToEndTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        if (!onXServer()) {
            GTEST_SKIP() << kNeedsX;
        }
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
    }

    // The application as main() wires it: its own quit, and the signals that ask for it.
    void startAsTheProgramDoes()
    {
        ServiceContainer::Options options;
        options.useSystemSecretStore = false;
        options.homeDirectory = m_home.home();
        m_container = std::make_unique<ServiceContainer>(options);
        m_container->settingsManager().updateOnboardingCompleted(true);
        ASSERT_TRUE(m_container->projectRegistryStore().addProject(m_home.path("code/web")));
        ASSERT_TRUE(m_container->projectRegistryStore().addProject(m_home.path("code/api")));
        AppDelegate::Options delegateOptions;
        delegateOptions.openUrl = [](const QUrl &) { return true; };
        m_delegate = std::make_unique<AppDelegate>(*m_container, delegateOptions);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, m_delegate.get(),
                         &AppDelegate::applicationWillTerminate);
        m_delegate->applicationDidFinishLaunching();
        test::processPendingEvents();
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
    startAsTheProgramDoes();
    QDialog *sheet = openCopyAllSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(m_delegate->hotkeyManager()->registeredHotkeyId().has_value());

    bool quitting = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quitting = true; });
    // As main() takes them.
    const TerminationSignals signals([] { QMetaObject::invokeMethod(qApp, quitApplication, Qt::QueuedConnection); });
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
        ASSERT_EQ(::kill(::getpid(), by == "SIGINT" ? SIGINT : SIGTERM), 0);
    }
    EXPECT_EQ(QApplication::exec(), 0);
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
