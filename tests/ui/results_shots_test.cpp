// Renders the results section in its states and palettes to PNG files for looking at (see support/screenshots.h).
#include "results_test_fixture.h"
#include "support/screenshots.h"

#include "ui/launcher/results/grouped_catalog_view.h"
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
    // Fills with the palette's Window colour before the material is drawn, so the backdrop follows
    // whichever palette shoot() set for that pass.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        WindowStyle::paintMaterial(painter, QRectF(rect()), palette());
    }
};

// "Z" under every combining mark of the block, the kind of name that overflows a row's height when drawn naively.
QString zalgoName()
{
    // Some values appear more than once. The loop appends every entry, so the number of marks
    // equals the array length, not the number of distinct values.
    static constexpr char16_t kMarks[] = {
        0x338, 0x322, 0x327, 0x31b, 0x324, 0x325, 0x326, 0x329, 0x32a, 0x32b, 0x32c, 0x32d, 0x32e, 0x32f,
        0x330, 0x331, 0x332, 0x333, 0x339, 0x33a, 0x33b, 0x33c, 0x347, 0x348, 0x349, 0x34d, 0x34e, 0x300,
        0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307, 0x308, 0x309, 0x30a, 0x30b, 0x30c, 0x30d, 0x30e,
        0x30f, 0x310, 0x311, 0x312, 0x313, 0x314, 0x33d, 0x33e, 0x33f, 0x300, 0x301, 0x342, 0x313, 0x308,
        0x301, 0x346, 0x34a, 0x34b, 0x34c, 0x315, 0x31a, 0x345, 0x34f, 0x353, 0x354, 0x355, 0x356, 0x359,
        0x35a, 0x350, 0x351, 0x352, 0x357, 0x35b, 0x363, 0x364, 0x365, 0x366, 0x367, 0x368, 0x369, 0x36a,
        0x36b, 0x36c, 0x36d, 0x36e, 0x36f, 0x358, 0x35c, 0x35f, 0x362, 0x35d, 0x35e, 0x360, 0x361};
    QString name = QString(QChar(0x1e90));
    for (char16_t mark : kMarks) {
        name.append(QChar(mark));
    }
    return name + QStringLiteral(" combining");
}

// Light uses Fusion's standard palette and dark uses the shared dark screenshot palette, so the
// two shots of a state differ only in colours.
QPalette schemePalette(bool dark)
{
    return dark ? darkScreenshotPalette() : QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
}

class ResultsShots : public ResultsSectionFixture {
protected:
    // An empty folder means screenshots are not wanted, and the test is skipped rather than
    // failing.
    void SetUp() override
    {
        m_dir = screenshotFolder();
        if (m_dir.isEmpty()) {
            GTEST_SKIP() << kScreenshotSkipReason;
        }
    }

    // For each scheme in turn, the fixture's section is borrowed into a fresh stack Panel and laid
    // out edge to edge. It is grabbed once its lists are still, then written as name-light.png or
    // name-dark.png. The same section is reused for both passes.
    void shoot(const QString &name)
    {
        for (bool dark : {false, true}) {
            Panel panel;
            panel.setPalette(schemePalette(dark));
            auto *column = new QVBoxLayout(&panel);
            column->setContentsMargins(0, 0, 0, 0);
            section->setParent(&panel);
            column->addWidget(section.get());
            // Uses the section's preferred height but at least 40, so an empty section still gives
            // a visible image; the width matches makeSection's 680.
            panel.resize(680, std::max(section->preferredHeight(), 40));
            panel.show();
            settleLayout();
            // A selection change can scroll either list, and a grab taken mid-scroll would differ
            // from run to run. A timeout is reported but the image is still saved.
            EXPECT_TRUE(runEventsUntil([&] {
                return !section->resultList().isScrolling() && !section->catalog().list().isScrolling();
            })) << "the lists kept scrolling";
            panel.grab().save(m_dir + QLatin1Char('/') + name +
                              (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
            // Detaches the section before the stack Panel is destroyed; otherwise the panel would
            // delete it as a child while the unique_ptr still owns it.
            section->setParent(nullptr);
        }
    }

    // Builds twelve rows in all: six varied rows, then six workflow rows. The second row carries a
    // MultiCommandAction with a primary and two further actions. The install row takes the
    // RowAction held in fetching, and the mark-laden name also gets an emoji icon and a running
    // indicator.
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
        // The subtitle is "Runs the " followed by 10000 'x' characters, 10009 characters in total,
        // far beyond any row width.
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
        SearchResult emoji = makeRow(zalgoName(), QStringLiteral("name full of marks"), nullptr, SearchResultType::rule,
                                     QStringLiteral("windsurf"));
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

// FixedProvider returns every row for any text, so the query only starts a search. Index 1 is
// selected before each shot, and each layout gets its own section because layout is read when the
// section is built.
TEST_F(ResultsShots, Results)
{
    provider->rows = sampleRows();
    for (const char *style : {"normal", "compact"}) {
        layout = QString::fromUtf8(style);
        makeSection();
        search(QStringLiteral("de"));
        vm().setSelectedIndex(1);
        shoot(QStringLiteral("results-") + layout);
        // The section is released before the search is cleared, so the next pass builds its
        // section against a clean view-model.
        section.reset();
        vm().clearSearch(); // the next style searches afresh
    }
}

// Feeds nine tools in four categories (four skills, three commands, one agent, one workflow) and
// shoots the compact catalog at two selections within one section.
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

    // provider->rows is never set in this test, so with the tools also emptied, the search for
    // "nothing" publishes no rows and the section shows its empty state.
    tools.refreshAll({}, {});
    vm().clearSearch();
    makeSection();
    search(QStringLiteral("nothing"));
    shoot(QStringLiteral("empty"));
}

} // namespace
