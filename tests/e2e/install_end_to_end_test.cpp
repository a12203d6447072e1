// A remote install as a person runs it: the launcher opened with its hot key, an install command typed, the picker
// answered with the keyboard alone, the files on disk and the toast that reports it. Real throughout: the X server,
// the key grab, the launcher and its search, an HTTPS server on loopback in the code host's place (reached through
// the test's own host names and certificate), the install service writing into the temp home.
#include "e2e/running_app.h"
#include "install/install_picker_view_model.h"
#include "launcher/launcher_view_model.h"
#include "projects/project_registry_store.h"
#include "support/event_loop.h"
#include "support/https_fixture.h"
#include "support/temp_home.h"
#include "support/toast_recorder.h"
#include "support/x11_clients.h"
#include "ui/launcher/launcher_search_field.h"
#include "ui/launcher/launcher_view.h"
#include "ui/launcher/launcher_window.h"
#include "ui/pickers/install_picker_view.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

const QByteArray kAgent = "---\nname: reviewer\ndescription: Reviews the change\n---\nYou review code.\n";

class InstallEndToEndTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        if (!onXServer()) {
            GTEST_SKIP() << kNeedsX;
        }
        ServiceContainer::Options options;
        options.installNetwork = m_https.settings();
        options.toastPresenter = &m_toasts;
        startApp(options);
    }

    InstallPickerView *picker() const { return launcher().findChild<InstallPickerView *>(); }

    QStringList toastMessages()
    {
        QStringList messages;
        for (const ToastContent &toast : m_toasts.shown()) {
            messages.append(toast.message);
        }
        return messages;
    }

    std::shared_ptr<std::atomic_int> m_agentRequests = std::make_shared<std::atomic_int>(0);
    test::HttpsFixture m_https{[requests = m_agentRequests](const test::RecordedRequest &request) {
        if (request.target == "/o/r/main/agents/reviewer.md") {
            ++*requests;
            return test::CannedResponse{200, {{"Content-Type", "text/markdown"}}, kAgent};
        }
        return test::CannedResponse{404, {}, "not found"};
    }};
    test::ToastRecorder m_toasts;
};

} // namespace

TEST_F(InstallEndToEndTest, InstallCommandPickerAnsweredWithTheKeyboardWritesTheFileAndReportsIt)
{
    const QString project = m_home.path(QStringLiteral("code/app"));
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(m_container->projectRegistryStore().addProject(project));

    ASSERT_TRUE(openLauncher());
    ASSERT_TRUE(
        typeInstallCommand(QStringLiteral("install claude https://raw.github.test/o/r/main/agents/reviewer.md")))
        << model().searchText().toStdString();

    // Return runs the install row: the file is fetched and the picker opens with the name field focused.
    pressKeys({QStringLiteral("Return")});
    ASSERT_TRUE(
        test::runEventsUntil([&] { return model().activePicker() == LauncherViewModel::Picker::install; }, 15000))
        << toastMessages().join(" / ").toStdString();
    EXPECT_EQ(*m_agentRequests, 1);
    ASSERT_TRUE(test::runEventsUntil([&] { return picker() != nullptr && picker()->isVisible(); }));
    ASSERT_TRUE(test::runEventsUntil([&] { return picker()->isAncestorOf(QApplication::focusWidget()); }));

    // Keyboard only: Tab to the list, pick the global intake, down to the project, pick it, Return installs.
    pressKeys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space"),
               QStringLiteral("Down"), QStringLiteral("space")});
    ASSERT_TRUE(test::runEventsUntil([&] { return picker() && picker()->viewModel().selectedCount() == 2; }));
    pressKeys({QStringLiteral("Return")});

    EXPECT_TRUE(test::runEventsUntil(
        [&] {
            return QFileInfo::exists(m_home.path(QStringLiteral(".claude/agents/reviewer.md"))) &&
                   QFileInfo::exists(project + QStringLiteral("/.claude/agents/reviewer.md"));
        },
        10000));
    EXPECT_EQ(test::readFile(project + QStringLiteral("/.claude/agents/reviewer.md")), kAgent);
    EXPECT_TRUE(test::runEventsUntil([&] { return picker() == nullptr || !picker()->isVisible(); }));
    EXPECT_TRUE(test::runEventsUntil([&] { return toastMessages().contains(QStringLiteral("2 installed")); }))
        << toastMessages().join(" / ").toStdString();
}

TEST_F(InstallEndToEndTest, CommandFetchesOverHttpsOpensThePickerAndEscapeCancelsWritingNothing)
{
    ASSERT_TRUE(openLauncher());
    typeText(QStringLiteral("install claude https://raw.github.test/o/r/main/agents/reviewer.md"));
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return model().hasResults() && model().results().first().title == QLatin1String("Install Claude Code"); },
        10000));
    pressKeys({QStringLiteral("Return")});
    ASSERT_TRUE(test::runEventsUntil([&] { return picker() != nullptr && picker()->isVisible(); }, 15000));
    ASSERT_TRUE(test::runEventsUntil([&] { return picker()->isAncestorOf(QApplication::focusWidget()); }));

    EXPECT_EQ(*m_agentRequests, 1);
    EXPECT_TRUE(test::runEventsUntil([&] {
        return toastMessages().contains(QStringLiteral("READY:reviewer|1|Agent"));
    })) << toastMessages().join(" / ").toStdString();

    // Tab to the list, Space picks the one target, Escape cancels the picker.
    pressKeys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    ASSERT_TRUE(test::runEventsUntil([&] { return picker() && picker()->viewModel().selectedCount() == 1; }));
    pressKeys({QStringLiteral("Escape")});
    EXPECT_TRUE(test::runEventsUntil([&] { return picker() == nullptr || !picker()->isVisible(); }));
    EXPECT_FALSE(QFileInfo::exists(m_home.path(QStringLiteral(".claude/agents/reviewer.md"))));
}
