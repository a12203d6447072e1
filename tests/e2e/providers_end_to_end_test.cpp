// The Providers tab as a person uses it: Settings opened, the Providers tab chosen, a provider added from a
// template, one of its folders created, the provider switched on, a model endpoint added and tested against a
// loopback server. Real throughout: the X server, the settings window and its tab host, providers.json and
// settings.json in the temp home, the model client talking to the loopback server.
#include "e2e/running_app.h"
#include "install/install_flow_coordinator_holder.h"
#include "support/loopback_http_server.h"
#include "support/toast_recorder.h"
#include "support/widget_clicks.h"
#include "ui/preferences/providers/add_provider_sheet.h"
#include "ui/preferences/providers/model_provider_sheet.h"
#include "ui/preferences/providers/provider_path_editor.h"
#include "ui/preferences/providers/provider_section_view.h"
#include "ui/preferences/providers/providers_tab_view.h"
#include "ui/preferences/settings_form.h"
#include "ui/preferences/settings_window.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// Starts the app with a ToastRecorder as its toast presenter, so the test can check at the end
// that no toast came up.
class ProvidersEndToEndTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        if (!onXServer()) {
            GTEST_SKIP() << kNeedsX;
        }
        ServiceContainer::Options options;
        options.toastPresenter = &m_toasts;
        startApp(options);
    }

    // Returns the first SettingsWindow among the top-level widgets, visible or not; the caller
    // waits for visibility itself.
    static SettingsWindow *settingsWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<SettingsWindow *>(widget)) {
                return window;
            }
        }
        return nullptr;
    }

    // What the tab shows once its work is done.
    static bool settled(ProvidersTabView &tab)
    {
        // Waits until the model has no store work pending and the tab no rebuild pending. Section
        // views are looked up again afterwards, since a rebuild may replace them.
        return test::runEventsUntil([&] { return !tab.model().hasPendingStoreWork() && !tab.rebuildPending(); });
    }

    QJsonArray providersFile() const
    {
        // An empty array when the file is missing or does not hold a JSON array.
        return QJsonDocument::fromJson(test::readFile(m_home.configHome() + QStringLiteral("/Pexil/providers.json")))
            .array();
    }

    test::ToastRecorder m_toasts;
    test::LoopbackHttpServer m_endpoint{[](const test::RecordedRequest &request) {
        // Any other key, or none, gets a 401 with an error body. The right key gets three models,
        // which the sheet reports as "Fetched 3 models".
        if (request.header("Authorization") != "Bearer sk-e2e") {
            return test::CannedResponse::json(R"({"error":"bad key"})", 401);
        }
        return test::CannedResponse::json(R"({"data":[{"id":"gpt-4o"},{"id":"llama-3"},{"id":"qwen"}]})");
    }};
};

