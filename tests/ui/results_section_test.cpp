/*
 * Tests the results section below the search field through ResultsSectionFixture, which supplies a
 * provider whose rows a search returns, a tool store feeding the catalog, an executor running row
 * actions, and counters for closes, refreshes and folder opens. Each fixture test builds the
 * section with makeSection and then drives the view-model by search, setSearchText, loadCatalog or
 * setSelectedIndex. It checks which content is chosen, list heights and scrolling, the footer, and
 * the empty-state buttons. The last tests use GroupedCatalogView alone to check its loading state
 * and pinned section title.
 */
#include "results_test_fixture.h"

#include "ui/launcher/results/empty_state_view.h"
#include "ui/launcher/results/grouped_catalog_view.h"
#include "ui/launcher/results/launcher_footer.h"
#include "ui/launcher/results/result_list_model.h"
#include "ui/launcher/results/result_list_view.h"
#include "ui/launcher/results/result_row_delegate.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QScrollBar>

using namespace mivolk;
using namespace mivolk::test;
using Content = LauncherResultsSection::Content;

namespace {

// Builds count plain rows titled "row 0", "row 1" and so on.
QList<SearchResult> rows(int count)
{
    QList<SearchResult> out;
    for (int i = 0; i < count; ++i) {
        out.append(makeRow(QStringLiteral("row %1").arg(i)));
    }
    return out;
}

// A press and release at the middle of a row of the list.
void clickRow(ResultListView &list, int row)
{
    // The press and release go straight to the viewport at the row's visual centre through
    // sendEvent, so the click is handled before the function returns. The global position is
    // mapped from the viewport.
    const QPoint at = list.visualRect(list.model()->index(row, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &release);
}

class ResultsSectionTest : public ResultsSectionFixture {};

TEST_F(ResultsSectionTest, ChoosesResultsCatalogEmptyStateOrNothingInThatOrder)
{
    LauncherResultsSection &view = makeSection();
    // Empty query, no catalog: nothing at all below the search field (the empty state needs a query).
    EXPECT_EQ(view.content(), Content::nothing);
    EXPECT_EQ(view.preferredHeight(), 0);

    // A query without results and no catalog: the empty state.
    search(QStringLiteral("zzz"));
    EXPECT_EQ(view.content(), Content::emptyState);
    EXPECT_TRUE(view.emptyState().isVisibleTo(&view));
    EXPECT_GT(view.preferredHeight(), 0);

    // A query with results: the list, its header and the footer.
    provider->rows = rows(3);
    // Results beat everything else: the list is shown with three rows, and the footer appears with
    // them.
    search(QStringLiteral("row"));
    EXPECT_EQ(view.content(), Content::results);
    EXPECT_EQ(view.resultModel().resultCount(), 3);
    EXPECT_TRUE(view.footer().isVisibleTo(&view));

    // The empty query loads the catalog: no header, no footer.
    tools.refreshAll({makeTool(QStringLiteral("review"), ToolCategory::skill),
                      makeTool(QStringLiteral("deploy"), ToolCategory::command)},
                     {});
    vm().setSearchText(QString());
    loadCatalog();
    EXPECT_EQ(view.content(), Content::catalog);
    EXPECT_FALSE(view.footer().isVisibleTo(&view));
    EXPECT_FALSE(view.resultList().isVisibleTo(&view));

    // The catalog is the empty query's alone: a typed text shows nothing (at the same height) until its search
    // answers, then the empty state when it found nothing.
    provider->rows.clear();
    // The catalog's height is kept while a typed query waits for its search, so the section does
    // not resize between the catalog and the answer.
    const int catalogHeight = view.preferredHeight();
    vm().setSearchText(QStringLiteral("nothing"));
    EXPECT_EQ(view.content(), Content::nothing);
    EXPECT_EQ(view.preferredHeight(), catalogHeight);
    EXPECT_FALSE(view.catalog().isVisibleTo(&view));
    search(QStringLiteral("nothing"));
    EXPECT_EQ(view.content(), Content::emptyState);
    EXPECT_FALSE(view.catalog().isVisibleTo(&view));

    // The next keystroke keeps the empty state while its own search runs.
    vm().setSearchText(QStringLiteral("nothing!"));
    EXPECT_EQ(view.content(), Content::emptyState);
}

TEST_F(ResultsSectionTest, RowStyleFollowsTheLayoutSettingReadAtEachRebuild)
{
    provider->rows = rows(2);
    LauncherResultsSection &view = makeSection();
    search(QStringLiteral("row"));
    struct Case {
        const char *setting;
        bool compact;
    };
    // Only the exact lowercase "compact" selects compact rows. Other cases, an empty value and
    // unknown values all give normal rows, and the last case shows compact returning after a
    // normal rebuild. Changing the layout has effect only once rebuild runs.
    for (const Case &c : {Case{"compact", true}, Case{"normal", false}, Case{"Compact", false}, Case{"", false},
                          Case{"dense", false}, Case{"compact", true}}) {
        layout = QString::fromUtf8(c.setting);
        view.rebuild();
        EXPECT_EQ(view.isCompact(), c.compact) << c.setting;
        const QModelIndex first = view.resultModel().index(0);
        EXPECT_EQ(view.resultList().sizeHintForIndex(first).height(), ResultRowDelegate::rowHeight(c.compact))
            << c.setting;
    }
    EXPECT_LT(ResultRowDelegate::rowHeight(true), ResultRowDelegate::rowHeight(false));
}

TEST_F(ResultsSectionTest, ARowShowsLoadingWhileItsActionRunsAndReturnsToNormalAfter)
{
    auto running = std::make_shared<RowAction>(QStringLiteral("slow"), QStringLiteral("Slow"), std::nullopt, true);
    // Until the gate is released the action stays running, which keeps its row loading long enough
    // to observe.
    running->gate = std::make_shared<QSemaphore>();
    provider->rows = {makeRow(QStringLiteral("quick")), makeRow(QStringLiteral("slow"), QStringLiteral("s"), running)};
    LauncherResultsSection &view = makeSection();
    search(QStringLiteral("x"));
    ASSERT_EQ(view.resultModel().resultCount(), 2);
    EXPECT_FALSE(view.resultModel().isLoading(1));

    executor.execute(running);
    ASSERT_TRUE(runEventsUntil([&] { return executor.isLoading(QStringLiteral("slow")); }));
    // Loading follows the action id "slow", so only row 1, whose action carries it, turns loading.
    EXPECT_TRUE(view.resultModel().isLoading(1));
    EXPECT_FALSE(view.resultModel().isLoading(0));
    // The view-model's own copy is untouched: only the drawn row is loading.
    EXPECT_FALSE(vm().results()[1].isLoading);

    running->gate->release();
    ASSERT_TRUE(runEventsUntil([&] { return !executor.isLoading(QStringLiteral("slow")); }));
    EXPECT_FALSE(view.resultModel().isLoading(1));
}

TEST_F(ResultsSectionTest, ClickingARowSelectsAndRunsItInOneStep)
{
    provider->rows = rows(5);
    LauncherResultsSection &view = makeSection();
    view.show();
    search(QStringLiteral("row"));
    // The third row's action is taken before the click so its run count can be checked afterwards.
    auto *third = dynamic_cast<RowAction *>(provider->rows[2].commandAction.get());
    ASSERT_NE(third, nullptr);

    // Running the row may close the launcher and reset the selection at once: watch the selection as it changes.
    QList<int> selections;
    // Selections are recorded on every change signal, because running the row may reset the
    // selection right after setting it.
    QObject::connect(&vm(), &LauncherViewModel::changed, [&] { selections.append(vm().selectedIndex()); });
    clickRow(view.resultList(), 2);
    ASSERT_FALSE(selections.isEmpty());
    EXPECT_EQ(selections.first(), 2);
    ASSERT_TRUE(runEventsUntil([&] { return third->runs.load() == 1; }));
    // Only the clicked row ran; row 0's action count stays 0.
    EXPECT_EQ(dynamic_cast<RowAction *>(provider->rows[0].commandAction.get())->runs.load(), 0);
}

TEST_F(ResultsSectionTest, AQueryThatFoundNothingOffersNoRowToRun)
{
    // A three-tool catalog is loaded first. A query that finds nothing must then leave no results
    // behind, so Return has nothing to run.
    tools.refreshAll({makeTool(QStringLiteral("a"), ToolCategory::skill),
                      makeTool(QStringLiteral("b"), ToolCategory::skill),
                      makeTool(QStringLiteral("c"), ToolCategory::command)},
                     {});
    LauncherResultsSection &view = makeSection();
    view.show();
    loadCatalog();
    ASSERT_EQ(view.content(), Content::catalog);
    search(QStringLiteral("nothing"));
    ASSERT_EQ(view.content(), Content::emptyState);
    EXPECT_FALSE(view.catalog().isVisibleTo(&view));
    EXPECT_TRUE(vm().results().isEmpty());
    LauncherKeyPress returnKey;
    returnKey.key = LauncherKey::returnKey;
    // Return is still reported as handled even though no row exists.
    EXPECT_TRUE(vm().handleKey(returnKey));
    // Actions run on the pool and close the launcher when they end: had Return started one, it has ended here.
    ASSERT_TRUE(runEventsUntilThreadPoolIsIdle());
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(executor.lastResult().has_value());
}

TEST_F(ResultsSectionTest, TheSelectedRowScrollsToTheMiddleAndBackToTheTop)
{
    provider->rows = rows(60);
    LauncherResultsSection &view = makeSection();
    view.show();
    search(QStringLiteral("row"));
    ResultListView &list = view.resultList();
    // As many whole rows as the cap allows.
    const int rowHeight = ResultRowDelegate::rowHeight(false);
    // Integer division floors to whole rows: the list's height is the largest multiple of
    // rowHeight that does not exceed kMaxHeight.
    EXPECT_EQ(list.height(), ResultListView::kMaxHeight / rowHeight * rowHeight);
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_TRUE(list.verticalScrollBar()->isVisibleTo(&view));

    // Selecting row 29 of 60 starts an animated scroll. Once it ends, the row's centre lies within
    // 2 pixels of the viewport's middle.
    vm().setSelectedIndex(29);
    EXPECT_TRUE(list.isScrolling());
    ASSERT_TRUE(runEventsUntil([&] { return !list.isScrolling(); }));
    const QRect selected = list.visualRect(view.resultModel().index(29));
    EXPECT_NEAR(selected.center().y(), list.viewport()->height() / 2, 2);

    vm().setSelectedIndex(0);
    ASSERT_TRUE(runEventsUntil([&] { return !list.isScrolling(); }));
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);

    // An index past the end scrolls nowhere and the footer shows nothing.
    vm().setSelectedIndex(29);
    ASSERT_TRUE(runEventsUntil([&] { return !list.isScrolling(); }));
    const int before = list.verticalScrollBar()->value();
    // 500 is past the 60 rows, so no scroll starts, the scroll bar stays where it was, and the
    // footer hides with no items.
    vm().setSelectedIndex(500);
    EXPECT_FALSE(list.isScrolling());
    EXPECT_EQ(list.verticalScrollBar()->value(), before);
    EXPECT_FALSE(view.footer().isVisibleTo(&view));
    EXPECT_TRUE(view.footer().items().isEmpty());
}

TEST_F(ResultsSectionTest, HeightFollowsTheContentUpToTheListCap)
{
    LauncherResultsSection &view = makeSection();
    int changes = 0;
    // Counts heightChanged to show that going from 2 rows to 200 emits exactly once.
    QObject::connect(&view, &LauncherResultsSection::heightChanged, [&] { ++changes; });
    provider->rows = rows(2);
    search(QStringLiteral("row"));
    const int two = view.preferredHeight();
    EXPECT_EQ(view.sizeHint().height(), two);
    const int changesBefore = changes;
    provider->rows = rows(200);
    search(QStringLiteral("rows"));
    const int many = view.preferredHeight();
    EXPECT_EQ(changes, changesBefore + 1);
    EXPECT_GT(many, two);
    const int rowHeight = ResultRowDelegate::rowHeight(false);
    // Two rows take 2 × rowHeight of list height, while 200 rows fill the cap of whole rows. The
    // rest of the section is the same in both cases, so the heights differ by the capped list
    // height minus two rows.
    EXPECT_EQ(many - two, ResultListView::kMaxHeight / rowHeight * rowHeight - 2 * rowHeight);
}

TEST_F(ResultsSectionTest, EmptyStateButtonsOpenTheFolderAndRefresh)
{
    LauncherResultsSection &view = makeSection();
    search(QStringLiteral("zzz"));
    ASSERT_EQ(view.content(), Content::emptyState);
    // Each button is clicked once and must reach its own callback exactly once.
    view.emptyState().refreshButton()->click();
    view.emptyState().openButton()->click();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(folderOpens, 1);
    EXPECT_EQ(view.emptyState().openButton()->text(), QStringLiteral("Open ~/.claude"));
    EXPECT_EQ(view.emptyState().refreshButton()->focusPolicy(), Qt::NoFocus);
}

TEST(GroupedCatalogViewTest, LoadingStateOnlyUntilTheFirstSectionsArrive)
{
    GroupedCatalogView catalog;
    // Loading with no sections shows the loading text, but any sections hide it even while
    // loading. With loading off and no sections, only an empty list remains, and its height stays
    // within the list cap.
    catalog.setLoading(true);
    EXPECT_TRUE(catalog.isShowingLoadingState());
    catalog.setSections({CatalogSection{QStringLiteral("Skills"), {makeRow(QStringLiteral("a"))}}});
    EXPECT_FALSE(catalog.isShowingLoadingState()); // still scanning, but there is something to show
    catalog.setLoading(false);
    catalog.setSections({});
    EXPECT_FALSE(catalog.isShowingLoadingState()); // no scan, no sections: an empty list, no text
    EXPECT_LE(catalog.preferredHeight(), ResultListView::kMaxHeight);
}

TEST(GroupedCatalogViewTest, OnePinnedTitleAtATimeRestingOnTheLastRowOfItsSection)
{
    auto section = [](const QString &title, int count) {
        CatalogSection out{title, {}};
        for (int i = 0; i < count; ++i) {
            out.results.append(makeRow(title + QString::number(i)));
        }
        return out;
    };
    GroupedCatalogView catalog;
    catalog.setCompact(false);
    // The sections have 4, 4 and 3 rows. With headers h tall and rows r tall, Skills spans 0 to h
    // + 4r, and Agents' header is row 5, starting at h + 4r.
    catalog.setSections({section(QStringLiteral("Skills"), 4), section(QStringLiteral("Agents"), 4),
                         section(QStringLiteral("Commands"), 3)});
    catalog.resize(700, ResultListView::kMaxHeight);
    catalog.show();
    ResultListView &list = catalog.list();
    list.doItemsLayout();
    const int h = ResultRowDelegate::headerHeight();
    const int r = ResultRowDelegate::rowHeight(false);
    using Pinned = ResultListView::PinnedTitle;
    // PinnedTitle holds a header row and its top offset. At scroll 3r + r/2, the last Skills row's
    // top sits at h + 3r − 3r − r/2 = h − r/2 in the viewport, and the title rests on it with its
    // top at −r/2. At 3r + h that row reaches the top and the title is gone. At h + 4r + 5,
    // Agents' header (row 5) is 5 pixels above the top, so it is pinned at 0.
    const struct {
        int scroll;
        std::optional<Pinned> pinned;
        const char *what;
    } cases[] = {
        {0, std::nullopt, "its own title row shows whole"},
        {h + r, Pinned{0, 0}, "inside the first section"},
        {3 * r, Pinned{0, 0}, "the section's last row just below the title"},
        {3 * r + r / 2, Pinned{0, -r / 2}, "the last row pushes the title up: never two titles stacked"},
        {3 * r + h, std::nullopt, "pushed out whole before the next title reaches the top"},
        {h + 4 * r + 5, Pinned{5, 0}, "the next section's own title takes its place"},
    };
    for (const auto &c : cases) {
        list.verticalScrollBar()->setValue(c.scroll);
        EXPECT_EQ(list.pinnedTitle(), c.pinned) << c.what;
    }
    // At the end the last row shows whole, its margins in view.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    const QModelIndex last = list.model()->index(list.model()->rowCount() - 1, 0);
    // QRect::bottom is top + height − 1, so equality means the last row ends exactly on the
    // viewport's last pixel line.
    EXPECT_EQ(list.visualRect(last).bottom(), list.viewport()->height() - 1);
}

} // namespace
