/*
 * Takes screenshots of the Providers tab, once under the normal palette and once under a dark one,
 * and skips unless a screenshot folder is configured. SetUp prepares the temporary home: it
 * creates some folders, then stores the default providers plus an enabled provider with id pi and
 * no folders, and one model provider. inBothAppearances builds a fresh shown view for each palette
 * and hands it to the test with the file-name suffix. save flushes pending events and writes a
 * grab of a widget into the folder. The one test photographs the list, the empty state, the
 * add-provider sheet and the model-provider sheet in turn, closing each sheet before opening the
 * next.
 */
#include "providers_tab_fixture_ui.h"
#include "support/loopback_http_server.h"
#include "support/screenshots.h"
#include "ui/preferences/providers/add_provider_sheet.h"
#include "ui/preferences/providers/model_provider_sheet.h"
#include "ui/preferences/providers/provider_section_view.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace mivolk::test {
namespace {

// Pictures of the Providers tab to look at, light and dark (see support/screenshots.h).
class ProvidersTabScreenshots : public ProvidersTabViewFixture {
protected:
    void SetUp() override
    {
        // An empty folder means no screenshots were asked for; GTEST_SKIP here ends SetUp, and the
        // test body does not run.
        m_folder = screenshotFolder();
        if (m_folder.isEmpty()) {
            GTEST_SKIP() << kScreenshotSkipReason;
        }
        const QString claude = home(QStringLiteral(".claude/"));
        // These folders exist before any view is built, so the first load already finds them.
        for (const char *folder : {"skills", "agents", "commands"}) {
            ASSERT_TRUE(QDir().mkpath(claude + QLatin1String(folder)));
        }
        // With these two folders present, the folderless pi provider's empty state has folders to
        // offer as chips.
        ASSERT_TRUE(QDir().mkpath(home(QStringLiteral(".pi/skills"))));
        ASSERT_TRUE(QDir().mkpath(home(QStringLiteral(".pi/rules"))));
        // Claude Code with its workflows and rules folders missing; "Pi" switched on with no folder yet.
        QList<ProviderConfig> providers = ProviderConfigStore::defaultConfigs(m_home.home());
        // Index 1 makes it the second provider in the file. Enabled sections come first in file
        // order, so it lands near the top of the list.
        providers.insert(1, provider(QStringLiteral("pi"), {}, true, QStringLiteral("Pi")));
        writeProviders(providers);
        // Gives the model providers area a row to show, so the picture shows a filled list rather
        // than its empty text.
        settings().addModelProvider({QStringLiteral("E1"), QStringLiteral("OpenRouter"), QStringLiteral("or"),
                                     QStringLiteral("https://openrouter.ai/api/v1/models"), QStringLiteral("sk-x")});
    }

    // Builds the tab in both appearances, lets shoot() take its pictures as <name>-light/-dark.png.
    void inBothAppearances(const std::function<void(ProvidersTabView &, const QString &suffix)> &shoot)
    {
        // Kept so the dark pass can be undone afterwards and later tests get the palette they
        // started with.
        const QPalette original = QApplication::palette();
        for (const bool isDark : {false, true}) {
            QApplication::setPalette(isDark ? darkScreenshotPalette() : original);
            // A new view for each pass, built after the palette is set. The previous one is
            // destroyed when its unique_ptr goes out of scope at the end of the iteration.
            auto view = shownView(QSize(720, 600));
            // Without this the grab keeps unpainted areas, rather than filling them with the
            // palette's window colour.
            view->setAutoFillBackground(true);
            shoot(*view, isDark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
        }
        QApplication::setPalette(original);
    }

    void save(QWidget &widget, const QString &file)
    {
        // Lets queued rebuilds and layouts land, so the grab shows the settled widget.
        processPendingEvents();
        EXPECT_TRUE(widget.grab().save(m_folder + QLatin1Char('/') + file)) << file.toStdString();
    }

    QString m_folder;
};

TEST_F(ProvidersTabScreenshots, ListEmptyStateAndBothSheets)
{
    // Answers every request with two model ids, so the sheet's Test button gets a result to show.
    LoopbackHttpServer server(
        [](const RecordedRequest &) { return CannedResponse::json(R"({"data":[{"id":"gpt-4o"},{"id":"llama-3"}]})"); });
    inBothAppearances([&](ProvidersTabView &view, const QString &suffix) {
        save(view, QStringLiteral("providers-list") + suffix);

        ProviderSectionView *pi = view.providerSection(QStringLiteral("pi"));
        ASSERT_NE(pi, nullptr);
        // Puts the pi section 20 pixels below the top of the viewport, so its empty state is in
        // the frame.
        view.scrollArea()->verticalScrollBar()->setValue(pi->y() - 20);
        save(view, QStringLiteral("providers-empty-state") + suffix);

        view.toolbarButton(ProvidersTabView::ToolbarAction::addProvider)->click();
        auto *addSheet = qobject_cast<AddProviderSheet *>(view.sheet());
        ASSERT_NE(addSheet, nullptr);
        QTest::keyClicks(addSheet->nameField(), QStringLiteral("My Tool"));
        addSheet->templateButton(ProviderTemplate::claudeCode)->click();
        // A sheet is grabbed only once it is on screen.
        ASSERT_TRUE(runEventsUntil([&] { return addSheet->isVisible(); }));
        save(*addSheet, QStringLiteral("providers-add-provider-sheet") + suffix);
        addSheet->reject();
        // The next sheet is opened only after this one has gone from the view.
        ASSERT_TRUE(runEventsUntil([&] { return view.sheet() == nullptr; }));

        view.toolbarButton(ProvidersTabView::ToolbarAction::addModelProvider)->click();
        auto *modelSheet = qobject_cast<ModelProviderSheet *>(view.sheet());
        ASSERT_NE(modelSheet, nullptr);
        QTest::keyClicks(modelSheet->nameField(), QStringLiteral("Local Router"));
        QTest::keyClicks(modelSheet->triggerPrefixField(), QStringLiteral("lr"));
        QTest::keyClicks(modelSheet->endpointField(), server.url(QStringLiteral("/v1/models")).toString());
        QTest::keyClicks(modelSheet->apiKeyField(), QStringLiteral("sk-local"));
        modelSheet->testButton()->click();
        // The round trip to the loopback server gets a much larger limit than the default wait.
        ASSERT_TRUE(runEventsUntil([&] { return modelSheet->model().testResult().has_value(); }, 20000));
        save(*modelSheet, QStringLiteral("providers-model-provider-sheet") + suffix);
        modelSheet->reject();
        ASSERT_TRUE(runEventsUntil([&] { return view.sheet() == nullptr; }));
    });
}

} // namespace
} // namespace mivolk::test
