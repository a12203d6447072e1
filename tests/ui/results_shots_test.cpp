// Renders the results section in its states and palettes to PNG files for looking at (see support/screenshots.h).
#include "results_test_fixture.h"
#include "support/screenshots.h"

#include "ui/launcher/results/result_list_view.h"
#include "ui/style/window_style.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QVBoxLayout>

using namespace mivolk;
using namespace mivolk::test;

namespace {

// Stands in for the launcher panel: its material behind the section.
class Panel : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        WindowStyle::paintMaterial(painter, QRectF(rect()), palette());
    }
};

QPalette schemePalette(bool dark)
{
    return dark ? darkScreenshotPalette() : QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
}

class ResultsShots : public ResultsSectionFixture {
protected:
    void SetUp() override
    {
        m_dir = screenshotFolder();
        if (m_dir.isEmpty()) {
            GTEST_SKIP() << kScreenshotSkipReason;
        }
    }

    void shoot(const QString &name)
    {
        for (bool dark : {false, true}) {
            Panel panel;
            panel.setPalette(schemePalette(dark));
            auto *column = new QVBoxLayout(&panel);
            column->setContentsMargins(0, 0, 0, 0);
            section->setParent(&panel);
            column->addWidget(section.get());
            panel.resize(680, std::max(section->preferredHeight(), 40));
            panel.show();
            runEventsUntil([] { return false; }, 300); // let the scroll animation end
            panel.grab().save(m_dir + QLatin1Char('/') + name +
                              (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
            section->setParent(nullptr);
        }
    }

    QList<SearchResult> sampleRows()
    {
        auto multi = std::make_shared<MultiCommandAction>(
            QStringLiteral("lib"),
            std::make_shared<RowAction>(QStringLiteral("lib.paste"), QStringLiteral("Paste"), QStringLiteral("Ctrl+V")),
            QList<std::shared_ptr<DisplayableCommandAction>>{
                std::make_shared<RowAction>(QStringLiteral("lib.move"), QStringLiteral("Move to Project"),
                                            QStringLiteral("Ctrl+M")),
                std::make_shared<RowAction>(QStringLiteral("lib.copy"), QStringLiteral("Copy Path"),
                                            QStringLiteral("Ctrl+Shift+C"))});
        auto fetching = std::make_shared<RowAction>(QStringLiteral("install.claude"), QStringLiteral("Install"));
        QList<SearchResult> out;
        out.append(makeRow(QStringLiteral("code-review"), QStringLiteral("Reviews the staged changes for bugs")));
        out.append(makeRow(QStringLiteral("deploy-preview"), QStringLiteral("Library skill"), multi,
                           SearchResultType::skill, QStringLiteral("codex")));
        SearchResult agent =
            makeRow(QStringLiteral("test-runner"), QString(10000, QLatin1Char('x')).prepend("Runs the "), nullptr,
                    SearchResultType::agent, QStringLiteral("cursor"));
        agent.icon = SearchIcon::system(QStringLiteral("person.2"));
        agent.accessory = SearchResultAccessory::badge(QStringLiteral("project"));
        out.append(agent);
        SearchResult quit(QStringLiteral("Quit Mivolk"), QStringLiteral("Exit the application"),
                          SearchIcon::system(QStringLiteral("power")), SearchResultType::command, std::nullopt,
                          KeyboardShortcut{QStringLiteral("Q"), {QStringLiteral("Ctrl")}}, std::nullopt,
                          QStringLiteral("com.ostrane.mivolk.command.quit"), std::nullopt,
                          std::make_shared<RowAction>(QStringLiteral("quit"), QStringLiteral("Quit")));
        out.append(quit);
        SearchResult install(QStringLiteral("Install skill from example.com"), QStringLiteral("https://example.com/x"),
                             SearchIcon::system(QStringLiteral("arrow.down.circle")), SearchResultType::command,
                             std::nullopt, std::nullopt, std::nullopt, QStringLiteral("install.claude"), true,
                             std::nullopt, fetching);
        out.append(install);
        SearchResult emoji =
            makeRow(QStringLiteral("Ẑ̸̢̧̛̤̥̦̩̪̫̬̭̮̯̰̱̲̳̹̺̻̼͇͈͉͍͎̀́̂̃̄̅̆̇̈̉̊̋̌̍̎̏̐̑̒̓̔̽̾̿̀́͂̓̈́͆͊͋͌̕̚ͅ͏͓͔͕͖͙͚͐͑͒͗͛ͣͤͥͦͧͨͩͪͫͬͭͮͯ͘͜͟͢͝͞͠"
                                   "͡"
                                   " "
                                   "combining"),
                    QStringLiteral("name full of marks"), nullptr, SearchResultType::rule, QStringLiteral("windsurf"));
        emoji.icon = SearchIcon::emoji(QStringLiteral("🚀"));
        emoji.accessory = SearchResultAccessory::runningIndicator();
        out.append(emoji);
        for (int i = 0; i < 6; ++i) {
            out.append(makeRow(QStringLiteral("workflow-%1").arg(i), QStringLiteral("Workflow"), nullptr,
                               SearchResultType::workflow, QStringLiteral("opencode")));
        }
        return out;
    }

    QString m_dir;
};

TEST_F(ResultsShots, Results)
{
    provider->rows = sampleRows();
    for (const char *style : {"normal", "compact"}) {
        layout = QString::fromUtf8(style);
        makeSection();
        search(QStringLiteral("de"));
        vm().setSelectedIndex(1);
        shoot(QStringLiteral("results-") + layout);
        section.reset();
    }
}

TEST_F(ResultsShots, CatalogAndEmptyState)
{
    QList<ToolItem> items;
    for (const char *name : {"code-review", "refactor", "write-tests", "explain"}) {
        items.append(makeTool(QString::fromUtf8(name), ToolCategory::skill));
    }
    for (const char *name : {"deploy", "commit", "release-notes"}) {
        items.append(makeTool(QString::fromUtf8(name), ToolCategory::command));
    }
    items.append(makeTool(QStringLiteral("test-runner"), ToolCategory::agent));
    items.append(makeTool(QStringLiteral("ship-it"), ToolCategory::workflow));
    tools.refreshAll(items, {});
    layout = QStringLiteral("compact");
    makeSection();
    loadCatalog();
    vm().setSelectedIndex(2);
    shoot(QStringLiteral("catalog-compact"));
    section->resultList(); // keep the same section: scroll the catalog so a title is pinned
    vm().setSelectedIndex(7);
    shoot(QStringLiteral("catalog-scrolled"));
    section.reset();

    tools.refreshAll({}, {});
    vm().clearSearch();
    makeSection();
    search(QStringLiteral("nothing"));
    shoot(QStringLiteral("empty"));
}

} // namespace