TEST_F(ProvidersEndToEndTest, AddAProviderMakeItsFolderSwitchItOnAndTestAnEndpoint)
{
    // Settings, then the Providers tab.
    m_delegate->showSettings();
    SettingsWindow *window = settingsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return window->isVisible(); }));
    QTabBar *tabs = window->settingsView()->tabBar();
    int providersIndex = -1;
    // Finds the tab by its text rather than its position; if two tabs matched, the last would be
    // kept.
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == QStringLiteral("Providers")) {
            providersIndex = i;
        }
    }
    ASSERT_GE(providersIndex, 0);
    ASSERT_TRUE(test::clickWhenPlaced(tabs, [&] { return tabs->tabRect(providersIndex).center(); }));
    auto *tab = qobject_cast<ProvidersTabView *>(window->settingsView()->page(SettingsTab::providers));
    ASSERT_NE(tab, nullptr);
    // The built-in "claude" section appearing shows the tab has loaded its providers.
    ASSERT_TRUE(test::runEventsUntil([&] { return tab->providerSection(QStringLiteral("claude")) != nullptr; }));
    // Kept to check that adding a provider replaces the install-flow coordinator.
    const InstallFlowCoordinator *coordinatorBefore = m_container->installFlowCoordinatorHolder().coordinator();

    // A provider from the Claude Code template.
    ASSERT_TRUE(test::clickWhenPlaced(tab->toolbarButton(ProvidersTabView::ToolbarAction::addProvider)));
    auto *addSheet = qobject_cast<AddProviderSheet *>(tab->sheet());
    ASSERT_NE(addSheet, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return addSheet->isVisible(); }));
    QTest::keyClicks(addSheet->nameField(), QStringLiteral("My Tool"));
    ASSERT_TRUE(test::clickWhenPlaced(addSheet->templateButton(ProviderTemplate::claudeCode)));
    // Return in the name field confirms the sheet after the template is picked.
    QTest::keyClick(addSheet->nameField(), Qt::Key_Return);
    ASSERT_TRUE(settled(*tab));
    EXPECT_EQ(tab->sheet(), nullptr);
    // The new provider is the last entry of providers.json; its id, read from the file, finds its
    // section.
    const QJsonObject stored = providersFile().last().toObject();
    EXPECT_EQ(stored.value(QStringLiteral("name")).toString(), QStringLiteral("My Tool"));
    const QString id = stored.value(QStringLiteral("id")).toString();
    ProviderSectionView *section = tab->providerSection(id);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->statusLabel()->text(), QStringLiteral("Disabled"));
    EXPECT_NE(m_container->installFlowCoordinatorHolder().coordinator(), coordinatorBefore);

    // Switched on: its folders show, all missing.
    ASSERT_TRUE(test::clickWhenPlaced(section->enabledSwitch()));
    ASSERT_TRUE(settled(*tab));
    section = tab->providerSection(id);
    ASSERT_NE(section->pathEditor(), nullptr);
    // Switched on, all four of its folders are missing, hence 4. Creating the skills folder brings
    // this to 3 below.
    EXPECT_EQ(section->invalidLabel()->text(), QStringLiteral("4 Invalid Paths"));
    EXPECT_TRUE(providersFile().last().toObject().value(QStringLiteral("isEnabled")).toBool());

    // "Create Folder" on the skills row.
    PathRowsView *skills = section->pathEditor()->findChildren<PathRowsView *>().first();
    const QString skillsFolder = m_home.path(QStringLiteral(".mytool/skills"));
    ASSERT_EQ(skills->paths(), QStringList({skillsFolder}));
    std::unique_ptr<QMenu> menu = skills->contextMenu(0);
    // The menu's first action is "Create Folder"; the menu is destroyed before settling.
    menu->actions().first()->trigger();
    menu.reset();
    ASSERT_TRUE(settled(*tab));
    EXPECT_TRUE(QFileInfo(skillsFolder).isDir());
    EXPECT_EQ(tab->providerSection(id)->invalidLabel()->text(), QStringLiteral("3 Invalid Paths"));

    // A model endpoint, tested against the loopback server, then added.
    ASSERT_TRUE(test::clickWhenPlaced(tab->toolbarButton(ProvidersTabView::ToolbarAction::addModelProvider)));
    auto *modelSheet = qobject_cast<ModelProviderSheet *>(tab->sheet());
    ASSERT_NE(modelSheet, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return modelSheet->isVisible(); }));
    QTest::keyClicks(modelSheet->nameField(), QStringLiteral("Local Router"));
    QTest::keyClicks(modelSheet->triggerPrefixField(), QStringLiteral("lr"));
    QTest::keyClicks(modelSheet->endpointField(), m_endpoint.url(QStringLiteral("/v1/models")).toString());
    // With name, prefix and endpoint filled but no API key yet, Test stays disabled.
    EXPECT_FALSE(modelSheet->testButton()->isEnabled());
    QTest::keyClicks(modelSheet->apiKeyField(), QStringLiteral("sk-e2e"));
    ASSERT_TRUE(test::clickWhenPlaced(modelSheet->testButton()));
    // Up to 20 s for the request to the loopback server and its answer.
    ASSERT_TRUE(test::runEventsUntil([&] { return modelSheet->resultLabel()->isVisible(); }, 20000));
    EXPECT_EQ(modelSheet->resultLabel()->text(), QStringLiteral("Success: Fetched 3 models."));
    ASSERT_TRUE(test::clickWhenPlaced(modelSheet->confirmButton()));
    ASSERT_TRUE(settled(*tab));
    EXPECT_EQ(tab->sheet(), nullptr);
    // The endpoint is stored in settings, not in providers.json, and its row shows the name and
    // "Prefix: lr".
    const auto &endpoints = m_container->settingsManager().settings().modelProviders;
    ASSERT_EQ(endpoints.size(), 1);
    EXPECT_EQ(endpoints.first().endpointURL, m_endpoint.url(QStringLiteral("/v1/models")).toString());
    QStringList rowTexts;
    for (const QLabel *label : tab->modelProvidersArea()->findChildren<QLabel *>()) {
        rowTexts.append(label->text());
    }
    EXPECT_TRUE(rowTexts.contains(QStringLiteral("Local Router")));
    EXPECT_TRUE(rowTexts.contains(QStringLiteral("Prefix: lr")));
    // Success, the 401 path not taken, and no failure surfaced as a toast at any step.
    EXPECT_TRUE(m_toasts.shown().isEmpty());
}

} // namespace
